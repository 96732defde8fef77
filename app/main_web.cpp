// The browser's main(): the ranking server is the one that served the page,
// a player who cannot edit config.txt is asked for the Name on the page, and
// QUIT leads back to the product page instead of leaving a dead canvas. Opened
// as PLAY_FOLDER/?watch=ID, it plays that kept game once the title is up.
#include "app/first_start.h"
#include "app/game.h"
#include "app/recording.h"
#include "core/settings.h"
#include "platform/page.h"
#include "platform/translate.h"

int main(int argc, char** argv) {
    settings.rankingServer = PageOrigin();
    // The Name is asked in the browser's language, before the game starts.
    StartTranslations();
    const bool named = ChooseNameAtFirstStart(ResolveGamePaths(ReadPathEnvironment()),
                                              [](const std::string& problem, std::string* answer) {
                                                  return AskOnPage(Tr(kNameQuestion), problem, answer);
                                              });
    if (!named) return -1;
    const std::string watch = PageWatchParameter();
    if (!watch.empty()) WatchAtStart(watch);
    const int status = RunGame(argc, argv);
    if (status == 0) LeavePage();
    return status;
}
