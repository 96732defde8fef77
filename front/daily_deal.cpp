#include "front/daily_deal.h"

#include <cstring>

#include "core/globals.h"
#include "core/settings.h"
#include "play/game_state.h"
#include "front/ranked_ticket.h"
#include "platform/background_fetch.h"
#include "platform/seams.h"

namespace {

// After no answer, not again for 5 s; an answer holds for the day it was
// given.
constexpr int64_t kRetryFrames = 5 * 60;

struct ModeSlot {
    DailyStatus status = DailyStatus::Unknown;
    std::string date;       // the UTC day the answer was for
    std::string name;       // the name it was asked for
    int64_t retryAfterFrame = 0;
};

ModeSlot slots[kDailyModes];
CBackgroundFetch fetch;
int askedMode = -1;
std::string askedDate;
std::string askedName;
DailyGame game;
// DAILY was pressed for this mode (-1: not); its request has gone out.
int wantedMode = -1;
bool wantedAsked = false;

int64_t Now() { return CalendarTimeSeconds(); }
int ModeIndex(int mode) { return mode == 1 ? 1 : 0; }

HttpOptions Options() {
    HttpOptions options;
    options.agent = globals.productCode.c_str();
    options.caFile = settings.rankingServerCaFile.c_str();
    return options;
}

void TakeIn(int mode, const std::string& date, const std::string& name, long status, const std::string& body) {
    ModeSlot& slot = slots[ModeIndex(mode)];
    Ticket ticket;
    const DailyStatus said = DailyStatusOf(status, body, name, CurrentPlayerKey(), &ticket);
    if (said == DailyStatus::Offered) NoteTicketDealt(ticket);
    if (said == DailyStatus::Unknown) {
        slot.retryAfterFrame = globals.frameCount + kRetryFrames;
        return;
    }
    slot.status = said;
    slot.date = date;
    slot.name = name;
}

}  // namespace

DailyStatus DailyStatusOf(long status, const std::string& answer, const std::string& name, const PlayerKey& key,
                          Ticket* ticket) {
    std::string body = answer;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
    if (status == 200) {
        Ticket t;
        // Only a ticket for this name and key is a deal; anything else from
        // a 200 says the server is not one that deals them.
        if (!ParseTicketText(body, t) || name != t.name || std::memcmp(t.key, key.publicKey, kPlayerKeyBytes) != 0)
            return DailyStatus::Absent;
        if (ticket != nullptr) *ticket = t;
        return DailyStatus::Offered;
    }
    if (status == 410) return DailyStatus::Played;
    if (status == 0 || status == 408 || status == 429 || status >= 500) return DailyStatus::Unknown;
    return DailyStatus::Absent;
}

std::string DailyRequestAddress(const std::string& rankingServer, int mode, const std::string& name,
                                const PlayerKey& key, uint64_t seconds) {
    // The same signed request as a ticket's, with the mode in front.
    const std::string ticketAddress = TicketRequestAddress(rankingServer, name, key, seconds);
    const size_t query = ticketAddress.find('?');
    return rankingServer + kDailyPath + "?mode=" + std::to_string(ModeIndex(mode)) + "&" +
           ticketAddress.substr(query + 1);
}

void AskForDaily() {
    if (settings.rankingServer.empty() || globals.playerName.empty() || !CurrentPlayerKey().ready) return;
    if (fetch.Busy() || wantedMode >= 0 || TicketRequestUnderWay()) return;
    const int mode = ModeIndex(globals.game->mode);
    ModeSlot& slot = slots[mode];
    const std::string today = UtcDate(Now());
    // Once a day and mode: every answer deals a ticket, which overtakes the
    // free deal's in hand (DAILY asks again anyway, and learns "played" then).
    const bool known = slot.status != DailyStatus::Unknown && slot.date == today && slot.name == globals.playerName;
    if (known || globals.frameCount < slot.retryAfterFrame) return;
    askedMode = mode;
    askedDate = today;
    askedName = globals.playerName;
    if (fetch.Start(DailyRequestAddress(settings.rankingServer, mode, globals.playerName, CurrentPlayerKey(),
                                        uint64_t(Now())),
                    Options())) {
        SetDailyRequestUnderWay(true);
    }
}

void PollDaily() {
    long status = 0;
    std::string body;
    // The answer DAILY waits for is its own to take.
    if (wantedAsked || !fetch.TakeAnswer(status, body)) return;
    SetDailyRequestUnderWay(false);
    if (askedMode >= 0) TakeIn(askedMode, askedDate, askedName, status, body);
}

DailyStatus DailyChoice(int mode) {
    const ModeSlot& slot = slots[ModeIndex(mode)];
    const std::string today = UtcDate(Now());
    if (settings.rankingServer.empty() || slot.date != today || slot.name != globals.playerName)
        return DailyStatus::Unknown;
    if (slot.status == DailyStatus::Offered && PlayedOn(LocalDailyRecord(), today, mode)) return DailyStatus::Played;
    return slot.status;
}

void WantDailyGame(int mode) {
    if (DailyChoice(mode) != DailyStatus::Offered || wantedMode >= 0) return;
    wantedMode = ModeIndex(mode);
    wantedAsked = false;
}

bool DailyGameWanted() { return wantedMode >= 0; }

void CancelDailyGame() {
    wantedMode = -1;
    wantedAsked = false;
}

bool DailyGameReady(uint32_t words[4]) {
    if (wantedMode < 0) return false;
    const std::string today = UtcDate(Now());
    if (!wantedAsked) {
        // Whatever is under way is dealt before this one, so this one is
        // the newest; the page's own asking for the mode lands first.
        if (TicketRequestUnderWay() || fetch.Busy()) return false;
        PollDaily();
        if (!fetch.Start(DailyRequestAddress(settings.rankingServer, wantedMode, globals.playerName,
                                             CurrentPlayerKey(), uint64_t(Now())),
                         Options())) {
            CancelDailyGame();
            return false;
        }
        SetDailyRequestUnderWay(true);
        askedMode = wantedMode;
        askedDate = today;
        askedName = globals.playerName;
        wantedAsked = true;
        return false;
    }
    long status = 0;
    std::string body;
    if (!fetch.TakeAnswer(status, body)) return false;
    SetDailyRequestUnderWay(false);
    const int mode = wantedMode;
    CancelDailyGame();
    Ticket ticket;
    const DailyStatus said = DailyStatusOf(status, body, askedName, CurrentPlayerKey(), &ticket);
    if (said != DailyStatus::Offered || askedName != globals.playerName) {
        TakeIn(mode, askedDate, askedName, status, body);
        return false;
    }
    NoteTicketDealt(ticket);
    uint8_t bytes[kTicketBytes];
    PackTicket(ticket, bytes);
    UseTicketForGame(bytes);
    std::memcpy(words, ticket.words, sizeof ticket.words);
    game.daily = true;
    game.date = askedDate;
    game.mode = mode;
    return true;
}

void SettleDailyRequest() {
    if (wantedAsked || !fetch.Busy()) return;
    fetch.Wait();
    PollDaily();
}

const DailyGame& CurrentDailyGame() { return game; }

void NotDailyGame() { game = DailyGame{}; }

void DailyGameEnded() {
    if (!game.daily) return;
    NoteDailyGameFinished(game.date, game.mode);
}

void ResetDaily() {
    fetch.Wait();
    long status;
    std::string body;
    fetch.TakeAnswer(status, body);
    SetDailyRequestUnderWay(false);
    for (ModeSlot& slot : slots) slot = ModeSlot{};
    askedMode = -1;
    CancelDailyGame();
    game = DailyGame{};
}
