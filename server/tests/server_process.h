// Runs the real korvamoss-server binary as a child process for a test.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

class CServerProcess {
public:
    CServerProcess();
    CServerProcess(const CServerProcess&) = delete;
    CServerProcess& operator=(const CServerProcess&) = delete;
    virtual ~CServerProcess();

    // Starts the server with --port 0 on 127.0.0.1 and the given database
    // (a SQLite path or a PostgreSQL URI) and any extra arguments, and waits
    // for it to report its port. False when it did not come up. Standard
    // output (the access log) goes to logPath.
    bool Start(const std::string& database, const std::vector<std::string>& extraArgs = {});
    // SIGTERM, then waits; returns the wait status (-1 if it had to be killed).
    int Stop();
    // SIGKILL, then reaps it.
    void Kill();
    // What the server has written to standard output so far.
    std::string Log() const;
    // Resident memory now, in KiB (-1 when unknown).
    long ResidentKiB() const;

    int port = 0;
    int opsPort = 0;  // /healthz and /metrics
    pid_t pid = -1;
    // When > 0, the child runs with this file-size limit (RLIMIT_FSIZE).
    long fileSizeLimit = 0;
    std::string logPath;
};

// Runs argv with extra environment entries and returns its wait status;
// stdout goes to outPath, stderr to errPath (to outPath too when empty).
int RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& outPath, int timeoutMs, const std::string& errPath = "");

// Runs a shell command line and returns its standard output (trimmed).
std::string CommandOutput(const std::string& command);

// A TCP port on 127.0.0.1 nothing listened on a moment ago.
int PickFreePort();

// Whether something accepts connections on 127.0.0.1:port.
bool PortAnswers(int port);
