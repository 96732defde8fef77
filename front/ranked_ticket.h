// The ticket for the next ranked game. While the New Game page is open the
// game asks the ranking server for one in the background (signed with the
// player's key); if it is in hand when START is pressed the game is dealt
// from its words and its replay carries it, otherwise the game is dealt from
// the clock as always and stays unranked. Offline play never asks.
#pragma once

#include <cstdint>
#include <string>

#include "core/ticket.h"

// Called every frame the New Game page is open: starts a request when there
// is a ranking server, a name and a key, no ticket in hand for this name and
// none under way (after a failure, not again for a few seconds).
void AskForTicket();
// Called every frame: takes in an answer that has come.
void PollTicket();
bool TicketInHand();
// At START: the ticket in hand, if any, is used up for this game. True with
// the words and the ticket's bytes when the game is ranked.
bool TakeTicket(uint32_t words[4], uint8_t bytes[kTicketBytes]);
// The ticket of the game being played or just ended (null: unranked).
const uint8_t* CurrentGameTicket();
// When that ticket came, by this computer's clock (Unix seconds).
uint64_t CurrentGameTicketReceived();
// Forget everything (tests; a new game run).
void ResetTickets();

// The server voids a game when another ticket for the key is dealt at or
// after its own ticket's issue (to the second) before the game is settled;
// so the ticket a game is dealt from must be the newest this key was dealt.
// Every ticket that comes (the daily deal's too) is noted here; a ticket in
// hand that another has caught up with is refreshed before it deals.
void NoteTicketDealt(const Ticket& ticket);
bool TicketOvertaken(const Ticket& ticket);
// A ticket request is under way (its ticket, when it comes, is the newest).
bool TicketRequestUnderWay();
// The daily deal's own request is under way: no ticket is asked meanwhile,
// so the two never cross.
void SetDailyRequestUnderWay(bool underWay);
// A game dealt from another ticket (the daily deal): it is the game's
// ticket from now on, as if taken by TakeTicket.
void UseTicketForGame(const uint8_t bytes[kTicketBytes]);

// What the New Game page says about the next game.
constexpr const char* kRankedLine = "RANKED";
constexpr const char* kUnrankedLine = "UNRANKED";
// And, under it, why a game will be unranked when the player can do
// something about it (the page's bitmap font has room for 18 letters).
constexpr const char* kNoServerLine = "NO SERVER SET";
constexpr const char* kBannedLine = "NAME BANNED";
constexpr const char* kNameTakenLine = "NAME NOT YOURS";
constexpr const char* kClockLine = "CHECK YOUR CLOCK";

// Why ticket.cgi refused, when the player can act on it: the name is
// banned, bound to another key, or the computer's clock is too far off.
// None for anything else (no answer, a busy server).
enum class TicketRefusal { None, Banned, NameTaken, Clock };
TicketRefusal TicketRefusalOf(long status, const std::string& body);

struct RankedLines {
    const char* first;   // RANKED or UNRANKED
    const char* second;  // the reason, or null
};
// The Start page's two lines about the next game.
RankedLines RankedTicketLines();
