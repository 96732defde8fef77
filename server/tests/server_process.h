// Runs the real korvamoss-server binary as a child process for a test.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

class CServerProcess {
public:
    CServerProcess() = default;
    CServerProcess(const CServerProcess&) = delete;
    CServerProcess& operator=(const CServerProcess&) = delete;
    virtual ~CServerProcess();

    // Starts the server with --port 0 on 127.0.0.1 and the given database,
    // and waits for it to report its port. False when it did not come up.
    bool Start(const std::string& dbPath);
    // SIGTERM, then waits; returns the wait status (-1 if it had to be killed).
    int Stop();
    int port = 0;
    pid_t pid = -1;

private:
    int outFd = -1;
};

// Runs argv with extra environment entries and returns its wait status;
// stdout goes to outPath, stderr to errPath (to outPath too when empty).
int RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& outPath, int timeoutMs, const std::string& errPath = "");

// A TCP port on 127.0.0.1 nothing listened on a moment ago.
int PickFreePort();

// Whether something accepts connections on 127.0.0.1:port.
bool PortAnswers(int port);
