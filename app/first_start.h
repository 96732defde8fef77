// Where a player cannot edit config.txt (the browser), the Name is asked for
// at the first start instead, under the same rules and messages as the file.
#pragma once

#include <functional>
#include <string>

#include "core/paths.h"

// The question put to the player.
extern const char kNameQuestion[];

// config.txt's text with its Name set to `name`: the first line that defines
// Name is replaced, or a definition is added at the end when there is none.
// `name` must already pass PlayerNameProblem (it is written as it stands).
std::string WithPlayerName(const std::string& configText, const std::string& name);

// The shipped settings of an unpacked game (the Windows zip): config.ja.txt
// and config.en.txt beside the program and no config.txt yet. The first
// start writes folder/config.txt from the one in the player's language (the
// Japanese one, or the other when it is missing), whole and atomically, as
// an installed game copies its default at the first start. Nothing happens
// when config.txt is there (the player's own, or a folder like game/ that
// ships one) or neither shipped file is. False when it could not be written.
bool WriteFirstConfig(const std::string& folder, bool japanese);

// Asks for the Name (ask(problem, &answer); problem is "" the first time,
// then the message the last answer was refused with) until one passes, and
// writes the player's config.txt: the shipped one with that Name. Does
// nothing when the player already has a config.txt, or in working-folder
// mode. False when the player gave no answer or the file could not be
// written.
bool ChooseNameAtFirstStart(const GamePaths& paths,
                            const std::function<bool(const std::string& problem, std::string* answer)>& ask);
