// Texts on Windows: the C library there has no gettext, so the catalogues
// shipped in the zip's locale/ are read by the game (catalogue_lookup.cpp).
// The language is Windows' own display language, as a Windows program's is;
// a LANG or LANGUAGE the player set on purpose (a console, or Wine) is
// honoured first, as on Linux.
#include <windows.h>

#include <iterator>

#include "platform/catalogue_lookup.h"
#include "platform/folders.h"
#include "platform/translate.h"
#include "platform/windows_internal.h"

namespace {

std::string Variable(const char* name) {
    const std::wstring wide = WideFromUtf8(name);
    wchar_t buffer[256];
    const DWORD n = GetEnvironmentVariableW(wide.c_str(), buffer, DWORD(std::size(buffer)));
    // Unset, or longer than any locale name: neither names a language.
    if (n == 0 || n >= std::size(buffer)) return {};
    return Utf8FromWide(std::wstring(buffer, n));
}

// "ja-JP" as gettext writes it: "ja_JP".
std::string DisplayLanguage() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID id = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (LCIDToLocaleName(id, name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return {};
    std::string text = Utf8FromWide(name);
    for (char& c : text)
        if (c == '-') c = '_';
    return text;
}

std::string LanguageVariable(const char* name) {
    std::string value = Variable(name);
    if (value.empty() && std::string(name) == "LANG" && Variable("LC_ALL").empty() &&
        Variable("LC_MESSAGES").empty())
        value = DisplayLanguage();
    return value;
}

}  // namespace

const char* Tr(const char* japanese) { return CatalogueText(japanese); }

bool JapaneseTexts() { return !CatalogueLookupOn(); }

bool StartTranslations() {
    // The zip's locale/ sits beside the program.
    const std::string program = ExecutablePath();
    const size_t slash = program.rfind('/');
    return StartTranslationsIn(slash == std::string::npos ? std::string() : program.substr(0, slash) + "/locale");
}

bool StartTranslationsIn(const std::string& folder) { return StartCatalogueLookup(folder, LanguageVariable); }

void StopTranslations() { StopCatalogueLookup(); }
