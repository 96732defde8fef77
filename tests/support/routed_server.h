// A small ranking server stand-in on a loopback port of its own: each path
// (matched by its start) gets the status and body set for it, every other
// path 404. It keeps the request lines it saw.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

class RoutedServer {
public:
    // The zeroed address asks for port 0, so the system picks a free loopback port and getsockname
    // reads it back.
    RoutedServer() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(fd_, 16);
        // The serving thread starts only after listen, so connections made after construction are
        // queued.
        thread_ = std::thread([this] { Serve(); });
    }
    // Serve checks stop_ at least every 50 ms, so join returns soon after it is set.
    ~RoutedServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Later routes win over earlier ones with the same start.
    void Route(const std::string& pathStart, int status, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        routes_.insert(routes_.begin(), Entry{pathStart, status, body});
    }
    // A copy is returned under the lock, since the serving thread may append at the same time.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // Counts requests containing part anywhere, not only at the start.
    int Count(const std::string& part) {
        int count = 0;
        for (const std::string& r : Requests()) count += r.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    struct Entry {
        std::string start;
        int status;
        std::string body;
    };

    // Clients are answered one at a time on this thread.
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            Answer(client);
            close(client);
        }
    }

    // Reading stops at the blank line ending the headers or at 64 KiB; a two-second silence or a
    // closed connection ends it without an answer, and no request body is read.
    void Answer(int client) {
        std::string request;
        char chunk[2048];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd p{client, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) return;
            const ssize_t got = read(client, chunk, sizeof chunk);
            if (got <= 0) return;
            request.append(chunk, size_t(got));
        }
        // The target lies between the first two spaces: "GET /a?b HTTP/1.1" gives "/a?b".
        const size_t space = request.find(' ');
        const size_t end = request.find(' ', space + 1);
        const std::string target = request.substr(space + 1, end - space - 1);
        int status = 404;
        std::string body = "not found";
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before matching, so unmatched requests appear in Requests too.
            requests_.push_back(target);
            for (const Entry& e : routes_) {
                // Matches when the target begins with the route's start.
                if (target.compare(0, e.start.size(), e.start) != 0) continue;
                status = e.status;
                body = e.body;
                break;
            }
        }
        // Content-Length and Connection: close let the client know where the body ends.
        std::string answer = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        size_t sent = 0;
        while (sent < answer.size()) {
            // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE.
            const ssize_t put = send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) return;
            sent += size_t(put);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    // Atomic because the destructor sets it while the serving thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards routes_ and requests_, which the test thread and the serving thread both use.
    std::mutex mutex_;
    std::vector<Entry> routes_;
    std::vector<std::string> requests_;
};

}  // namespace test
