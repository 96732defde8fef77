#include "server/tests/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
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

CServerProcess::~CServerProcess() {
    if (pid > 0) Stop();
}

bool CServerProcess::Start(const std::string& dbPath) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        execl(KORVA_SERVER_BINARY, KORVA_SERVER_BINARY, "--port", "0", "--bind", "127.0.0.1", "--db",
              dbPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    outFd = fds[0];

    // The first line names the port: "... listening on http://127.0.0.1:PORT ...".
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{outFd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char chunk[256];
        ssize_t n = read(outFd, chunk, sizeof chunk);
        if (n <= 0) break;
        line.append(chunk, size_t(n));
    }
    const char marker[] = "http://127.0.0.1:";
    size_t at = line.find(marker);
    if (at == std::string::npos) return false;
    port = std::atoi(line.c_str() + at + sizeof marker - 1);
    return port > 0;
}

int CServerProcess::Stop() {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = WaitWithTimeout(pid, 10000);
    pid = -1;
    if (outFd >= 0) close(outFd);
    outFd = -1;
    return status;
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
