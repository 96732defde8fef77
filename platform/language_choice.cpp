// The choice of language, the same on every system: which catalogue the
// player's settings ask for. Looking texts up is each system's own
// (translate_<system>.cpp).
#include "platform/translate.h"

#include <vector>

namespace {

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

bool IsJapanese(const std::string& name) {
    return name.rfind("ja", 0) == 0 && (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@');
}

}  // namespace

std::vector<std::string> CatalogueNameForms(const std::string& name) {
    std::vector<std::string> forms{name};
    std::string base = name.substr(0, name.find_first_of(".@"));
    if (base != name) forms.push_back(base);
    const size_t underscore = base.find('_');
    if (underscore != std::string::npos) forms.push_back(base.substr(0, underscore));
    return forms;
}

bool IsPlainCLocale(const std::string& name) {
    return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

LanguageChoice ChooseLanguage(const std::function<std::string(const char*)>& variables,
                              const std::function<bool(const std::string&)>& hasCatalogue) {
    // gettext's order: LC_ALL, then LC_MESSAGES, then LANG name the locale;
    // LANGUAGE, a list of preferences, comes before it unless the locale is
    // plain C.
    std::string locale = variables("LC_ALL");
    if (locale.empty()) locale = variables("LC_MESSAGES");
    if (locale.empty()) locale = variables("LANG");
    std::vector<std::string> wanted;
    if (!locale.empty() && locale != "C" && locale != "POSIX") wanted = SplitColons(variables("LANGUAGE"));
    wanted.push_back(locale);

    LanguageChoice choice;
    choice.language = "en";
    for (const std::string& name : wanted) {
        if (IsPlainCLocale(name)) continue;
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
