// Texts looked up in the catalogues by the game itself, for the systems
// whose C library has no gettext (translate_windows.cpp, translate_web.cpp).
// It follows gettext's rules as the Linux build gets them: the language is
// chosen by ChooseLanguage from the variables given, a text missing from
// the chosen catalogue comes from the English one, and a Japanese choice
// looks nothing up.
#pragma once

#include <functional>
#include <string>

// Loads FOLDER/LANG/LC_MESSAGES/korvamoss.mo for the language the variables
// choose, and the English one. False when English was wanted and no English
// catalogue could be read: texts stay Japanese.
bool StartCatalogueLookup(const std::string& folder, const std::function<std::string(const char*)>& variables);
void StopCatalogueLookup();
bool CatalogueLookupOn();
// The translation, or the text itself.
const char* CatalogueText(const char* japanese);
