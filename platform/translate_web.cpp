// Texts in the browser: the game's own Japanese for now. The page preloads
// no catalogues; looking them up (by the browser's language) belongs here.
#include "platform/translate.h"

const char* Tr(const char* japanese) { return japanese; }

bool JapaneseTexts() { return true; }

bool StartTranslations() { return StartTranslationsIn(""); }

// Asked for English or another language, it still shows the Japanese.
bool StartTranslationsIn(const std::string&) { return false; }

void StopTranslations() {}
