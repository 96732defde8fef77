// korvamoss-admin: the operator's tool. It works on the database directly
// (the same --db as the server's) and is never reachable over HTTP. Every
// action is written to the audit trail in the database, in the same
// transaction as the action itself, and echoed to standard error.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/player_name.h"
#include "server/limits.h"
#include "server/options.h"
#include "server/sql_store.h"

namespace {

std::string OperatorName(const std::string& given) {
    if (!given.empty()) return given;
    if (const char* sudo = std::getenv("SUDO_USER"); sudo != nullptr && *sudo != '\0') return sudo;
    if (passwd* user = getpwuid(getuid()); user != nullptr) return user->pw_name;
    return "uid " + std::to_string(getuid());
}

bool ParseId(const std::string& text, int64_t& id) {
    if (text.empty() || text.size() > 18) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    id = std::strtoll(text.c_str(), nullptr, 10);
    return id > 0;
}

bool WriteWhole(const std::string& path, const std::string& text, std::string& error) {
    std::string partial = path + ".partial";
    // A stale or planted partial file (a link to elsewhere, say) is removed,
    // never followed: the file is always made new here.
    unlink(partial.c_str());
    int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
    bool ok = fd >= 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        ok = wrote > 0;
        if (ok) done += size_t(wrote);
    }
    ok = ok && fsync(fd) == 0;
    if (fd >= 0 && close(fd) != 0) ok = false;
    ok = ok && rename(partial.c_str(), path.c_str()) == 0;
    if (!ok) {
        error = std::strerror(errno);
        unlink(partial.c_str());
    }
    return ok;
}

// UTC: YYYY-MM-DD, YYYY-MM-DDTHH:MM:SS (Z optional), or Unix seconds.
bool ParseTime(const std::string& text, int64_t& out) {
    if (!text.empty() && text.size() <= 12 && text.find_first_not_of("0123456789") == std::string::npos) {
        out = std::strtoll(text.c_str(), nullptr, 10);
        return true;
    }
    tm when{};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = '\0';
    const int got = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute,
                                &second, &tail);
    const bool dateOnly = got == 3 && text.size() == 10;
    const bool full = got == 6 || (got == 7 && tail == 'Z' && text.back() == 'Z');
    if (!dateOnly && !full) return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    out = int64_t(timegm(&when));
    return true;
}

int Report(int64_t changed, const char* what, const std::string& name, CSqlStore& store) {
    if (changed < 0) {
        std::fprintf(stderr, "korvamoss-admin: %s %s failed: %s\n", what, name.c_str(), store.LastError().c_str());
        return 1;
    }
    std::fprintf(stderr, "korvamoss-admin: %s %s: %lld changed (audited)\n", what, name.c_str(),
                 static_cast<long long>(changed));
    return changed > 0 ? 0 : 3;
}

}  // namespace

namespace {

struct Settings {
    std::string db, who;
};

const OptionRow<Settings> kOptions[] = {
    {"--db", "PATH|URI", "the server's database (its --db)",
     [](Settings& s, const std::string& v, std::string&) { return !(s.db = v).empty(); }},
    {"--operator", "NAME", "who is named in the audit trail (default SUDO_USER, else the login name)",
     [](Settings& s, const std::string& v, std::string&) { return !(s.who = v).empty(); }},
};

// What one command is given: its words (the command first), the operator,
// and the store, opened once the words are known to be good.
struct Call {
    const std::vector<std::string>& words;
    std::string who;
    CSqlStore& store;
    int64_t id = 0;  // hide, show and delete's optional record id
};

int Fail(const char* what, CSqlStore& store) {
    std::fprintf(stderr, "korvamoss-admin: %s failed: %s\n", what, store.LastError().c_str());
    return 1;
}

int ListRecords(Call& c) {
    std::vector<StoredRecord> records;
    if (!c.store.ListByName(c.words[1], records)) return Fail("list", c.store);
    std::printf("id\tmode\tscore\tframes\tcharacter\tflags\tpresses\tshortest\n");
    for (const StoredRecord& r : records) {
        std::string flags = std::string(r.verified ? "verified" : "") + (r.verified && r.hidden ? "," : "") +
                            (r.hidden ? "hidden" : "");
        // A verified ranked game's press count and its shortest interval
        // between presses in frames: where a bot shows.
        const std::string presses = r.presses >= 0 ? std::to_string(r.presses) : "-";
        const std::string shortest = r.shortestInterval >= 0 ? std::to_string(r.shortestInterval) : "-";
        std::printf("%lld\t%d\t%d\t%lld\t%d\t%s\t%s\t%s\n", static_cast<long long>(r.id), r.mode, r.score,
                    static_cast<long long>(r.frameCount), r.character, flags.empty() ? "-" : flags.c_str(),
                    presses.c_str(), shortest.c_str());
    }
    return 0;
}

int Export(Call& c) {
    std::string csv, error;
    if (!c.store.ExportCsv(csv, c.who)) return Fail("export", c.store);
    if (c.words.size() == 2) {
        if (!WriteWhole(c.words[1], csv, error)) {
            std::fprintf(stderr, "korvamoss-admin: cannot write '%s': %s\n", c.words[1].c_str(), error.c_str());
            return 1;
        }
    } else {
        std::fwrite(csv.data(), 1, csv.size(), stdout);
    }
    return 0;
}

int Audit(Call& c) {
    std::vector<std::vector<std::string>> trail;
    if (!c.store.AuditTrail(trail)) return Fail("audit", c.store);
    for (const auto& line : trail) {
        std::printf("%s\t%s\t%s\t%s\t%s\n", line[0].c_str(), line[1].c_str(), line[2].c_str(), line[3].c_str(),
                    line[4].c_str());
    }
    return 0;
}

int FreeNames(Call& c) {
    const std::vector<std::string>& w = c.words;
    int64_t from = 0, to = 0;
    if (w[1] == "block") return Report(c.store.FreeNamesFromBlock(BindingBlock(w[2]), c.who), "free-names block", w[2], c.store);
    ParseTime(w[2], from);
    ParseTime(w[3], to);
    return Report(c.store.FreeNamesBoundBetween(from, to, c.who), "free-names bound", w[2] + " to " + w[3], c.store);
}

int PruneReplays(Call& c) {
    int days = kKeepReplaysDays;
    if (c.words.size() == 2) ParseOptionNumber(c.words[1], 1, 99999, days);
    const int64_t dropped = c.store.PruneReplays(uint64_t(std::time(nullptr)) - uint64_t(days) * 24 * 3600);
    if (dropped < 0) return Fail("prune-replays", c.store);
    std::printf("%lld kept replays older than %d days dropped\n", static_cast<long long>(dropped), days);
    return 0;
}

// The commands, their words after the command, and whether those words
// are good before the database is opened.
struct Command {
    const char* name;
    const char* arguments;  // as the help shows them
    const char* help;       // lines separated by '\n'
    bool (*wordsGood)(const std::vector<std::string>& words, int64_t& id);
    int (*run)(Call& call);
};

bool OneName(const std::vector<std::string>& w, int64_t&) { return w.size() == 2 && IsPlayerName(w[1]); }
bool NameAndId(const std::vector<std::string>& w, int64_t& id) {
    return (w.size() == 2 || (w.size() == 3 && ParseId(w[2], id))) && IsPlayerName(w[1]);
}

const Command kCommands[] = {
    {"list", "NAME",
     "every record of NAME (id, mode, score, frames, character, flags,\n"
     "and a verified game's presses and shortest interval in frames)",
     OneName, ListRecords},
    {"hide", "NAME [ID]", "keep NAME's records (or one of them) out of the rankings", NameAndId,
     [](Call& c) { return Report(c.store.SetHidden(c.words[1], c.id, true, c.who), "hide", c.words[1], c.store); }},
    {"show", "NAME [ID]", "undo hide", NameAndId,
     [](Call& c) { return Report(c.store.SetHidden(c.words[1], c.id, false, c.who), "show", c.words[1], c.store); }},
    {"delete", "NAME [ID]", "delete NAME's records (or one of them) for good", NameAndId,
     [](Call& c) { return Report(c.store.Delete(c.words[1], c.id, c.who), "delete", c.words[1], c.store); }},
    {"ban", "NAME", "refuse NAME's registrations (403) and hide its records", OneName,
     [](Call& c) { return Report(c.store.Ban(c.words[1], c.who), "ban", c.words[1], c.store); }},
    {"unban", "NAME", "allow NAME again (its hidden records stay hidden)", OneName,
     [](Call& c) { return Report(c.store.Unban(c.words[1], c.who), "unban", c.words[1], c.store); }},
    {"free-name", "NAME", "unbind NAME from the player's key, for another key to take", OneName,
     [](Call& c) { return Report(c.store.FreeName(c.words[1], c.who), "free-name", c.words[1], c.store); }},
    {"free-names", "bound FROM TO",
     "unbind every name bound from FROM up to TO (UTC, as\n"
     "YYYY-MM-DD, YYYY-MM-DDTHH:MM:SS or Unix seconds)",
     [](const std::vector<std::string>& w, int64_t&) {
         int64_t from = 0, to = 0;
         return w.size() == 4 && w[1] == "bound" && ParseTime(w[2], from) && ParseTime(w[3], to) && from < to;
     },
     FreeNames},
    {"free-names", "block ADDRESS",
     "unbind every name claimed from ADDRESS's block (IPv4 /24,\n"
     "IPv6 /48; 203.0.113.7 and 203.0.113.0/24 name the same one)",
     [](const std::vector<std::string>& w, int64_t&) {
         return w.size() == 3 && w[1] == "block" && !BindingBlock(w[2]).empty();
     },
     FreeNames},
    {"export", "[FILE]", "each name's best per mode as CSV (to FILE, written whole, or stdout)",
     [](const std::vector<std::string>& w, int64_t&) { return w.size() <= 2; }, Export},
    {"audit", "", "the audit trail", [](const std::vector<std::string>& w, int64_t&) { return w.size() == 1; },
     Audit},
    {"prune-replays", "[DAYS]",
     "drop kept replays older than DAYS (default 30) that are neither a\n"
     "name's best nor in the top hundred of their list (the server\n"
     "does the same once a day)",
     [](const std::vector<std::string>& w, int64_t&) {
         int days = 0;
         return w.size() == 1 || (w.size() == 2 && ParseOptionNumber(w[1], 1, 99999, days));
     },
     PruneReplays},
};

std::string Usage() {
    constexpr size_t kColumn = 29;
    std::string out = "usage: korvamoss-admin --db PATH|URI [--operator NAME] COMMAND [ARGUMENTS]\noptions:\n" +
                      OptionHelp(kOptions) + "commands:\n";
    for (const Command& command : kCommands) {
        std::string head = std::string("  ") + command.name;
        if (*command.arguments != '\0') head += std::string(" ") + command.arguments;
        out += head;
        out.append(head.size() < kColumn ? kColumn - head.size() : 1, ' ');
        for (const char* c = command.help; *c != '\0'; ++c) {
            out += *c;
            if (*c == '\n') out.append(kColumn, ' ');
        }
        out += '\n';
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    std::vector<std::string> words;
    std::string error;
    const int parsed = ParseOptions(kOptions, argc, argv, settings, error, &words);
    if (parsed == 1) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (parsed == 2 || settings.db.empty() || words.empty()) {
        if (parsed == 2) std::fprintf(stderr, "korvamoss-admin: %s\n", error.c_str());
        std::fputs(Usage().c_str(), stderr);
        return 2;
    }
    const Command* command = nullptr;
    bool known = false;
    int64_t id = 0;
    for (const Command& candidate : kCommands) {
        if (words[0] != candidate.name) continue;
        known = true;
        if (command == nullptr && candidate.wordsGood(words, id)) command = &candidate;
    }
    if (command == nullptr) {
        std::fprintf(stderr, known ? "korvamoss-admin: bad arguments for '%s'\n%s" : "korvamoss-admin: unknown command '%s'\n%s",
                     words[0].c_str(), Usage().c_str());
        return 2;
    }
    std::unique_ptr<CSqlStore> store = OpenScoreStore(settings.db, error, 1);
    if (!store) {
        std::fprintf(stderr, "korvamoss-admin: cannot open the database: %s\n", error.c_str());
        return 1;
    }
    Call call{words, OperatorName(settings.who), *store, id};
    return command->run(call);
}
