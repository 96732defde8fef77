// The scene bot as the page's program, for the browser tests: it plays one
// whole Standard game in the real page with the real platform (fetch,
// IndexedDB, the emscripten video driver, libsodium for the player's key),
// as a ranked game when the server that served the page deals it a ticket,
// presses REGISTER against that server, and reports in Module.korvaBot for
// the test to read. Frames run unpaced; every few frames the page gets its
// turn, so the browser stays responsive while a game of several thousand
// frames runs. At the game-over screen it waits for Module.korvaRegisterNow:
// the game took seconds, and the test first lets the server's clock see the
// minute and a half a person would have played.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "app/first_start.h"
#include "app/game.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/settings.h"
#include "front/gameover.h"
#include "front/ranked_ticket.h"
#include "front/title.h"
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
                        const char* name, int ranked), {
    Module.korvaBot = {
        stage: UTF8ToString(stage), score: score, frames: frames, clicks: clicks, register: registered,
        messages: UTF8ToString(boxes), name: UTF8ToString(name), ranked: !!ranked
    };
});

EM_JS(int, PageSaysRegister, (), { return Module.korvaRegisterNow ? 1 : 0; });

bool ranked = false;

void Report(const char* stage, const bot::GameResult& game) {
    PageReport(stage, game.score, game.playFrames, game.clicks,
               globals.gameover ? int(globals.gameover->CurrentRegisterResult()) : -1, messages.c_str(),
               globals.playerName.c_str(), ranked);
}

// Opens the New Game page and keeps running frames there until the ticket
// asked for in the background is in hand (or 20 s have passed), then goes
// back to the menu; START takes the ticket later.
bool WaitForTicket(bot::SceneBot& player) {
    const ButtonRect entry = MenuEntryRect(0);
    if (!player.ClickAt((entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2)) return false;
    for (int k = 0; k < 1000 && !TicketInHand(); ++k) {
        if (!player.Wait(1)) return false;
        emscripten_sleep(20);
    }
    return player.ClickAt(10, 10, true) && globals.title->page == TITLE_MENU;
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
    if (!WaitForTicket(player)) {
        Report("title", game);
        return 1;
    }
    Report("playing", game);
    player.SetClickEvery(8);  // a person's pace, as the server's press judge expects
    player.SetHandPace(true);  // and a hand's across the board
    if (!player.PlayToGameOver(0, MODE_STANDARD, game)) {
        Report("game", game);
        return 1;
    }
    ranked = CurrentGameTicket() != nullptr;
    // Let the result screen settle, and the test move the server's clock.
    player.Wait(40);
    Report("gameover", game);
    for (int k = 0; k < 600 && !PageSaysRegister(); ++k) emscripten_sleep(100);
    const int x = (REGISTER_BUTTON_RECT.left + REGISTER_BUTTON_RECT.right) / 2;
    const int y = (REGISTER_BUTTON_RECT.top + REGISTER_BUTTON_RECT.bottom) / 2;
    player.ClickAt(x, y);
    player.Wait(10);
    Report("registered", game);
    return 0;
}
