// A ranking server on a loopback port of its own whose every answer (status
// and body) the test chooses by the request's path and query, for answers
// the HTTP seam cannot give (it answers every GET with 200).
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fronttest {

struct ScriptedAnswer {
    int status = 200;
    std::string body;
};

class ScriptedServer {
public:
    using Script = std::function<ScriptedAnswer(const std::string& target)>;

    explicit ScriptedServer(Script script) : script_(std::move(script)) {
        listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_GE(listenFd_, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listenFd_, 16), 0);
        socklen_t length = sizeof address;
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Loop(); });
    }
    ~ScriptedServer() {
        stop_ = true;
        thread_.join();
        close(listenFd_);
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Targets() {
        std::lock_guard<std::mutex> hold(lock_);
        return targets_;
    }

private:
    // One connection at a time: the game asks one thing at a time of it.
    void Loop() {
        while (!stop_) {
            pollfd p{listenFd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            Serve(fd);
            close(fd);
        }
    }

    void Serve(int fd) {
        std::string head;
        char chunk[1024];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) return;
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            head.append(chunk, size_t(n));
        }
        const size_t start = head.find(' ') + 1;
        const std::string target = head.substr(start, head.find(' ', start) - start);
        {
            std::lock_guard<std::mutex> hold(lock_);
            targets_.push_back(target);
        }
        const ScriptedAnswer answer = script_(target);
        const std::string bytes = "HTTP/1.1 " + std::to_string(answer.status) +
                                  " Scripted\r\nContent-Type: text/plain\r\nContent-Length: " +
                                  std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += size_t(n);
        }
    }

    Script script_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> targets_;
};

}  // namespace fronttest
