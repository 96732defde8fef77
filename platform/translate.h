// The texts the player reads, in the player's language, through gettext.
//
// The game's own words are Japanese, and they are the message ids in the
// source: under a Japanese locale they are shown exactly as written, with no
// catalogue at all. Every other locale gets English from the "en" catalogue
// (po/en.po), or a contributor's catalogue for the player's own language when
// one is installed (po/LANG.po).
//
// Plain gettext cannot give that by itself: in the C and POSIX locales it
// never looks anything up, in C.UTF-8 it looks up only what LANGUAGE names,
// and a locale the system has not generated falls back to C. So the choice
// is made here, from LANGUAGE, LC_ALL, LC_MESSAGES and LANG as gettext reads
// them; then the messages locale is the player's own when the system has it
// (else C.UTF-8, built into glibc), and LANGUAGE is set to the chosen
// catalogue followed by "en", which glibc honours in every locale but plain C.
// Only LC_MESSAGES is changed: numbers keep being read and written the C way.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Marks a text for the catalogue where it is not looked up on the spot (in a
// table); look it up with Tr when it is used.
#define N_(text) text

// The text in the player's language. Before StartTranslations, and under a
// Japanese locale, the text itself.
const char* Tr(const char* japanese);

// Once, at start-up, before other threads run (it sets LANGUAGE). Looks for
// the catalogues beside the program (the build's locale/) and then in the
// installed share/locale. False when English was wanted and no English
// catalogue was found: the game then shows its Japanese texts.
bool StartTranslations();
// The same with the catalogues in folder (FOLDER/LANG/LC_MESSAGES/korvamoss.mo).
bool StartTranslationsIn(const std::string& folder);
// Back to the untranslated texts (tests).
void StopTranslations();
// True when texts are shown in Japanese (no lookup).
bool JapaneseTexts();

// The decision alone, without touching the process. `variables` gives an
// environment variable's value ("" when unset); `hasCatalogue` says whether
// a catalogue exists for a language name as written in LANGUAGE or a locale
// (e.g. "de_DE.UTF-8", "de").
struct LanguageChoice {
    bool japanese = false;
    std::string language;  // the catalogue to look in first ("en" when none fits)
};
LanguageChoice ChooseLanguage(const std::function<std::string(const char*)>& variables,
                              const std::function<bool(const std::string&)>& hasCatalogue);

// The names a catalogue for a language may sit under, most exact first: as
// written, without the codeset or modifier, and without the territory
// ("de_DE.UTF-8", "de_DE", "de"), as gettext tries them.
std::vector<std::string> CatalogueNameForms(const std::string& name);
// "", "C", "POSIX" and "C.<codeset>": locales in which nothing is translated.
bool IsPlainCLocale(const std::string& name);
