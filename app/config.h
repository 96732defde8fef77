// Reading config.txt at set-up: the player's name, the two volumes and the
// optional settings.
#pragma once

#include <optional>
#include <string>

#include "script/engine.h"
#include "script/xtal.h"

// Evaluates config.txt (ConfigFilePath(): the working folder's, or the
// player's own when installed), checks the player's name, applies the music
// and effect volumes, and fills the optional settings the file defines.
// False when the run must end (with -1): a bad name has been shown in a
// message box captioned "エラー"; a file that cannot be read, compiled or
// evaluated, with the engine's text and an empty caption.
bool ReadConfiguration();

// A ranking server given on the command line: it replaces config.txt's
// RankingServer (or the lack of one) when the file is read. nullopt: the
// file decides again.
void OverrideRankingServer(const std::optional<std::string>& address);

// Destroys the evaluated configuration script.
void ReleaseConfiguration();

// The message a player name is refused with, or nullptr when it is fine.
// Rules in this order: empty, longer than 8 bytes, any byte other than
// 0-9, a-z, A-Z.
const char* PlayerNameProblem(const std::string& name);

// The whole text of the box for a refused name: the refusal, then the rule
// and the full path of the file to edit, in the player's language.
std::string NameProblemText(const char* problem, const std::string& configPath);
