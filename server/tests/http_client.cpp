/*
 * Speaks just enough HTTP/1.1 over loopback TCP for tests to drive a server. Request connects with
 * ConnectLoopback, optionally from another 127.x source, and sends the whole request with SendAll.
 * It then reads one answer with ReadAnswer under a single deadline and closes the socket.
 * ClosedWithin watches an already open socket for the peer hanging up, and Gunzip expands a gzip
 * body.
 */
#include "server/tests/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <chrono>
#include <cstdlib>

// Binding before connect fixes the source address the server sees. Each failure closes the socket
// before returning -1, so callers own fd only when it is non-negative.
int ConnectLoopback(int port, const char* sourceAddress) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (sourceAddress != nullptr) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        inet_pton(AF_INET, sourceAddress, &source.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
            close(fd);
            return -1;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE
        // in the test process.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// The head is parsed once, when the first blank line arrives; after that the loop waits for
// headerEnd + 4 + wanted bytes. Bytes past the body are dropped along with data.
Answer ReadAnswer(int fd, int timeoutMs, bool headOnly) {
    Answer answer;
    std::string data;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t headerEnd = std::string::npos;
    size_t wanted = 0;
    bool closed = false;
    while (true) {
        if (headerEnd == std::string::npos) {
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                std::string head = data.substr(0, headerEnd);
                size_t lineEnd = head.find("\r\n");
                std::string statusLine = head.substr(0, lineEnd);
                // For "HTTP/1.1 200 OK", offset 9 is the first digit and atoi stops at the space,
                // giving 200.
                if (statusLine.rfind("HTTP/1.", 0) == 0 && statusLine.size() >= 12) {
                    answer.status = std::atoi(statusLine.c_str() + 9);
                }
                // The last header line has no CRLF because head ends before the blank line, so
                // lineEnd becomes npos and the loop ends after that line.
                while (lineEnd != std::string::npos) {
                    size_t start = lineEnd + 2;
                    lineEnd = head.find("\r\n", start);
                    std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos
                                                                                      : lineEnd - start);
                    size_t colon = line.find(':');
                    if (colon == std::string::npos) continue;
                    std::string name = line.substr(0, colon);
                    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
                    size_t v = colon + 1;
                    while (v < line.size() && line[v] == ' ') ++v;
                    answer.headers[name] = line.substr(v);
                }
                // HEAD answers carry no body, and a missing Content-Length reads as 0.
                wanted = headOnly ? 0 : size_t(std::atol(answer.Header("content-length").c_str()));
            }
        }
        // Example: a 40-byte head with Content-Length 20 is complete at 64 bytes.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + wanted) {
            answer.body = data.substr(headerEnd + 4, wanted);
            return answer;
        }
        // This is tested after the completeness check, so a close right after the last byte still
        // returns the answer.
        if (closed) break;
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                           .count());
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        char chunk[4096];
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            closed = true;
            continue;
        }
        data.append(chunk, size_t(n));
    }
    return Answer{};
}

Answer Request(int port, const std::string& target, const std::string& method, const std::string& extraHeaders,
               const char* sourceAddress) {
    int fd = ConnectLoopback(port, sourceAddress);
    if (fd < 0) return Answer{};
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                          extraHeaders + "\r\n";
    Answer answer;
    if (SendAll(fd, request)) answer = ReadAnswer(fd, 5000, method == "HEAD");
    close(fd);
    return answer;
}

bool ClosedWithin(int fd, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // Polls at least once, however little time is left.
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                           .count());
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, left > 0 ? left : 0);
        if (ready > 0) {
            char chunk[4096];
            ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0) return true;
            continue;
        }
        // False only when a poll made after the deadline found nothing to read.
        if (left <= 0) return false;
    }
}

std::string Gunzip(const std::string& packed) {
    z_stream z{};
    // 15 + 16 asks for the largest window and accepts only a gzip header and trailer.
    if (inflateInit2(&z, 15 + 16) != Z_OK) return "<bad>";
    std::string out;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = uInt(packed.size());
    int rc = Z_OK;
    // Inflate goes on while it returns Z_OK; only Z_STREAM_END, a complete stream, returns out,
    // and any other code gives "<bad>".
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : "<bad>";
}
