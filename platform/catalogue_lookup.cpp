/*
 * Loads up to two gettext catalogues from the game's folder and answers text lookups from them.
 * StartCatalogueLookup clears the old pair, lets ChooseLanguage pick among languages that have a
 * file, then reads English and, for another language, the first name form that loads.
 * CatalogueText tries the chosen catalogue, then English, then returns the Japanese text; while
 * lookup is off, every text comes back as given.
 */
#include "platform/catalogue_lookup.h"

#include "platform/mo_catalogue.h"
#include "platform/folders.h"
#include "platform/platform.h"
#include "platform/translate.h"

namespace {

// Far above any catalogue of this game's few dozen texts; a file larger
// than this under a catalogue's name is not read.
constexpr int64_t kMaxCatalogueBytes = 4 << 20;

MoCatalogue chosen;   // the player's language, when it is not English
MoCatalogue english;  // where the chosen one has no text
bool on = false;

std::string CatalogueFile(const std::string& folder, const std::string& language) {
    return folder + "/" + language + "/LC_MESSAGES/korvamoss.mo";
}

// Clears first, so a failed read leaves the catalogue empty and finding nothing; the whole file
// must come in one read.
bool ReadCatalogue(const std::string& path, MoCatalogue* catalogue) {
    catalogue->Clear();
    const int64_t size = AssetSize(path.c_str());
    if (size <= 0 || size > kMaxCatalogueBytes) return false;
    std::string bytes(size_t(size), '\0');
    const int handle = OpenAsset(path.c_str());
    if (handle == 0) return false;
    const int64_t got = ReadAsset(bytes.data(), size, handle);
    CloseAsset(handle);
    return got == size && catalogue->Load(std::move(bytes));
}

}  // namespace

bool StartCatalogueLookup(const std::string& folder, const std::function<std::string(const char*)>& variables) {
    StopCatalogueLookup();
    const auto hasCatalogue = [&](const std::string& name) {
        for (const std::string& form : CatalogueNameForms(name))
            if (IsFile(CatalogueFile(folder, form))) return true;
        return false;
    };
    const LanguageChoice choice = ChooseLanguage(variables, hasCatalogue);
    // Lookup stays off, yet the start counts as a success: texts come back as written.
    if (choice.japanese) return true;
    if (folder.empty() || !ReadCatalogue(CatalogueFile(folder, "en"), &english)) return false;
    if (choice.language != "en") {
        // If no form loads, chosen stays empty and every text falls through to English.
        for (const std::string& form : CatalogueNameForms(choice.language))
            if (ReadCatalogue(CatalogueFile(folder, form), &chosen)) break;
    }
    on = true;
    return true;
}

void StopCatalogueLookup() {
    on = false;
    chosen.Clear();
    english.Clear();
}

bool CatalogueLookupOn() { return on; }

const char* CatalogueText(const char* japanese) {
    if (!on || japanese == nullptr || *japanese == 0) return japanese;
    if (const char* text = chosen.Find(japanese)) return text;
    if (const char* text = english.Find(japanese)) return text;
    return japanese;
}
