#include "app/config.h"

#include <filesystem>
#include <memory>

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

const char* PlayerNameProblem(const std::string& name) {
    if (name.empty()) return N_("設定ファイルに登録されているNameがおかしいです。");
    if (name.size() > 8) return N_("設定ファイルに登録されているNameが長すぎます。");
    for (char c : name) {
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!allowed) return N_("設定ファイルに登録されているNameに使用できない文字が含まれています。");
    }
    return nullptr;
}

std::string NameProblemText(const char* problem, const std::string& configPath) {
    // The game's own sentence first, as it always read; then what a good
    // name is and where to put it, which the player cannot guess.
    std::string text = Tr(problem);
    text += "\n";
    const std::string rule = Tr("Name は英数字 (0-9, a-z, A-Z) で1~8文字です。\n"
                                "次のファイルを直してください: {file}");
    const size_t at = rule.find("{file}");
    text += at == std::string::npos ? rule : rule.substr(0, at) + AbsolutePath(configPath) + rule.substr(at + 6);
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

    globals.playerName = script.GetMember("Name").ToString();
    if (const char* problem = PlayerNameProblem(globals.playerName)) {
        ShowMessageBox(Tr("エラー"), NameProblemText(problem, ConfigFilePath()).c_str());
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
