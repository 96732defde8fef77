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

// The message a player name from the settings file is refused with, or
// nullptr when it is fine. Rules in this order: empty, longer than 8
// characters (UTF-8; a byte that is no character counts as one), any
// character other than 0-9, a-z, A-Z.
const char* PlayerNameProblem(const std::string& name);

// Where a name came from decides how its refusal is worded.
enum class NameSource { SettingsFile, PageQuestion };

// What is wrong with a refused name, in the player's language and in the
// words of its source: "" when the name is fine. For the settings file, the
// refusal, how many characters it has when there are too many, which ones
// cannot be used, the rule and the full path of the file to edit (one item a
// line); for the page's question, the same in a line of its own words.
std::string NameProblemText(const std::string& name, NameSource source, const std::string& configPath = "");
