// Runs Debian's own Python on a helper script of this folder and collects
// what it prints: the independent side of the differential tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace net_test {

inline const char* kDebianPython = "/usr/bin/python3";

inline std::string ScriptPath(const char* name) {
    return std::string(KORVA_SOURCE_DIR) + "/tests/net/" + name;
}

// True when the interpreter exists and can import the given module.
inline bool PythonHas(const char* module) {
    const std::string command =
        std::string(kDebianPython) + " -c 'import " + module + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs the command line, returns its standard output split into lines and
// the exit status in *status.
inline std::vector<std::string> RunLines(const std::string& command, int* status) {
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return lines;
    }
    std::string current;
    int c;
    while ((c = std::fgetc(pipe)) != EOF) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(c);
        }
    }
    if (!current.empty()) lines.push_back(current);
    *status = pclose(pipe);
    return lines;
}

// Single-quotes a word for the shell.
inline std::string ShellQuote(const std::string& word) {
    std::string out = "'";
    for (const char c : word) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

inline std::string Hex(const void* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

inline std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// The query value of name in url, or "<none>".
inline std::string QueryValue(const std::string& url, const std::string& name) {
    const size_t query = url.find('?');
    if (query == std::string::npos) return "<none>";
    size_t at = query + 1;
    while (at < url.size()) {
        size_t end = url.find('&', at);
        if (end == std::string::npos) end = url.size();
        const std::string pair = url.substr(at, end - at);
        if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
        at = end + 1;
    }
    return "<none>";
}

}  // namespace net_test
