// The daily deal and what the verified games leave behind: daily.cgi deals
// each key one ticket a day and mode from the day's one deal, lists.cgi
// reads the lists (each name's best verified game, and each day's daily
// games) with their kept replays' ids, and watch.cgi hands out a kept
// replay as it was posted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/service.h"

class CScoreStore;
class CTicketDesk;

constexpr const char DAILY_PATH[] = "/product/qz41/daily.cgi";
constexpr const char LISTS_PATH[] = "/product/qz41/lists.cgi";
constexpr const char WATCH_PATH[] = "/product/qz41/watch.cgi";

// The UTC day of Unix time `seconds`, as YYYY-MM-DD.
std::string UtcDay(uint64_t seconds);
// Whether text is a real calendar day written YYYY-MM-DD.
bool ValidDay(std::string_view text);

// GET daily.cgi?mode=M&name=&key=&t=&sig= (the signed request of
// ticket.cgi). desk null: 404 "no daily".
HttpReply HandleDaily(std::string_view query, const CTicketDesk* desk, CScoreStore& store, uint64_t now);
// GET lists.cgi?mode=M&list=verified|daily[&date=YYYY-MM-DD][&name=NAME].
HttpReply HandleLists(std::string_view query, CScoreStore& store);
// GET watch.cgi?id=ID. served is set when a replay was handed out (200 or
// 304).
HttpReply HandleWatch(std::string_view query, const char* acceptEncoding, const char* ifNoneMatch,
                      CScoreStore& store, bool& served);
