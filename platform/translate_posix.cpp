// Looking texts up with the C library's gettext.
#include "platform/translate.h"

#include <libintl.h>
#include <locale.h>

#include <cstdlib>

#include "platform/folders.h"

// Where the catalogues sit, seen from the folder of the installed program;
// the build sets it from the install layout.
#ifndef KORVA_LOCALE_FROM_BIN
#define KORVA_LOCALE_FROM_BIN "../share/locale"
#endif

namespace {

constexpr const char kDomain[] = "korvamoss";

}  // namespace

// glibc keeps the texts it has found, keyed by the messages locale but not
// by LANGUAGE; gettext's documented way to say that LANGUAGE changed is to
// bump this counter, without which a second start in another language
// would still answer in the first.
extern "C" int _nl_msg_cat_cntr;

namespace {

bool translating = false;

std::string ProgramFolder() {
    const std::string path = ExecutablePath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string CatalogueFile(const std::string& folder, const std::string& language) {
    return folder + "/" + language + "/LC_MESSAGES/" + kDomain + ".mo";
}

}  // namespace

const char* Tr(const char* japanese) {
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
            if (IsFile(CatalogueFile(candidate, "en"))) return StartTranslationsIn(candidate);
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
        for (const std::string& form : CatalogueNameForms(name))
            if (IsFile(CatalogueFile(folder, form))) return true;
        return false;
    };
    const LanguageChoice choice = ChooseLanguage(variables, hasCatalogue);
    if (choice.japanese) return true;
    if (folder.empty() || !IsFile(CatalogueFile(folder, "en"))) return false;

    const char* messages = setlocale(LC_MESSAGES, "");
    if (messages == nullptr || IsPlainCLocale(messages)) setlocale(LC_MESSAGES, "C.UTF-8");
    setenv("LANGUAGE", (choice.language == "en" ? std::string("en") : choice.language + ":en").c_str(), 1);
    ++_nl_msg_cat_cntr;
    bindtextdomain(kDomain, folder.c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
    translating = true;
    return true;
}

void StopTranslations() { translating = false; }
