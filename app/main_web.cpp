// The browser's main(): the ranking server is the one that served the page,
// and a player who cannot edit config.txt is asked for the Name on the page.
#include "app/first_start.h"
#include "app/game.h"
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
    return RunGame(argc, argv);
}
