// Sharing a score: the Twitter share page's address with the score's text,
// opened in the browser and copied to the clipboard. Nothing here knows the
// game-over screen that offers it.
#pragma once

#include <cstdint>
#include <string>

// What became of the last share of this game.
enum class ShareResult : int { None, Opened, OpenedNoClipboard, NoBrowser, NoBrowserOrClipboard };

// The Twitter share-page address for a score, its status text in
// percent-encoded UTF-8. rankingServer gives the product page's host; the
// text carries no link when ShareableServer says nobody else could open it.
std::string ShareAddress(int mode, int character, int32_t score, const std::string& rankingServer);
// After a daily game: the day, the mode, the score and, once the game is
// verified, its place ("#3 of 211") and a link to watch it (watchAddress;
// left out, as the product page is, for a server only this computer or
// its network can reach). place <= 0: not known.
std::string DailyShareAddress(const std::string& date, int mode, int32_t score, int place, int total,
                              const std::string& watchAddress, const std::string& rankingServer);
// Host (and port) of a base address, without scheme, user:password@ or path.
std::string HostOfAddress(const std::string& address);
// Whether a ranking server's product page is worth a link in a public post:
// false for no server, and for one on this computer or a private network
// (loopback, private, link-local and shared IPv4 and IPv6 ranges, localhost,
// single-label and local-only names), which the post's readers cannot reach.
bool ShareableServer(const std::string& rankingServer);

// Puts text on the system clipboard; false when it could not.
bool CopyTextToClipboard(const char* text);
// Opens url in the browser and copies it: what became of the two.
ShareResult OpenShareAddress(const std::string& url);
