// The daily deal: one deal a UTC day for each mode, the same for every
// player, one ranked attempt each. While the New Game page is open the game
// asks daily.cgi in the background (signed like a ticket request) for the
// chosen mode; the page offers DAILY only when the server deals one. The
// ticket that answer carries is not the one a game is dealt from: DAILY asks
// once more, in the background too, and deals from that, so it is the newest
// ticket the key has (front/ranked_ticket.h says why).
#pragma once

#include <cstdint>
#include <string>

#include "core/ticket.h"
#include "front/daily_record.h"
#include "net/player_key.h"

constexpr const char kDailyPath[] = "/product/qz41/daily.cgi";

// Unknown: not asked yet, or no answer; Offered: today's deal is there to
// play; Played: today's attempt is used; Absent: the server deals no daily
// games (404), or refused the request.
enum class DailyStatus { Unknown, Offered, Played, Absent };

// Sorts daily.cgi's answer: a ticket for this name and key, "played" (410),
// none (404, and any other refusal), or nothing worth keeping (no answer, a
// busy server: asked again later).
DailyStatus DailyStatusOf(long status, const std::string& body, const std::string& name, const PlayerKey& key,
                          Ticket* ticket);

std::string DailyRequestAddress(const std::string& rankingServer, int mode, const std::string& name,
                                const PlayerKey& key, uint64_t seconds);

// Every frame on the New Game page: asks for the chosen mode's deal when
// nothing is known of it today (after no answer, not again for a few seconds).
void AskForDaily();
// Every frame: takes in an answer that has come.
void PollDaily();
// What the page shows for mode: Offered and Played show the DAILY choice,
// the rest show nothing (also once the day has turned since the answer).
DailyStatus DailyChoice(int mode);
// At DAILY: the game is to be dealt from a fresh ticket for today's deal of
// mode, asked for in the background once no other ticket request is under
// way (so it is the newest the key has). Nothing else is asked meanwhile.
void WantDailyGame(int mode);
bool DailyGameWanted();
// Leaving the page: the wish is dropped (an answer under way is not used).
void CancelDailyGame();
// Every frame while wanted: true once the fresh ticket has come, which is
// then the game's ticket, its words in words; a refusal ("played" is
// remembered) or no answer ends the wish with false.
bool DailyGameReady(uint32_t words[4]);

// At START: the page's own request for the day's deal, when one is under
// way, is waited for (within its bounds) and taken in, so the free deal's
// ticket is known to be overtaken by it and refreshed.
void SettleDailyRequest();

// The game in play, or just ended, is a daily game (dealt by TakeDailyTicket
// and not replaced since by a free deal).
struct DailyGame {
    bool daily = false;
    std::string date;  // its UTC day
    int mode = 0;
};
const DailyGame& CurrentDailyGame();
// A free deal: the game in play is not a daily one.
void NotDailyGame();
// The daily game has ended on the game-over screen: today's attempt is used.
void DailyGameEnded();

// Tests: waits for a request under way and forgets everything.
void ResetDaily();
