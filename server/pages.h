// The bodies the server answers with: the ranking text the game reads and
// the product page that shared messages link to, with the files that page
// shows (its picture of the game) and offers (the operator's downloads).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/score_store.h"
#include "server/service.h"

// Ten lines "rank,name,score,character" joined by line feeds (no final one).
// Places without a score are the bare rank, so the answer always has ten
// lines and starts with "1" even when nothing is registered yet: the game
// takes the smaller line count of its two lists for both, and a short list
// must not cut the other one.
std::string FormatRankingAnswer(const RankingList& list);

std::string HtmlEscape(std::string_view text);

const char* CharacterName(int character);
const char* ModeName(int mode);

// One file of the operator's downloads folder (korvamoss-server --downloads):
// the Linux package (.deb) or the Windows zip (.zip).
struct ProductDownload {
    std::string name;    // the file's own name, served under kDownloadsPath
    std::string label;   // what it is, for the page
    std::uint64_t bytes = 0;
    std::string sha256;  // lowercase hex, shown so a player can check the file
    std::string body;
};

// What the product page offers besides the lists. Fixed before the server
// starts, read-only while it runs.
struct ProductShelf {
    // The server has a web root: the game can be played at /product/qz41/play/.
    bool playable = false;
    std::vector<ProductDownload> downloads;
};

inline constexpr const char kDownloadsPath[] = "/product/qz41/downloads/";

// Reads every .deb and .zip directly in the folder (plain names, regular
// files), sorted by name. False with a reason when the folder cannot be read
// or holds neither: an operator who names a folder means to offer something.
bool LoadProductDownloads(const std::string& folder, std::vector<ProductDownload>& out, std::string& error);

// Before the server starts (once): what every product page shows from then on.
void SetProductShelf(ProductShelf shelf);

// The daily lists the page shows: today's and yesterday's (UTC), per mode.
struct DailyBoards {
    std::string days[2];
    ListAnswer lists[2][kModeCount];
};

// daily may be null: no daily lists.
std::string RenderProductPage(const RankingList lists[kModeCount], const ProductShelf& shelf,
                              const DailyBoards* daily = nullptr);
// With the shelf set at start (none: lists only).
std::string RenderProductPage(const RankingList lists[kModeCount], const DailyBoards* daily = nullptr);

// The page's own files: its picture of the game (content-named) and the
// downloads. Covers says whether a path is one of them; Serve answers a GET
// or HEAD of a covered path (404 for a name that is not there).
bool ProductFileCovers(std::string_view path);
HttpReply ServeProductFile(std::string_view path);
// Where the page's picture is served ("/product/qz41/korvamoss.HASH.png").
std::string ProductPicturePath();

// Headers that go with the product page.
extern const char kProductPageCsp[];
