// The bodies the server answers with: the ranking text the game reads and
// the product page that shared messages link to.
#pragma once

#include <string>
#include <string_view>

#include "server/score_store.h"

// Ten lines "rank,name,score,character" joined by line feeds (no final one).
// Places without a score are the bare rank, so the answer always has ten
// lines and starts with "1" even when nothing is registered yet: the game
// takes the smaller line count of its two lists for both, and a short list
// must not cut the other one.
std::string FormatRankingAnswer(const RankingList& list);

std::string HtmlEscape(std::string_view text);

const char* CharacterName(int character);
const char* ModeName(int mode);

std::string RenderProductPage(const RankingList lists[kModeCount]);

// Headers that go with the product page.
extern const char kProductPageCsp[];
