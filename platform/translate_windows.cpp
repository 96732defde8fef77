// Texts on Windows: the game's own Japanese for now. The C library there
// has no gettext, and the catalogues are not shipped in the zip yet; a
// lookup of its own (the .mo files, the user's UI language) belongs here.
#include "platform/translate.h"

const char* Tr(const char* japanese) { return japanese; }

bool JapaneseTexts() { return true; }

bool StartTranslations() { return StartTranslationsIn(""); }

// Asked for English or another language, it still shows the Japanese.
bool StartTranslationsIn(const std::string&) { return false; }

void StopTranslations() {}
