#include "app/config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/player_name.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/assets.h"
#include "core/paths.h"
#include "platform/platform.h"
#include "platform/seams.h"
#include "platform/translate.h"

namespace {

// The path a player can open in an editor, whatever folder they are in.
std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// The evaluated file lives from the reading until the end of the set-up.
std::unique_ptr<CXtal> configScript;

std::optional<std::string> rankingServerOverride;

void ReadTextSetting(const CXtal& script, const char* name, std::string* setting) {
    const CAny value = script.GetMember(name);
    if (!value.IsUndefined()) *setting = value.ToString();
}

}  // namespace

namespace {

// One character of a name as it is read: a UTF-8 sequence, or a lone byte
// that begins none. Returns its length in bytes.
size_t CharacterAt(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
    if (lead >= 0x80 && lead < 0xC2) length = 1;  // continuation or overlong lead
    if (at + length > text.size()) return 1;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    return length;
}

struct NameFaults {
    size_t characters = 0;
    std::vector<std::string> refused;  // the characters that cannot be used, each once, in order
};

NameFaults FaultsOf(const std::string& name) {
    NameFaults faults;
    for (size_t at = 0; at < name.size();) {
        const size_t length = CharacterAt(name, at);
        const std::string character = name.substr(at, length);
        ++faults.characters;
        if (!(length == 1 && IsPlayerNameCharacter(name[at])) &&
            std::find(faults.refused.begin(), faults.refused.end(), character) == faults.refused.end())
            faults.refused.push_back(character);
        at += length;
    }
    return faults;
}

std::string Fill(std::string text, const char* key, const std::string& value) {
    const size_t at = text.find(key);
    if (at != std::string::npos) text.replace(at, std::strlen(key), value);
    return text;
}

// The characters a player has to change, shown so that each can be found:
// the blank and invisible ones by name, a byte that is no character in hex.
std::string ListOfCharacters(const std::vector<std::string>& characters) {
    constexpr size_t kShown = 8;
    std::string list;
    for (size_t i = 0; i < characters.size() && i < kShown; ++i) {
        const std::string& c = characters[i];
        const unsigned char first = static_cast<unsigned char>(c[0]);
        std::string shown;
        if (c == " ") {
            shown = Tr("空白");
        } else if (c == "\xE3\x80\x80") {
            shown = Tr("全角空白");
        } else if (c.size() == 1 && (first < 0x20 || first >= 0x7F)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", first);
            shown = hex;
        } else {
            shown = Fill(Tr("「{character}」"), "{character}", c);
        }
        if (!list.empty()) list += Tr("、");
        list += shown;
    }
    if (characters.size() > kShown) list += Tr("、…");
    return list;
}

}  // namespace

const char* PlayerNameProblem(const std::string& name) {
    if (IsPlayerName(name)) return nullptr;
    if (name.empty()) return N_("設定ファイルに登録されているNameがおかしいです。");
    const NameFaults faults = FaultsOf(name);
    if (faults.characters > PLAYER_NAME_MAX) return N_("設定ファイルに登録されているNameが長すぎます。");
    if (!faults.refused.empty()) return N_("設定ファイルに登録されているNameに使用できない文字が含まれています。");
    // Nothing named above, yet not a name: refused all the same.
    return N_("設定ファイルに登録されているNameがおかしいです。");
}

std::string NameProblemText(const std::string& name, NameSource source, const std::string& configPath) {
    const char* problem = PlayerNameProblem(name);
    if (!problem) return {};
    const NameFaults faults = FaultsOf(name);
    const std::string count = std::to_string(faults.characters);
    const std::string refused = ListOfCharacters(faults.refused);
    std::vector<std::string> lines;
    if (source == NameSource::PageQuestion) {
        // No settings file in sight: the answer the player just typed.
        if (name.empty()) lines.push_back(Tr("名前を入力してください。"));
        if (faults.characters > PLAYER_NAME_MAX) lines.push_back(Fill(Tr("名前が長すぎます ({count}文字)。"), "{count}", count));
        if (!faults.refused.empty())
            lines.push_back(Fill(Tr("名前に使えない文字があります: {characters}"), "{characters}", refused));
        lines.push_back(Tr("英数字 (0-9, a-z, A-Z) で1~8文字にしてください。"));
        std::string text;
        for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
        return text;
    }
    // The game's own sentence first, as it always read; then what exactly
    // is wrong, what a good name is and where to put it.
    lines.push_back(Tr(problem));
    if (name.empty()) lines.push_back(Tr("Name が空です。"));
    if (faults.characters > PLAYER_NAME_MAX) lines.push_back(Fill(Tr("Name は{count}文字あります。"), "{count}", count));
    if (!faults.refused.empty())
        lines.push_back(Fill(Tr("使えない文字: {characters}"), "{characters}", refused));
    lines.push_back(Fill(Tr("Name は英数字 (0-9, a-z, A-Z) で1~8文字です。\n"
                            "次のファイルを直してください: {file}"),
                         "{file}", AbsolutePath(configPath)));
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

bool ReadConfiguration() {
    configScript.reset();
    configScript = std::make_unique<CXtal>(ConfigFilePath().c_str(), true);
    const CXtal& script = *configScript;
    if (script.Failed()) {
        ShowMessageBox("", script.Error().c_str());
        return false;
    }

    const CAny name = script.GetMember("Name");
    if (name.IsUndefined()) {
        // Its text form, "undefined", would be refused as too long.
        ShowMessageBox(Tr("エラー"), Fill(Tr("設定ファイルにNameが書かれていません。\n"
                                          "Name は英数字 (0-9, a-z, A-Z) で1~8文字です。\n"
                                          "次のファイルを直してください: {file}"),
                                       "{file}", AbsolutePath(ConfigFilePath()))
                                      .c_str());
        return false;
    }
    globals.playerName = name.ToString();
    if (PlayerNameProblem(globals.playerName)) {
        ShowMessageBox(Tr("エラー"),
                       NameProblemText(globals.playerName, NameSource::SettingsFile, ConfigFilePath()).c_str());
        return false;
    }

    const int bgm = script.GetMember("BGMVolume").ToInt();
    const int se = script.GetMember("SEVolume").ToInt();
    SetBgmVolume(bgm);
    SetSoundEffectVolume(se);

    ReadTextSetting(script, "RankingServer", &settings.rankingServer);
    if (rankingServerOverride) settings.rankingServer = *rankingServerOverride;
    ReadTextSetting(script, "RankingServerCaFile", &settings.rankingServerCaFile);
    ReadTextSetting(script, "TwitterApiServer", &settings.twitterApiServer);
    ReadTextSetting(script, "TwitterConsumerKey", &settings.twitterConsumerKey);
    ReadTextSetting(script, "TwitterConsumerSecret", &settings.twitterConsumerSecret);
    const CAny scale = script.GetMember("WindowScale");
    if (!scale.IsUndefined()) {
        const int factor = scale.ToInt();
        settings.windowScale = factor < 1 ? 1 : factor > 4 ? 4 : factor;
        SetWindowScale(settings.windowScale);
    } else {
        SetWindowScale(0);  // not set: the display's size chooses
    }
    return true;
}

void OverrideRankingServer(const std::optional<std::string>& address) { rankingServerOverride = address; }

void ReleaseConfiguration() { configScript.reset(); }
