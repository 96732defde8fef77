// Keys and pad on the title: the menu entry, the Start page's options and the
// paged pictures' arrows are reached by aiming the input record's clicks, so
// the title's own rules (and sounds) stay those of the mouse.
#include "core/globals.h"
#include "front/daily_deal.h"
#include "play/game_state.h"
#include "front/title.h"
#include "front/watch_lists.h"
#include "platform/input.h"

namespace {

int MidX(const ButtonRect& r) { return (r.left + r.right) / 2; }
int MidY(const ButtonRect& r) { return (r.top + r.bottom) / 2; }

void AimAt(const ButtonRect& r) {
    input.mouseX = MidX(r);
    input.mouseY = MidY(r);
}

// Off every button, so no highlight follows a pointer the player is not using.
void AimAway() {
    input.mouseX = -1;
    input.mouseY = -1;
}

void ClickOn(const ButtonRect& r, int button) { ClickAt(MidX(r), MidY(r), button); }

ButtonRect StartChoiceRect(int choice) {
    switch (choice) {
    case START_CHOICE_IVO: return CharacterOptionRect(0);
    case START_CHOICE_PELLAR: return CharacterOptionRect(1);
    case START_CHOICE_STANDARD: return ModeOptionRect(0);
    case START_CHOICE_RESPECT: return ModeOptionRect(1);
    case START_CHOICE_DAILY: return DAILY_BUTTON_RECT;
    default: return START_BUTTON_RECT;
    }
}

bool DailyOnOffer() { return DailyChoice(globals.game->mode) == DailyStatus::Offered; }

// The Start page's stops as rows: the two characters, the two modes, the
// start button (with DAILY on its left while the day's deal is on offer).
// Up and down keep the side; coming up from the last row lands on the mode
// that is chosen, and coming down on START.
int MoveStartChoice(int choice) {
    if (choice == START_CHOICE_DAILY && !DailyOnOffer()) choice = START_CHOICE_START;
    if (choice >= START_CHOICE_START) {
        if (NavStep(NAV_UP)) return START_CHOICE_STANDARD + (globals.game->mode == 1 ? 1 : 0);
        if (DailyOnOffer() && (NavStep(NAV_LEFT) || NavStep(NAV_RIGHT)))
            return choice == START_CHOICE_START ? START_CHOICE_DAILY : START_CHOICE_START;
        return choice;
    }
    const int row = choice / 2;
    const int side = choice % 2;
    if (NavStep(NAV_UP)) {
        if (row == 1) return START_CHOICE_IVO + side;
    }
    if (NavStep(NAV_DOWN)) {
        if (row == 0) return START_CHOICE_STANDARD + side;
        if (row == 1) return START_CHOICE_START;
    }
    if (NavStep(NAV_LEFT) || NavStep(NAV_RIGHT)) return row * 2 + (1 - side);
    return choice;
}

}  // namespace

void CTitle::ApplyKeys() {
    const bool press = NavPressed(NAV_PRESS);
    const bool back = NavPressed(NAV_BACK) || NavPressed(NAV_ESCAPE);

    if (timer < TITLE_INTRO_FRAMES) {
        // As a click does, a press only cuts the fade short.
        if (press) ClickAt(-1, -1, MOUSE_LEFT);
        return;
    }

    switch (page) {
    case TITLE_MENU:
        if (NavStep(NAV_UP)) menuChoice = (menuChoice + MENU_ENTRIES - 1) % MENU_ENTRIES;
        if (NavStep(NAV_DOWN)) menuChoice = (menuChoice + 1) % MENU_ENTRIES;
        if (menuChoice < 0 || menuChoice >= MENU_ENTRIES) menuChoice = 0;
        if (!input.keyCursor) break;
        AimAt(MenuEntryRect(menuChoice));
        if (press) ClickOn(MenuEntryRect(menuChoice), MOUSE_LEFT);
        break;

    case TITLE_START:
        startChoice = MoveStartChoice(startChoice);
        if (startChoice < 0 || startChoice >= START_CHOICES) startChoice = START_CHOICE_START;
        if (input.keyCursor) {
            AimAt(StartChoiceRect(startChoice));
            if (press) ClickOn(StartChoiceRect(startChoice), MOUSE_LEFT);
        }
        // Back works whichever device was used last: a player who opened the
        // page with the mouse still expects Escape to leave it.
        if (back) ClickAt(input.mouseX, input.mouseY, MOUSE_RIGHT);
        break;

    case TITLE_STORY:
    case TITLE_RULES:
    case TITLE_RANKING:
        if (input.keyCursor) {
            AimAway();
            if (page != TITLE_STORY) {
                if (NavStep(NAV_LEFT)) ClickOn(BACK_ARROW_RECT, MOUSE_LEFT);
                else if (NavStep(NAV_RIGHT)) ClickOn(FORWARD_ARROW_RECT, MOUSE_LEFT);
            }
            if (page == TITLE_RANKING) RankingBoard().ApplyKeys(subPage);
        }
        if (back) ClickAt(input.mouseX, input.mouseY, MOUSE_RIGHT);
        break;

    default:
        break;
    }
}
