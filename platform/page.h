// The web page around the game, in the browser build only: things a desktop
// game gets from its system (a settings file to edit, its own address) come
// from the page instead.
#pragma once

#include <string>

// "scheme://host[:port]" of the page: the ranking server that serves the
// game is the one it registers with.
std::string PageOrigin();

// Asks the player for one line of text in a form drawn over the canvas and
// waits for the answer. `problem`, when not empty, is shown above the field
// (why the last answer was refused). False when the page has no form.
bool AskOnPage(const std::string& question, const std::string& problem, std::string* answer);

// The value of watch= in the page's address (PLAY_FOLDER/?watch=ID, the
// product page's link to a kept game), "" when there is none.
std::string PageWatchParameter();

// The game has ended (QUIT): the page goes back to where the player came
// from, the product page, once the player's files are kept.
void LeavePage();
