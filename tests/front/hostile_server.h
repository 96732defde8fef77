// A ranking server that misbehaves on purpose, on a loopback port of its own:
// refuses, resets, stays silent, drips, floods, fails or redirects. Every test
// that needs a bad server takes this one; it stops its threads when it goes.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fronttest {

enum class Behaviour {
    Refuse,          // accept, then close at once
    Reset,           // accept, then reset the connection
    Silent,          // read the request, never answer
    Drip,            // answer one byte a second
    Huge,            // 10 MB of junk
    HugeRanking,     // 10 MB of well-formed ranking lines
    ServerError,     // 500 with an HTML body
    RedirectLoop,    // 302 to itself, forever
    RedirectToFile,  // 302 to a file:// address
    Answer,          // a plain 200 with the given body
};

inline constexpr size_t kHugeBytes = 10u << 20;

inline std::string HugeRankingHead() {
    std::string head;
    for (int i = 0; i < 12; ++i) head += "0,big" + std::to_string(i) + "," + std::to_string(90000 - i) + ",1\n";
    head[0] = '1';
    return head;
}

// One listening socket on an ephemeral port and a thread per connection.
class HostileServer {
public:
    explicit HostileServer(Behaviour behaviour, std::string body = "") : behaviour_(behaviour), body_(std::move(body)) {
        listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_GE(listenFd_, 0);
        const int one = 1;
        setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listenFd_, 16), 0);
        socklen_t length = sizeof address;
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptThread_ = std::thread([this] { AcceptLoop(); });
    }

    ~HostileServer() {
        stop_ = true;
        acceptThread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::thread& t : workers_) t.join();
        close(listenFd_);
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int Connections() const { return connections_; }
    int Requests() const { return requests_; }

private:
    void AcceptLoop() {
        while (!stop_) {
            pollfd p{listenFd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++connections_;
            std::lock_guard<std::mutex> lock(mutex_);
            workers_.emplace_back([this, fd] {
                Serve(fd);
                close(fd);
            });
        }
    }

    // Waits for the socket in slices so that the server can always be stopped.
    bool WaitFor(int fd, short events, int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, events, 0};
            if (poll(&p, 1, 50) > 0) return true;
        }
        return false;
    }

    // Reads up to the blank line that ends the request head.
    bool ReadRequest(int fd) {
        std::string head;
        char chunk[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!WaitFor(fd, POLLIN, 10000)) return false;
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            head.append(chunk, size_t(n));
        }
        ++requests_;
        return true;
    }

    bool SendAll(int fd, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            if (!WaitFor(fd, POLLOUT, 10000)) return false;
            const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }

    static std::string Response(const char* status, const std::string& body, const std::string& extra = "") {
        return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" + body;
    }

    void Serve(int fd) {
        switch (behaviour_) {
        case Behaviour::Refuse:
            return;
        case Behaviour::Reset: {
            const linger hard{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            return;
        }
        case Behaviour::Silent:
            if (!ReadRequest(fd)) return;
            // Hold the connection until the client gives up.
            while (WaitFor(fd, POLLIN, 60000)) {
                char c;
                if (recv(fd, &c, 1, 0) <= 0) return;
            }
            return;
        case Behaviour::Drip: {
            if (!ReadRequest(fd)) return;
            const std::string answer = Response("200 OK", "1,drip,100,0\n2,drip,99,1\n");
            for (char c : answer) {
                if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) return;
                if (WaitFor(fd, POLLIN, 1000)) return;  // the client hung up (or spoke)
            }
            return;
        }
        case Behaviour::Huge:
        case Behaviour::HugeRanking: {
            if (!ReadRequest(fd)) return;
            std::string block(64 * 1024, behaviour_ == Behaviour::Huge ? 'x' : '\n');
            if (behaviour_ == Behaviour::HugeRanking) {
                for (size_t at = 0; at + 16 < block.size(); at += 16) std::memcpy(&block[at], "9,tail,1,1\n\n\n\n\n\n", 16);
            }
            std::string first = behaviour_ == Behaviour::Huge ? "<html>" : HugeRankingHead();
            first += block.substr(first.size());
            if (!SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kHugeBytes) + "\r\n\r\n")) return;
            for (size_t sent = 0; sent < kHugeBytes; sent += block.size()) {
                if (!SendAll(fd, sent == 0 ? first : block)) return;
            }
            return;
        }
        case Behaviour::ServerError:
            if (!ReadRequest(fd)) return;
            SendAll(fd, Response("500 Internal Server Error", body_));
            return;
        case Behaviour::RedirectLoop:
            if (!ReadRequest(fd)) return;
            // A body that would read as a ranking list if it were ever kept.
            SendAll(fd, Response("302 Found", "1,loop,1,0\n2,loop,1,0\n",
                                 "Location: /product/qz41/ranking.cgi?mode=0\r\n"));
            return;
        case Behaviour::RedirectToFile:
            if (!ReadRequest(fd)) return;
            SendAll(fd, Response("302 Found", "1,moved,1,0\n", "Location: file:///etc/passwd\r\n"));
            return;
        case Behaviour::Answer:
            if (!ReadRequest(fd)) return;
            SendAll(fd, Response("200 OK", body_));
            return;
        }
    }

    Behaviour behaviour_;
    std::string body_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> requests_{0};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
};

}  // namespace fronttest
