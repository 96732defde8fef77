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

#include "server/limits.h"
#include "server/sql_store.h"

namespace {

// Printed to stdout on --help, and to stderr after each usage error.
const char kUsage[] =
    "usage: korvamoss-admin --db PATH|URI [--operator NAME] COMMAND [ARGUMENTS]\n"
    "commands:\n"
    "  list NAME            every record of NAME (id, mode, score, frames, character, flags,\n"
    "                       and a verified game's presses and shortest interval in frames)\n"
    "  hide NAME [ID]       keep NAME's records (or one of them) out of the rankings\n"
    "  show NAME [ID]       undo hide\n"
    "  delete NAME [ID]     delete NAME's records (or one of them) for good\n"
    "  ban NAME             refuse NAME's registrations (403) and hide its records\n"
    "  unban NAME           allow NAME again (its hidden records stay hidden)\n"
    "  free-name NAME       unbind NAME from the player's key, for another key to take\n"
    "  free-names bound FROM TO   unbind every name bound from FROM up to TO (UTC, as\n"
    "                       YYYY-MM-DD, YYYY-MM-DDTHH:MM:SS or Unix seconds)\n"
    "  free-names block ADDRESS   unbind every name claimed from ADDRESS's block (IPv4 /24,\n"
    "                       IPv6 /48; 203.0.113.7 and 203.0.113.0/24 name the same one)\n"
    "  export [FILE]        each name's best per mode as CSV (to FILE, written whole, or stdout)\n"
    "  audit                the audit trail\n"
    "  prune-replays [DAYS] drop kept replays older than DAYS (default 30) that are neither a\n"
    "                       name's best nor in the top hundred of their day's list (the server\n"
    "                       does the same once a day)\n"
    "The operator named in the audit trail is --operator, else SUDO_USER, else the login name.\n";

// Chooses the operator for the audit trail: an explicit --operator first, then a non-empty
// SUDO_USER, then the password entry's name for the real uid. If that lookup fails, it falls back
// to "uid N".
std::string OperatorName(const std::string& given) {
    if (!given.empty()) return given;
    if (const char* sudo = std::getenv("SUDO_USER"); sudo != nullptr && *sudo != '\0') return sudo;
    if (passwd* user = getpwuid(getuid()); user != nullptr) return user->pw_name;
    return "uid " + std::to_string(getuid());
}

// Accepts 1 to 5 decimal digits with a value of at least 1. So "0" and "00" are rejected, and the
// largest value is 99999.
bool ParseDays(const std::string& text, int& days) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    days = std::atoi(text.c_str());
    return days >= 1;
}

// Eighteen digits always stay below INT64_MAX (about 9.2e18), so strtoll cannot overflow here.
// Zero is rejected.
bool ParseId(const std::string& text, int64_t& id) {
    if (text.empty() || text.size() > 18) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    id = std::strtoll(text.c_str(), nullptr, 10);
    return id > 0;
}

// Names are what the game registers: 1 to 8 letters or digits. Anything
// else cannot be in the database through the server.
bool PlainName(const std::string& name) {
    if (name.empty() || name.size() > 8) return false;
    for (char c : name) {
        // Only ASCII ranges are accepted, so every byte of a multi-byte character fails.
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!ok) return false;
    }
    return true;
}

// Writes to path plus ".partial", syncs that file, then renames it over path. Anyone opening path
// sees either the old file or the whole new one. On failure, error holds strerror(errno) and the
// partial file is removed.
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
        // A write interrupted by a signal is retried. A zero-byte write ends the loop as a
        // failure.
        if (wrote < 0 && errno == EINTR) continue;
        ok = wrote > 0;
        if (ok) done += size_t(wrote);
    }
    // The data is synced before the rename, so after a crash the new name does not point at
    // unwritten data.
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
    // A run of at most 12 digits is read as Unix seconds. Anything else must match the date forms
    // below.
    if (!text.empty() && text.size() <= 12 && text.find_first_not_of("0123456789") == std::string::npos) {
        out = std::strtoll(text.c_str(), nullptr, 10);
        return true;
    }
    tm when{};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = '\0';
    // %4d and %2d cap each field's width. A date alone fills three fields and must be exactly 10
    // characters. A full time fills six fields, or seven when the extra character is a Z that ends
    // the text.
    const int got = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute,
                                &second, &tail);
    const bool dateOnly = got == 3 && text.size() == 10;
    const bool full = got == 6 || (got == 7 && tail == 'Z' && text.back() == 'Z');
    if (!dateOnly && !full) return false;
    // Each field is only checked against its own range. A second of 60 is let through for a leap
    // second.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    // timegm reads the fields as UTC, whatever the local time zone is.
    out = int64_t(timegm(&when));
    return true;
}

// Turns a store result into an exit status. A negative result is a failure: it prints the store's
// error and exits 1. A positive result means rows changed and exits 0. Zero changes exits 3,
// distinct from both.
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

int main(int argc, char** argv) {
    std::string db, who;
    std::vector<std::string> words;
    // Options and words may be mixed in any order. Anything not starting with "--" is a word,
    // including single-dash forms other than -h.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // --db or --operator given as the last argument has no value, so it falls to the
        // unknown-option branch below.
        if ((arg == "--db" || arg == "--operator") && i + 1 < argc) {
            (arg == "--db" ? db : who) = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "korvamoss-admin: unknown option '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        } else {
            words.push_back(arg);
        }
    }
    // Both --db and a command are required. Exit status 2 marks a usage error throughout.
    if (db.empty() || words.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string command = words[0];
    // free-names and prune-replays are handled before the shared name and id checks, because their
    // arguments are not names.
    if (command == "free-names") {
        int64_t from = 0, to = 0;
        std::string block;
        // The bound form needs exactly two times, with FROM strictly earlier than TO.
        const bool byTime = words.size() == 4 && words[1] == "bound" && ParseTime(words[2], from) &&
                            ParseTime(words[3], to) && from < to;
        // block is assigned only for the block form. An empty result from BindingBlock means the
        // address was not accepted.
        const bool byBlock = words.size() == 3 && words[1] == "block" && !(block = BindingBlock(words[2])).empty();
        if (!byTime && !byBlock) {
            std::fprintf(stderr, "korvamoss-admin: bad arguments for 'free-names'\n%s", kUsage);
            return 2;
        }
        std::string error;
        // The store is opened only after the arguments pass, so a usage error never touches the
        // database.
        std::unique_ptr<CSqlStore> store = OpenScoreStore(db, error, 1);
        if (!store) {
            std::fprintf(stderr, "korvamoss-admin: cannot open the database: %s\n", error.c_str());
            return 1;
        }
        // The operator name is resolved only now, through the fallbacks in OperatorName.
        who = OperatorName(who);
        if (byBlock) return Report(store->FreeNamesFromBlock(block, who), "free-names block", block, *store);
        return Report(store->FreeNamesBoundBetween(from, to, who), "free-names bound",
                      words[2] + " to " + words[3], *store);
    }
    if (command == "prune-replays") {
        int days = kKeepReplaysDays;
        // At most one argument is allowed. Without one, kKeepReplaysDays applies.
        if (words.size() > 2 || (words.size() == 2 && !ParseDays(words[1], days))) {
            std::fprintf(stderr, "korvamoss-admin: bad arguments for 'prune-replays'\n%s", kUsage);
            return 2;
        }
        std::string error;
        std::unique_ptr<CSqlStore> store = OpenScoreStore(db, error, 1);
        if (!store) {
            std::fprintf(stderr, "korvamoss-admin: cannot open the database: %s\n", error.c_str());
            return 1;
        }
        // The cutoff in Unix seconds is now minus days times 86400. Example: 30 days puts it
        // 2592000 seconds before now.
        const int64_t dropped = store->PruneReplays(uint64_t(std::time(nullptr)) - uint64_t(days) * 24 * 3600);
        if (dropped < 0) {
            std::fprintf(stderr, "korvamoss-admin: prune-replays failed: %s\n", store->LastError().c_str());
            return 1;
        }
        std::printf("%lld kept replays older than %d days dropped\n", static_cast<long long>(dropped), days);
        return 0;
    }
    // Counts include the command word. list, ban, unban and free-name take exactly a name (2
    // words). hide, show and delete take a name and an optional id (2 or 3). export takes an
    // optional file (1 or 2), and audit takes nothing (1).
    const bool takesName = command != "export" && command != "audit";
    const bool takesId = command == "hide" || command == "show" || command == "delete";
    size_t most = takesName ? (takesId ? 3 : 2) : (command == "export" ? 2 : 1);
    size_t least = takesName ? 2 : 1;
    // id stays 0 when no ID word is given. That 0 is what SetHidden and Delete receive for the
    // whole-name form.
    int64_t id = 0;
    if (words.size() < least || words.size() > most || (takesName && !PlainName(words[1])) ||
        (takesId && words.size() == 3 && !ParseId(words[2], id))) {
        std::fprintf(stderr, "korvamoss-admin: bad arguments for '%s'\n%s", command.c_str(), kUsage);
        return 2;
    }
    if (command != "list" && command != "hide" && command != "show" && command != "delete" && command != "ban" &&
        command != "unban" && command != "free-name" && command != "export" && command != "audit") {
        std::fprintf(stderr, "korvamoss-admin: unknown command '%s'\n%s", command.c_str(), kUsage);
        return 2;
    }

    // error is declared here and reused later by the export's file write.
    std::string error;
    std::unique_ptr<CSqlStore> store = OpenScoreStore(db, error, 1);
    if (!store) {
        std::fprintf(stderr, "korvamoss-admin: cannot open the database: %s\n", error.c_str());
        return 1;
    }
    who = OperatorName(who);
    // Empty for export and audit, which take no name.
    const std::string name = takesName ? words[1] : "";

    if (command == "list") {
        std::vector<StoredRecord> records;
        if (!store->ListByName(name, records)) {
            std::fprintf(stderr, "korvamoss-admin: list failed: %s\n", store->LastError().c_str());
            return 1;
        }
        std::printf("id\tmode\tscore\tframes\tcharacter\tflags\tpresses\tshortest\n");
        for (const StoredRecord& r : records) {
            // Example: a verified, hidden record gives "verified,hidden". A record that is neither
            // gives an empty string, printed as "-".
            std::string flags = std::string(r.verified ? "verified" : "") + (r.verified && r.hidden ? "," : "") +
                                (r.hidden ? "hidden" : "");
            // A verified ranked game's press count and its shortest interval
            // between presses in frames: where a bot shows.
            const std::string presses = r.presses >= 0 ? std::to_string(r.presses) : "-";
            // A negative value means nothing recorded and prints as "-", the same as for presses.
            const std::string shortest = r.shortestInterval >= 0 ? std::to_string(r.shortestInterval) : "-";
            std::printf("%lld\t%d\t%d\t%lld\t%d\t%s\t%s\t%s\n", static_cast<long long>(r.id), r.mode, r.score,
                        static_cast<long long>(r.frameCount), r.character, flags.empty() ? "-" : flags.c_str(),
                        presses.c_str(), shortest.c_str());
        }
        return 0;
    }
    if (command == "hide" || command == "show") {
        // hide and show share SetHidden, and the flag is true only for hide.
        return Report(store->SetHidden(name, id, command == "hide", who), command.c_str(), name, *store);
    }
    if (command == "delete") return Report(store->Delete(name, id, who), "delete", name, *store);
    if (command == "ban") return Report(store->Ban(name, who), "ban", name, *store);
    if (command == "unban") return Report(store->Unban(name, who), "unban", name, *store);
    if (command == "free-name") return Report(store->FreeName(name, who), "free-name", name, *store);
    if (command == "export") {
        std::string csv;
        // The whole CSV is built in memory before anything is written, so a failed query produces
        // no output at all.
        if (!store->ExportCsv(csv, who)) {
            std::fprintf(stderr, "korvamoss-admin: export failed: %s\n", store->LastError().c_str());
            return 1;
        }
        if (words.size() == 2) {
            // With FILE, the CSV goes through WriteWhole, and failure exits 1 with the system
            // error text.
            if (!WriteWhole(words[1], csv, error)) {
                std::fprintf(stderr, "korvamoss-admin: cannot write '%s': %s\n", words[1].c_str(), error.c_str());
                return 1;
            }
        } else {
            // Without FILE, the CSV bytes go to stdout exactly as built.
            std::fwrite(csv.data(), 1, csv.size(), stdout);
        }
        return 0;
    }
    // Only audit reaches this point, because every other command returned above.
    std::vector<std::vector<std::string>> trail;
    if (!store->AuditTrail(trail)) {
        std::fprintf(stderr, "korvamoss-admin: audit failed: %s\n", store->LastError().c_str());
        return 1;
    }
    for (const auto& line : trail) {
        // Each trail row is printed as its first five fields, separated by tabs.
        std::printf("%s\t%s\t%s\t%s\t%s\n", line[0].c_str(), line[1].c_str(), line[2].c_str(), line[3].c_str(),
                    line[4].c_str());
    }
    return 0;
}
