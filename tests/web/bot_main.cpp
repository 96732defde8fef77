// The scene bot as the page's program, for the browser tests: it plays one
// whole Standard game in the real page with the real platform (fetch,
// IndexedDB, the emscripten video driver), presses REGISTER against the
// server that served the page, and reports in Module.korvaBot for the test
// to read. Frames run unpaced; every few frames the page gets its turn, so
// the browser stays responsive while a game of several thousand frames runs.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "app/first_start.h"
#include "app/game.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/settings.h"
#include "front/gameover.h"
#include "platform/harness.h"
#include "platform/page.h"
#include "platform/seams.h"
#include "play/board.h"
#include "tests/support/scene_bot.h"

namespace {

std::string messages;

void GiveThePageItsTurn(void*) {
    static int frames = 0;
    if (++frames % 30 == 0) emscripten_sleep(0);
}

EM_JS(char*, PageNameParameter, (), {
    return stringToNewUTF8(new URLSearchParams(location.search).get("name") || "WebBot");
});

EM_JS(void, PageReport, (const char* stage, int score, int frames, int clicks, int registered, const char* boxes,
                        const char* name), {
    Module.korvaBot = {
        stage: UTF8ToString(stage), score: score, frames: frames, clicks: clicks, register: registered,
        messages: UTF8ToString(boxes), name: UTF8ToString(name)
    };
});

void Report(const char* stage, const bot::GameResult& game) {
    PageReport(stage, game.score, game.playFrames, game.clicks,
               globals.gameover ? int(globals.gameover->CurrentRegisterResult()) : -1, messages.c_str(),
               globals.playerName.c_str());
}

}  // namespace

int main() {
    settings.rankingServer = PageOrigin();
    // At a first start the page's query gives the name (?name=...); a player
    // who already chose one plays under it.
    char* asked = PageNameParameter();
    const std::string name = asked ? asked : "WebBot";
    std::free(asked);
    bot::GameResult game;
    const GamePaths paths = ResolveGamePaths(ReadPathEnvironment());
    if (!ChooseNameAtFirstStart(paths, [&](const std::string&, std::string* answer) {
            *answer = name;
            return true;
        }) ||
        !UseGamePaths(paths)) {
        Report("paths", game);
        return 1;
    }
    SetMessageBoxSeam([](const std::string& caption, const std::string& text) {
        messages += caption + ": " + text + "\n";
    });
    if (StartUp() == -1) {
        Report("start", game);
        return 1;
    }
    harness::InjectInput(true);
    harness::SetPacing(false);
    bot::SceneBot player(20261214u);
    player.SetFrameObserver(GiveThePageItsTurn, nullptr);
    if (!player.ReachTitleMenu()) {
        Report("title", game);
        return 1;
    }
    Report("playing", game);
    if (!player.PlayToGameOver(0, MODE_STANDARD, game)) {
        Report("game", game);
        return 1;
    }
    // Let the result screen settle, then press REGISTER.
    player.Wait(40);
    const int x = (REGISTER_BUTTON_RECT.left + REGISTER_BUTTON_RECT.right) / 2;
    const int y = (REGISTER_BUTTON_RECT.top + REGISTER_BUTTON_RECT.bottom) / 2;
    player.ClickAt(x, y);
    player.Wait(10);
    Report("registered", game);
    return 0;
}
