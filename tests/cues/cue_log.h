#pragma once

#include <string>
#include <vector>

// What the rules asked to be heard since the log was last emptied, one line
// a sound: "effect N", "music N" or "stop music".
extern std::vector<std::string> heardSounds;
