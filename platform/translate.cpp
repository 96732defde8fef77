/*
 * Picks the language of the game's texts from the gettext environment and, unless it is Japanese
 * or no catalogue serves it, binds the korvamoss domain so Tr returns translations; otherwise Tr
 * hands back its Japanese text unchanged. StartTranslations looks for catalogues beside the
 * program and falls back to the empty folder, which never translates. ChooseLanguage takes the
 * environment and the catalogue check as functions, so it can run without the real ones. The
 * translating flag is the only shared state: StartTranslationsIn clears it first and sets it once
 * the domain is bound, and Tr and JapaneseTexts read it.
 */
#include "platform/translate.h"

#include <libintl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

// Where the catalogues sit, seen from the folder of the installed program;
// the build sets it from the install layout.
#ifndef KORVA_LOCALE_FROM_BIN
#define KORVA_LOCALE_FROM_BIN "../share/locale"
#endif

namespace {

constexpr const char kDomain[] = "korvamoss";

bool translating = false;

// Counts empty, "C", "POSIX" and any "C." codeset such as "C.UTF-8" as untranslated.
bool IsCLocale(const std::string& name) {
    return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// Empty parts are dropped: "ja::en:" gives {"ja", "en"}, and an empty text gives nothing.
std::vector<std::string> SplitColons(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(':', start);
        const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) parts.push_back(part);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// "ja", "ja_JP", "ja.UTF-8" and "ja@x" count as Japanese; "jav" does not.
bool IsJapanese(const std::string& name) {
    return name.rfind("ja", 0) == 0 && (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@');
}

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Empty when /proc/self/exe cannot be read or holds no slash.
std::string ProgramFolder() {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    std::string path(buffer.data(), static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The catalogue names gettext tries for a language: as written, without the
// codeset or modifier, and without the territory.
std::vector<std::string> NameForms(const std::string& name) {
    // For example, "pt_BR.UTF-8@euro" gives "pt_BR.UTF-8@euro", then "pt_BR", then "pt".
    std::vector<std::string> forms{name};
    std::string base = name.substr(0, name.find_first_of(".@"));
    if (base != name) forms.push_back(base);
    const size_t underscore = base.find('_');
    if (underscore != std::string::npos) forms.push_back(base.substr(0, underscore));
    return forms;
}

}  // namespace

LanguageChoice ChooseLanguage(const std::function<std::string(const char*)>& variables,
                              const std::function<bool(const std::string&)>& hasCatalogue) {
    // gettext's order: LC_ALL, then LC_MESSAGES, then LANG name the locale;
    // LANGUAGE, a list of preferences, comes before it unless the locale is
    // plain C.
    std::string locale = variables("LC_ALL");
    if (locale.empty()) locale = variables("LC_MESSAGES");
    if (locale.empty()) locale = variables("LANG");
    std::vector<std::string> wanted;
    // Example: LANG=de_DE.UTF-8 with LANGUAGE=ja:de gives {ja, de, de_DE.UTF-8}, so Japanese wins;
    // with LANG=C or no locale at all, LANGUAGE is ignored.
    if (!locale.empty() && locale != "C" && locale != "POSIX") wanted = SplitColons(variables("LANGUAGE"));
    // The locale goes last even when empty; the loop skips it as a C locale.
    wanted.push_back(locale);

    LanguageChoice choice;
    // English stays the choice when no name is Japanese and none has a catalogue.
    choice.language = "en";
    for (const std::string& name : wanted) {
        if (IsCLocale(name)) continue;
        if (IsJapanese(name)) {
            choice.japanese = true;
            choice.language.clear();
            return choice;
        }
        if (hasCatalogue(name)) {
            choice.language = name;
            return choice;
        }
    }
    return choice;
}

const char* Tr(const char* japanese) {
    // Null and empty strings are returned as given, since gettext maps the empty string to the
    // catalogue's header.
    if (!translating || japanese == nullptr || *japanese == 0) return japanese;
    return dgettext(kDomain, japanese);
}

bool JapaneseTexts() { return !translating; }

bool StartTranslations() {
    // The build's own catalogues first (working-folder mode runs the program
    // from the build folder), then the installed ones.
    const std::string programFolder = ProgramFolder();
    if (!programFolder.empty()) {
        for (const std::string& candidate :
             {programFolder + "/locale", programFolder + "/" + KORVA_LOCALE_FROM_BIN}) {
            // The English catalogue marks a folder as holding the game's catalogues.
            if (IsFile(candidate + "/en/LC_MESSAGES/" + kDomain + ".mo")) return StartTranslationsIn(candidate);
        }
    }
    return StartTranslationsIn("");
}

bool StartTranslationsIn(const std::string& folder) {
    translating = false;
    const auto variables = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    const auto hasCatalogue = [&](const std::string& name) {
        if (folder.empty()) return false;
        for (const std::string& form : NameForms(name))
            if (IsFile(folder + "/" + form + "/LC_MESSAGES/" + kDomain + ".mo")) return true;
        return false;
    };
    const LanguageChoice choice = ChooseLanguage(variables, hasCatalogue);
    if (choice.japanese) return true;
    // Without the English catalogue, the fallback named in LANGUAGE, it returns false and
    // translating stays cleared.
    if (folder.empty() || !IsFile(folder + "/en/LC_MESSAGES/" + kDomain + ".mo")) return false;

    const char* messages = setlocale(LC_MESSAGES, "");
    // gettext ignores LANGUAGE under the C locale, so an unset or C message locale becomes
    // C.UTF-8.
    if (messages == nullptr || IsCLocale(messages)) setlocale(LC_MESSAGES, "C.UTF-8");
    // Overwrites the player's LANGUAGE: "de" becomes "de:en", so texts missing from it fall back
    // to English.
    setenv("LANGUAGE", (choice.language == "en" ? std::string("en") : choice.language + ":en").c_str(), 1);
    bindtextdomain(kDomain, folder.c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
    translating = true;
    return true;
}

// The locale, LANGUAGE and the binding stay as set; only Tr stops using them.
void StopTranslations() { translating = false; }
