#include "app/config.h"

#include <memory>

#include "core/globals.h"
#include "core/settings.h"
#include "core/assets.h"
#include "core/paths.h"
#include "platform/platform.h"
#include "platform/seams.h"

namespace {

// The evaluated file lives from the reading until the end of the set-up.
std::unique_ptr<CXtal> configScript;

void ReadTextSetting(const CXtal& script, const char* name, std::string* setting) {
    const CAny value = script.GetMember(name);
    if (!value.IsUndefined()) *setting = value.ToString();
}

}  // namespace

const char* PlayerNameProblem(const std::string& name) {
    if (name.empty()) return "設定ファイルに登録されているNameがおかしいです。";
    if (name.size() > 8) return "設定ファイルに登録されているNameが長すぎます。";
    for (char c : name) {
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!allowed) return "設定ファイルに登録されているNameに使用できない文字が含まれています。";
    }
    return nullptr;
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
        ShowMessageBox("エラー", problem);
        return false;
    }

    const int bgm = script.GetMember("BGMVolume").ToInt();
    const int se = script.GetMember("SEVolume").ToInt();
    SetBgmVolume(bgm);
    SetSoundEffectVolume(se);

    ReadTextSetting(script, "RankingServer", &settings.rankingServer);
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

void ReleaseConfiguration() { configScript.reset(); }
