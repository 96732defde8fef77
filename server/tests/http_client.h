// A bare HTTP/1.1 client for the server tests: one request per connection,
// raw bytes on the wire, loopback only, every wait bounded.
#pragma once

#include <map>
#include <string>

struct Answer {
    int status = -1;  // -1: no answer (refused, closed or timed out)
    std::string body;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string Header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? "" : it->second;
    }
};

// A TCP connection to 127.0.0.1:port, optionally from another loopback
// source address (127.0.0.N), so per-address limits can be tried from one
// process. -1 on failure.
int ConnectLoopback(int port, const char* sourceAddress = nullptr);

// Sends bytes whole; false when the peer is gone.
bool SendAll(int fd, const std::string& bytes);

// Reads one answer (status line, headers, Content-Length body); bounded by
// timeoutMs overall.
Answer ReadAnswer(int fd, int timeoutMs = 5000, bool headOnly = false);

// One GET (or another method) on a fresh connection.
Answer Request(int port, const std::string& target, const std::string& method = "GET",
               const std::string& extraHeaders = "", const char* sourceAddress = nullptr);
inline Answer Get(int port, const std::string& target) { return Request(port, target); }

// The body of a gzip answer; "<bad>" when it is not whole gzip.
std::string Gunzip(const std::string& packed);

// True when the peer closes the connection (or resets it) within timeoutMs.
bool ClosedWithin(int fd, int timeoutMs);
