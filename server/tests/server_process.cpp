#include "server/tests/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Waits for pid for up to timeoutMs; kills it when it overstays.
int WaitWithTimeout(pid_t pid, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

}  // namespace

CServerProcess::CServerProcess() {
    char pattern[] = "/tmp/korva-server-log-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    logPath = pattern;
}

CServerProcess::~CServerProcess() {
    if (pid > 0) Stop();
    unlink(logPath.c_str());
}

bool CServerProcess::Start(const std::string& database, const std::vector<std::string>& extraArgs) {
    int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return false;
    std::vector<std::string> argv = {KORVA_SERVER_BINARY, "--port", "0", "--bind", "127.0.0.1", "--db", database};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(out, STDOUT_FILENO);
        if (fileSizeLimit > 0) {
            rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out);

    // The first line names the port: "... listening on http://127.0.0.1:PORT ...",
    // the second the operations port: "... operations on http://127.0.0.1:PORT ..."
    // (unless it was turned off).
    const char marker[] = "listening on http://127.0.0.1:";
    const char opsMarker[] = "operations on http://127.0.0.1:";
    bool opsOff = false;
    for (size_t i = 0; i + 1 < extraArgs.size(); ++i) opsOff = opsOff || (extraArgs[i] == "--ops-port" && extraArgs[i + 1] == "off");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string log = Log();
        size_t at = log.find(marker);
        size_t opsAt = log.find(opsMarker);
        bool whole = at != std::string::npos && log.find('\n', at) != std::string::npos;
        bool opsWhole = opsOff || (opsAt != std::string::npos && log.find('\n', opsAt) != std::string::npos);
        if (whole && opsWhole) {
            port = std::atoi(log.c_str() + at + sizeof marker - 1);
            opsPort = opsOff ? 0 : std::atoi(log.c_str() + opsAt + sizeof opsMarker - 1);
            return port > 0 && (opsOff || opsPort > 0);
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int CServerProcess::Stop() {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = WaitWithTimeout(pid, 10000);
    pid = -1;
    return status;
}

void CServerProcess::Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
    pid = -1;
}

std::string CServerProcess::Log() const {
    std::ifstream in(logPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

long CServerProcess::ResidentKiB() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

int RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& outPath, int timeoutMs, const std::string& errPath) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = errPath.empty() ? out : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) dup2(out, STDOUT_FILENO);
        if (err >= 0) dup2(err, STDERR_FILENO);
        for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return WaitWithTimeout(child, timeoutMs);
}

int PickFreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

bool PortAnswers(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char chunk[512];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}
