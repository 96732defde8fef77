// Texts in the browser: the page's file system holds the catalogues (the
// build's locale/, under the installed layout's share/locale), read by the
// game itself (catalogue_lookup.cpp). The language is the browser's: its
// list of preferred languages plays the part of LANGUAGE, the first of them
// that of LANG.
#include <emscripten.h>

#include <cstdlib>

#include "platform/catalogue_lookup.h"
#include "platform/translate.h"

namespace {

// "de-DE:en-US:ja", written the way gettext names locales ("de_DE").
EM_JS(char*, PageLanguages, (), {
    const list = (navigator.languages && navigator.languages.length) ? navigator.languages
                 : (navigator.language ? [navigator.language] : []);
    return stringToNewUTF8(list.map(function(name) { return String(name).replace(/-/g, "_"); })
                               .filter(function(name) { return /^[A-Za-z0-9_@.]+$/.test(name); }).join(":"));
});

std::string PageLanguageList() {
    char* text = PageLanguages();
    std::string list = text ? text : "";
    std::free(text);
    return list;
}

}  // namespace

const char* Tr(const char* japanese) { return CatalogueText(japanese); }

bool JapaneseTexts() { return !CatalogueLookupOn(); }

bool StartTranslations() { return StartTranslationsIn("/korvamoss/share/locale"); }

bool StartTranslationsIn(const std::string& folder) {
    const std::string languages = PageLanguageList();
    const std::string first = languages.substr(0, languages.find(':'));
    return StartCatalogueLookup(folder, [&](const char* name) {
        const std::string variable = name;
        if (variable == "LANGUAGE") return languages;
        if (variable == "LANG") return first;
        return std::string();
    });
}

void StopTranslations() { StopCatalogueLookup(); }
