// korva-settings: the launcher's file-writing half on Linux. It writes the
// settings file vkp17.cfg (volumes, link request, verifier) and, when given a
// request token, the pending credential file oauth.cfg, both scrambled the way
// the game reads them. Handy for players without the launcher and as the
// fixture writer of tests.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/paths.h"
#include "net/credential_file.h"
#include "net/launcher_file.h"
#include "platform/files.h"

namespace {

const char kUsage[] =
    "usage: korva-settings [options]\n"
    "\n"
    "Writes the launcher's files for KORVAMOSS into the player's data folder:\n"
    "  vkp17.cfg   music and effect volumes, the Twitter link request and verifier\n"
    "  oauth.cfg   the pending Twitter link (request token and its secret), only\n"
    "              when --request-token is given\n"
    "\n"
    "options:\n"
    "  --dir FOLDER                  where to write (default: the current folder when\n"
    "                                it holds the game's data/, else the installed\n"
    "                                game's $XDG_DATA_HOME/korvamoss, which is\n"
    "                                ~/.local/share/korvamoss by default)\n"
    "  --music N                     music volume in percent, 0-255 (default 100;\n"
    "                                the game takes values over 100 as 100)\n"
    "  --effects N                   sound-effect volume in percent, 0-255 (default 100)\n"
    "  --verifier TEXT               OAuth verifier from the service's authorisation\n"
    "                                page, at most 16 characters\n"
    "  --link-request N              link request byte, 0-255 (default: 1 with a\n"
    "                                verifier, else 0; only 1 asks for the link)\n"
    "  --request-token TEXT          request token of the pending link\n"
    "  --request-token-secret TEXT   its secret\n"
    "  --help                        this text\n"
    "\n"
    "A value of - for --verifier, --request-token or --request-token-secret is read\n"
    "as one line from standard input, so that it stays out of the process list and\n"
    "the shell's history; several such values take one line each, in the order the\n"
    "options are given. For example:\n"
    "  printf '%s\\n%s\\n' \"$VERIFIER\" \"$SECRET\" | korva-settings --verifier - \\\n"
    "      --request-token TOKEN --request-token-secret -\n"
    "\n"
    "Both files are written readable by their owner only (mode 0600).\n"
    "\n"
    "With a link request and a pending oauth.cfg, the next start of the game trades\n"
    "the request token for the access token (TwitterApiServer, TwitterConsumerKey and\n"
    "TwitterConsumerSecret in config.txt), stores it in oauth.cfg and ends; later\n"
    "starts go straight to the title. Nothing written here is ever printed.\n";

bool ParseByte(const char* text, int* value) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    // strtol skips leading whitespace and takes a sign, so " 7" and "-0" pass, while "12x" stops
    // at 'x' and "256" is out of range; both of those are refused.
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < 0 || parsed > 255) return false;
    *value = static_cast<int>(parsed);
    return true;
}

// One line of standard input, without its line end. False at the end of the
// input before any character, or on a line too long to be one of our values.
bool ReadLine(std::string* line) {
    // The line is cleared first, so a failed read never leaves an earlier value behind.
    line->clear();
    int c;
    bool any = false;
    while ((c = std::getchar()) != EOF) {
        any = true;
        if (c == '\n') break;
        // The size is checked before each push, so a line can hold at most 4097 characters; the
        // 4098th fails the whole read.
        if (line->size() > 4096) return false;
        line->push_back(char(c));
    }
    // A carriage return before the newline is dropped, so input with CRLF line ends gives the same
    // value.
    if (!line->empty() && line->back() == '\r') line->pop_back();
    // A bare "\n" counts as a line and yields an empty value; a last line without a newline is
    // still accepted.
    return any;
}

int Usage(const char* problem) {
    std::fprintf(stderr, "korva-settings: %s\nTry korva-settings --help.\n", problem);
    return 2;
}

}  // namespace

// Options are read first, then checked together, then the folder is chosen and vkp17.cfg is
// written, and oauth.cfg is written after it only when a token was given.
int main(int argc, char** argv) {
    std::string dir;
    int music = 100, effects = 100, linkRequested = -1;
    std::string verifier, requestToken, requestTokenSecret;
    bool haveToken = false, haveSecret = false;

    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Every option except --help takes the next argument as its value, even an unknown one, so
        // an unknown option is reported only after its value is consumed, or as "missing value"
        // when it comes last.
        if (i + 1 >= argc) return Usage(("missing value after " + option).c_str());
        const char* value = argv[++i];
        std::string fromInput;
        const bool secretOption =
            option == "--verifier" || option == "--request-token" || option == "--request-token-secret";
        // Only these three options read "-" from standard input, one line each in argument order;
        // value points into fromInput, which the branches below copy before the next iteration.
        if (secretOption && std::strcmp(value, "-") == 0) {
            if (!ReadLine(&fromInput)) return Usage(("no line on standard input for " + option).c_str());
            value = fromInput.c_str();
        }
        if (option == "--dir") {
            dir = value;
        } else if (option == "--music") {
            if (!ParseByte(value, &music)) return Usage("--music takes a number from 0 to 255");
        } else if (option == "--effects") {
            if (!ParseByte(value, &effects)) return Usage("--effects takes a number from 0 to 255");
        } else if (option == "--link-request") {
            if (!ParseByte(value, &linkRequested)) return Usage("--link-request takes a number from 0 to 255");
        } else if (option == "--verifier") {
            verifier = value;
        } else if (option == "--request-token") {
            requestToken = value;
            haveToken = true;
        } else if (option == "--request-token-secret") {
            requestTokenSecret = value;
            haveSecret = true;
        } else {
            return Usage(("unknown option " + option).c_str());
        }
    }

    // All checks come before any file is touched, so a bad argument never leaves a half-written
    // folder.
    if (verifier.size() > kVerifierBytes) return Usage("the verifier has at most 16 characters");
    // A token without its secret, or a secret without its token, is refused, because oauth.cfg
    // holds the two as one field.
    if (haveToken != haveSecret) return Usage("--request-token and --request-token-secret go together");
    if (haveToken) {
        if (requestToken.empty()) return Usage("the request token is empty");
        for (const std::string* field : {&requestToken, &requestTokenSecret}) {
            if (field->size() > kCredentialFieldMax) return Usage("a request token field has at most 255 characters");
            // The two fields are joined with '&' when oauth.cfg is built, so an '&' inside either
            // would make the split ambiguous.
            if (field->find('&') != std::string::npos) return Usage("a request token field cannot contain '&'");
        }
    }
    // A value of -1 means the option was not given: the default is 1 with a verifier and 0
    // without, while an explicit --link-request 0 stays 0 even with a verifier.
    if (linkRequested < 0) linkRequested = verifier.empty() ? 0 : 1;
    if (dir.empty()) {
        // The folder the game itself reads, made private: oauth.cfg goes there.
        const GamePaths paths = ResolveGamePaths(ReadPathEnvironment());
        dir = paths.dataFolder;
        if (dir.empty()) return Usage("no home folder to write to; give --dir");
        // The folder is created only for the installed layout; a current folder that holds data/
        // already exists.
        if (paths.installed && !MakePrivateFolder(dir)) {
            std::fprintf(stderr, "korva-settings: cannot create %s\n", dir.c_str());
            return 1;
        }
    }

    const auto settingsFile = BuildLauncherSettingsFile(music, effects, linkRequested, verifier);
    const std::string settingsPath = dir + "/vkp17.cfg";
    // It carries the verifier: the owner's alone, as oauth.cfg is.
    if (!WriteFileAtomic(settingsPath.c_str(), settingsFile.data(), settingsFile.size(), 0600)) {
        std::fprintf(stderr, "korva-settings: cannot write %s\n", settingsPath.c_str());
        return 1;
    }
    // Only the length of the verifier is printed, never its text.
    std::printf("wrote %s (music %d, effects %d, link request %d, verifier of %zu characters)\n",
                settingsPath.c_str(), music, effects, linkRequested, verifier.size());

    if (haveToken) {
        // For example, token "abc" with secret "xyz" is stored as the single field "abc&xyz".
        const std::string credentials = BuildCredentialFile(requestToken + "&" + requestTokenSecret);
        const std::string credentialPath = dir + "/oauth.cfg";
        if (!WriteFileAtomic(credentialPath.c_str(), credentials.data(), credentials.size(), 0600)) {
            std::fprintf(stderr, "korva-settings: cannot write %s\n", credentialPath.c_str());
            return 1;
        }
        std::printf("wrote %s (pending link)\n", credentialPath.c_str());
    }
    return 0;
}
