// A program's options from one table: each row names an option, the word
// its value is called in the help (none for a flag), its help lines and what
// it sets. The same rows parse the command line and print --help, so an
// option cannot be taken without being described, and the manual-page test
// compares the help with the manual.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

template <class Settings>
struct OptionRow {
    const char* name;      // "--port"
    const char* value;     // "N", "FILE"; null for a flag
    const char* help;      // lines separated by '\n'
    // False for a value the option cannot take; why says what it wants
    // when the plain "bad --port 'x'" would not tell the user enough.
    bool (*apply)(Settings& settings, const std::string& value, std::string& why);
};

// Digits only, at most five of them, from least to most; what atoi and
// strtol would take from "12ab", " 7" or "-1" is refused.
inline bool ParseOptionNumber(const std::string& text, int least, int most, int& out) {
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < least || value > most) return false;
    out = value;
    return true;
}

// The help's option lines: "  --port N" padded to a column, then the help,
// its further lines under it.
template <class Settings, size_t Count>
std::string OptionHelp(const OptionRow<Settings> (&rows)[Count]) {
    constexpr size_t kColumn = 25;
    std::string out;
    for (const OptionRow<Settings>& row : rows) {
        std::string head = std::string("  ") + row.name;
        if (row.value != nullptr) head += std::string(" ") + row.value;
        out += head;
        out.append(head.size() < kColumn ? kColumn - head.size() : 1, ' ');
        for (const char* c = row.help; *c != '\0'; ++c) {
            out += *c;
            if (*c == '\n') out.append(kColumn, ' ');
        }
        out += '\n';
    }
    return out;
}

// Parses argv[1..argc) into settings: "--name value" or "--name=value",
// flags alone. Words that are not options go to rest when it is given and
// are refused otherwise. --help and -h answer 1 at once; 0 is success; 2 is
// a usage error, described in error.
template <class Settings, size_t Count, class Rest>
int ParseOptions(const OptionRow<Settings> (&rows)[Count], int argc, char** argv, Settings& settings,
                 std::string& error, Rest* rest) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return 1;
        if (arg.rfind("--", 0) != 0) {
            if (rest == nullptr) {
                error = "unknown argument '" + arg + "'";
                return 2;
            }
            rest->push_back(arg);
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const OptionRow<Settings>* row = nullptr;
        for (const OptionRow<Settings>& candidate : rows) {
            if (name == candidate.name) row = &candidate;
        }
        if (row == nullptr) {
            error = "unknown argument '" + arg + "'";
            return 2;
        }
        std::string value;
        if (row->value == nullptr) {
            if (equals != std::string::npos) {
                error = name + " takes no value";
                return 2;
            }
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            error = name + " needs a value";
            return 2;
        }
        std::string why;
        if (!row->apply(settings, value, why)) {
            error = why.empty() ? "bad " + name + " '" + value + "'" : why;
            return 2;
        }
    }
    return 0;
}
