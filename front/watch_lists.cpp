/*
 * Builds the addresses for the ranking server's lists with ids and for a kept replay, reads a
 * lists.cgi answer strictly, and checks a fetched replay body before it is played. CWatchFetch
 * carries one replay request through Idle, Fetching, Ready and Failed; its dropping flag lets an
 * unwanted answer arrive and be thrown away before another request may start. CRankingBoard keeps
 * one background fetch per list, started by Open and advanced by Poll each frame, with a stale
 * flag so that a reopened page waits for an earlier request's answer before sending its own. Pages
 * follow the RANKING_LISTS lists without ids, skipping Absent lists, and Draw, Click and ApplyKeys
 * all map a page to its list through ListOfPage.
 */
#include "front/watch_lists.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/score_record.h"
#include "core/assets.h"
#include "core/settings.h"
#include "core/globals.h"
#include "core/text.h"
#include "front/daily_record.h"
#include "net/percent.h"
#include "platform/background_fetch.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/translate.h"
#include "play/replay.h"

namespace {

// Room for the longest good answer of each request and a byte more, so an
// answer that fills it is known to be too long, not taken as whole.
constexpr int kListAnswerRoom = 4096;
// Any body longer than REPLAY_BODY_MAX, including one cut off at this room, fails the size check
// in WatchedBodyProblem.
constexpr int kWatchAnswerRoom = int(REPLAY_BODY_MAX) + 2;

// Indexed by IdListKind; the text is the value of the list= query parameter.
const char* const kListNames[LIST_KINDS] = {"daily", "verified"};

// Texts the page shows (looked up with Tr when drawn).
const char* const kNotReached = N_("サーバーに届きません");
const char* const kNoSuchReplay = N_("リプレイがありません");
const char* const kBadReplay = N_("リプレイが壊れています");
const char* const kNotListed = N_("リストと合いません");
const char* const kServerBusy = N_("サーバーがいそがしい");

// A whole unsigned decimal of at most nine digits (no sign, no spaces).
bool ReadCount(std::string_view text, int32_t& out) {
    if (text.empty() || text.size() > 9) return false;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

// Cuts the line at every tab into exactly `want` fields; false when it has
// more or fewer.
bool Fields(std::string_view line, std::string_view* fields, size_t want) {
    // The count == want test comes before the store, so the fields array is never written past
    // want; with want 2, "a\tb\tc" stores a and b and fails on the third field. An empty line
    // yields one empty field.
    size_t count = 0;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        if (count == want) return false;
        fields[count++] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return count == want;
}

// The length is in bytes; only control bytes are refused, so bytes from 0x80 up, as in UTF-8
// names, pass.
bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > LIST_NAME_MAX) return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// PLACE ID NAME SCORE CHARACTER.
bool ReadGame(const std::string_view* fields, ListedGame& out) {
    // The place must be at least 1; score and character may be any value of up to nine digits.
    int32_t place = 0, score = 0, character = 0;
    if (!ReadCount(fields[0], place) || place < 1) return false;
    if (!ValidReplayId(fields[1]) || !ValidName(fields[2])) return false;
    if (!ReadCount(fields[3], score) || !ReadCount(fields[4], character)) return false;
    out.place = place;
    out.id.assign(fields[1]);
    out.entry.name.assign(fields[2]);
    out.entry.score = score;
    out.entry.character = character;
    return true;
}

// Expects a "total\tN" line, then up to RANKING_ENTRIES lines with places 1, 2, ... in order, then
// an optional "you\t..." line that must be last. For example
// "total\t340\n1\tab\tA\t900\t0\nyou\t12\tcd\tB\t500\t1\n" gives total 340, count 1 and own place
// 12.
bool ParseLines(std::string_view text, ListAnswer& out) {
    // Because the last byte is a line feed, every find in the loop below succeeds, so end is never
    // npos.
    if (text.empty() || text.back() != '\n') return false;  // cut short
    size_t at = 0;
    int line = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string_view row = text.substr(at, end - at);
        at = end + 1;
        if (row.size() > LIST_LINE_MAX) return false;
        // Six slots, of which at most five are used.
        std::string_view fields[6];
        if (line++ == 0) {
            // The first line must be the total header, with exactly two fields.
            if (!Fields(row, fields, 2) || fields[0] != "total" || !ReadCount(fields[1], out.total)) return false;
            continue;
        }
        if (out.hasOwn) return false;  // nothing may follow the player's own line
        if (row.substr(0, 4) == "you\t") {
            if (!Fields(row.substr(4), fields, 5) || !ReadGame(fields, out.own)) return false;
            // An own place beyond the list's total is refused.
            if (out.own.place > out.total) return false;
            out.hasOwn = true;
            continue;
        }
        // A line past RANKING_ENTRIES refuses the whole answer instead of dropping the extra line.
        if (out.count == RANKING_ENTRIES || !Fields(row, fields, 5)) return false;
        ListedGame& game = out.entries[out.count];
        if (!ReadGame(fields, game) || game.place != out.count + 1) return false;
        ++out.count;
    }
    // The listed entries may not outnumber the total.
    return line > 0 && out.count <= out.total;
}

std::string Trimmed(const std::string& server) {
    std::string base = server;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

HttpOptions ServerOptions() {
    HttpOptions options;
    options.agent = globals.productCode.c_str();
    options.caFile = settings.rankingServerCaFile.c_str();
    return options;
}

// Status 0 means no answer came; every status other than 404 and 400, such as 500 or 503, is shown
// as a busy server.
const char* ProblemOfStatus(long status) {
    if (status == 0) return kNotReached;
    if (status == 404) return kNoSuchReplay;
    if (status == 400) return kBadReplay;
    return kServerBusy;
}

}  // namespace

// The restricted alphabet lets WatchAddress put the id into the query without percent-encoding.
bool ValidReplayId(std::string_view id) {
    if (id.empty() || id.size() > REPLAY_ID_MAX) return false;
    for (char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

// out is cleared before parsing and again on failure, so a half-read answer never stays in it.
bool ParseListAnswer(std::string_view text, ListAnswer& out) {
    out = ListAnswer{};
    if (ParseLines(text, out)) return true;
    out = ListAnswer{};
    return false;
}

// With two modes, list 2 has kind 1 and mode 0 and gives "?mode=0&list=verified". The date is
// added only for the daily kind and is not encoded; the name is percent-encoded.
std::string ListsAddress(const std::string& server, int list, const std::string& date, const std::string& name) {
    std::string url = Trimmed(server) + LISTS_PATH + "?mode=" + std::to_string(IdListMode(list)) +
                      "&list=" + kListNames[IdListKind(list)];
    if (IdListKind(list) == LIST_DAILY) url += "&date=" + date;
    if (!name.empty()) url += "&name=" + PercentEncode(name);
    return url;
}

std::string WatchAddress(const std::string& server, std::string_view id) {
    return Trimmed(server) + WATCH_PATH + "?id=" + std::string(id);
}

// Checks run from the body's shape to the replay to the list entry, so a body that is both broken
// and off-list reports kBadReplay.
const char* WatchedBodyProblem(const std::vector<unsigned char>& body, const ListedGame* listed) {
    if (body.size() <= SCORE_RECORD_SIZE || body.size() > REPLAY_BODY_MAX) return kBadReplay;
    Replay replay;
    if (DecodeReplay(body.data() + SCORE_RECORD_SIZE, body.size() - SCORE_RECORD_SIZE, replay) != ReplayError::None)
        return kBadReplay;
    // The record is what the server listed; the replay must be that game.
    const ScoreRecord record = UnpackScoreRecord(body.data());
    // The record's score, mode and character must match the decoded replay, and the replay must
    // have ended in a game over.
    if (record.score != replay.score || record.mode != replay.mode || record.character != replay.character ||
        replay.ending != REPLAY_GAME_OVER)
        return kBadReplay;
    // A game of older rules that may end otherwise under these cannot be
    // shown as it was played.
    if (ReplayMayEndChanged(replay)) return kBadReplay;
    if (listed != nullptr && (record.score != listed->entry.score || record.character != listed->entry.character ||
                              listed->entry.name != record.name))
        return kNotListed;
    return nullptr;
}

CWatchFetch::CWatchFetch() : fetch(std::make_unique<CBackgroundFetch>()) {}
CWatchFetch::~CWatchFetch() = default;

// On a bad id or a missing server this fails at once with a problem to show; when the fetch cannot
// start it returns false and leaves the state unchanged.
bool CWatchFetch::Start(const std::string& server, std::string_view id, const ListedGame* chosen) {
    // Polling first lets an answer that was being dropped arrive and clear dropping, so a new
    // request is not refused for no reason.
    Poll();  // an answer no longer wanted may have come meanwhile
    if (state == WatchState::Fetching || dropping) return false;
    if (!ValidReplayId(id) || server.empty()) {
        // No kept game has such an id (or there is no server to ask).
        problem = server.empty() ? kNotReached : kNoSuchReplay;
        state = WatchState::Failed;
        return false;
    }
    hasListed = chosen != nullptr;
    // The chosen entry is copied, so a later change to the list cannot alter the check this answer
    // is held to.
    if (hasListed) listed = *chosen;
    problem = nullptr;
    body.clear();
    if (!fetch->Start(WatchAddress(server, id), ServerOptions(), kWatchAnswerRoom)) return false;
    state = WatchState::Fetching;
    return true;
}

void CWatchFetch::Poll() {
    if (state != WatchState::Fetching && !dropping) return;
    long status = 0;
    std::string answer;
    if (!fetch->TakeAnswer(status, answer)) return;
    // The unwanted answer is taken and thrown away; Forget has already left the state Idle.
    if (dropping) {
        dropping = false;
        return;
    }
    if (status != 200) {
        problem = ProblemOfStatus(status);
        state = WatchState::Failed;
        return;
    }
    body.assign(answer.begin(), answer.end());
    // A body cut at the room is over the limit, and refused as such.
    problem = WatchedBodyProblem(body, hasListed ? &listed : nullptr);
    state = problem == nullptr ? WatchState::Ready : WatchState::Failed;
    // The body is cleared on failure, so Take only ever hands out checked bytes.
    if (problem != nullptr) body.clear();
}

bool CWatchFetch::Take(std::vector<unsigned char>& out) {
    if (state != WatchState::Ready) return false;
    // Swapping then clearing leaves body empty and discards whatever out held before.
    out.swap(body);
    body.clear();
    state = WatchState::Idle;
    return true;
}

void CWatchFetch::Forget() {
    // The state is Idle at once, but dropping makes the next Poll throw away the answer, and Start
    // refuses until it has come.
    if (state == WatchState::Fetching) dropping = true;
    state = WatchState::Idle;
    problem = nullptr;
    body.clear();
}

namespace {

const char* const kKindHeads[LIST_KINDS] = {N_("きょう"), N_("検証ずみ")};
const char* const kYou = N_("あなた");
const char* const kWatch = N_("見る");
const char* const kLoading = N_("受信中");
const char* const kListUnavailable = N_("リストが見られません");
const char* const kNobodyYet = N_("まだだれもいません");

constexpr uint32_t kChosenColour = 0xFFD65A;  // the gold of a lit button's rim
constexpr uint32_t kPlateColour = 0xE8B448;
constexpr uint32_t kPlateRim = 0x5A3A14;
constexpr uint32_t kInk = 0x1E1408;

// The rectangle's edges are inclusive, which is why the boxes drawn from one are given right + 1
// and bottom + 1.
bool Hit(int x, int y, const ButtonRect& r) { return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom; }

// An arrow plate where the page's picture has none (the pictures carry the
// arrows of the first two pages only).
void DrawArrowPlate(const ButtonRect& r, int direction) {
    DrawBox(r.left, r.top, r.right + 1, r.bottom + 1, kPlateColour, true);
    DrawBox(r.left, r.top, r.right + 1, r.bottom + 1, kPlateRim, false);
    DrawBox(r.left + 1, r.top + 1, r.right, r.bottom, kPlateRim, false);
    const int midY = (r.top + r.bottom) / 2;
    const int tail = direction > 0 ? r.left + 12 : r.right - 12;
    const int head = direction > 0 ? r.right - 12 : r.left + 12;
    DrawLine(tail, midY, head, midY, kInk, 4);
    DrawLine(head, midY, head - 9 * direction, midY - 8, kInk, 4);
    DrawLine(head, midY, head - 9 * direction, midY + 8, kInk, 4);
}

void DrawCentred(const char* text, int middle, int y) {
    DrawBitmapText(text, float(middle - BitmapTextWidth(text) / 2), float(y));
}

// A message over the middle of the list board.
void DrawBoardMessage(const char* text) {
    const int width = BitmapTextWidth(text);
    const int y = RankingLineY(4) + 12;
    SetBlend(BlendMode::Alpha, 200);
    DrawBox(320 - width / 2 - 12, y - 8, 320 + width / 2 + 12, y + 32, 0x101810, true);
    SetBlend(BlendMode::None, 0);
    DrawCentred(text, 320, y);
}

}  // namespace

CRankingBoard::CRankingBoard() {
    // Each list has its own fetch, so all of them can be requested at once.
    for (IdList& list : lists) list.fetch = std::make_unique<CBackgroundFetch>();
}

CRankingBoard::~CRankingBoard() = default;

void CRankingBoard::Open(const std::string& serverAddress, const std::string& name, int64_t nowSeconds) {
    server = serverAddress;
    playerName = name;
    date = UtcDate(nowSeconds);
    watch.Forget();
    for (int i = 0; i < ID_LISTS; ++i) {
        IdList& list = lists[i];
        list.answer = ListAnswer{};
        list.chosen = -1;
        // Without a server every list is Absent, so Pages counts none of them.
        list.state = server.empty() ? ListState::Absent : ListState::Fetching;
        // A request of an earlier opening still under way is left to finish
        // and its answer dropped; this opening's request follows it.
        list.stale = list.fetch->Busy();
        // A stale list is only marked here; Poll sends its request once the earlier answer has
        // come.
        if (list.state == ListState::Fetching && !list.stale) StartList(i);
    }
}

void CRankingBoard::StartList(int i) {
    IdList& list = lists[i];
    long status = 0;
    std::string dropped;
    // An answer that came while the list was Absent is never taken by Poll; taking it here clears
    // it before the new request starts.
    list.fetch->TakeAnswer(status, dropped);  // an untaken answer of an earlier opening
    if (!list.fetch->Start(ListsAddress(server, i, date, playerName), ServerOptions(), kListAnswerRoom))
        list.state = ListState::Failed;
}

void CRankingBoard::Poll() {
    watch.Poll();
    for (int i = 0; i < ID_LISTS; ++i) {
        IdList& list = lists[i];
        if (list.state != ListState::Fetching) continue;
        long status = 0;
        std::string answer;
        if (!list.fetch->TakeAnswer(status, answer)) continue;
        // The earlier opening's answer is thrown away and this opening's request is sent in its
        // place.
        if (list.stale) {
            list.stale = false;
            StartList(i);
            continue;
        }
        if (status == 0 || status == 404) {
            // Not reached, or a server without these lists: the page shows
            // only the lists it always had.
            list.state = ListState::Absent;
        } else if (status == 200 && answer.size() < size_t(kListAnswerRoom - 1) &&
                   ParseListAnswer(answer, list.answer)) {
            list.state = ListState::Ready;
        } else {
            list.state = ListState::Failed;
        }
    }
}

void CRankingBoard::Close() {
    watch.Forget();
    for (IdList& list : lists) {
        // An answer under way is dropped when it comes.
        list.stale = list.fetch->Busy();
        list.state = ListState::Absent;
    }
}

void CRankingBoard::ApplyKeys(int page) {
    const int list = ListOfPage(page);
    if (list < 0) return;
    if (NavStep(NAV_UP)) MoveChoice(list, -1);
    if (NavStep(NAV_DOWN)) MoveChoice(list, +1);
    // Press is a click on WATCH, as every key press on the title is a click.
    if (NavPressed(NAV_PRESS))
        ClickAt((WATCH_BUTTON_RECT.left + WATCH_BUTTON_RECT.right) / 2,
                (WATCH_BUTTON_RECT.top + WATCH_BUTTON_RECT.bottom) / 2, MOUSE_LEFT);
}

void CRankingBoard::DrawArrows(int page, int mode) const {
    // page counts from 0, so the last page is Pages() - 1.
    const bool last = page >= Pages() - 1;
    // The Standard picture has no back arrow, the Respect one no forward.
    if (mode == 0 && page > 0) DrawArrowPlate(BACK_ARROW_RECT, -1);
    if (mode == 1 && !last) DrawArrowPlate(FORWARD_ARROW_RECT, +1);
    if (HitRect(BACK_ARROW_RECT) && page > 0) DrawHighlight(BACK_ARROW_RECT);
    if (HitRect(FORWARD_ARROW_RECT) && !last) DrawHighlight(FORWARD_ARROW_RECT);
}

int CRankingBoard::Pages() const {
    int pages = RANKING_LISTS;
    // Fetching and Failed lists also count, so a page appears while its list loads and stays to
    // show a message if it fails.
    for (const IdList& list : lists) pages += list.state != ListState::Absent ? 1 : 0;
    return pages;
}

int CRankingBoard::ListOfPage(int page) const {
    int at = RANKING_LISTS;
    for (int i = 0; i < ID_LISTS; ++i) {
        if (lists[i].state == ListState::Absent) continue;
        // With list 0 Absent and list 1 present, page RANKING_LISTS maps to list 1.
        if (at++ == page) return i;
    }
    return -1;
}

void CRankingBoard::MoveChoice(int list, int step) {
    if (list < 0 || list >= ID_LISTS || lists[list].state != ListState::Ready) return;
    IdList& l = lists[list];
    if (l.answer.count == 0) return;
    // The first step chooses the last entry going up or the first going down, and leaves any watch
    // message in place.
    if (l.chosen < 0) {
        l.chosen = step < 0 ? l.answer.count - 1 : 0;
        return;
    }
    // The choice stops at either end of the list instead of wrapping around.
    l.chosen = std::clamp(l.chosen + step, 0, l.answer.count - 1);
    watch.Forget();  // a message about the last choice goes with it
}

void CRankingBoard::Click(int page, int x, int y) {
    const int list = ListOfPage(page);
    if (list < 0 || lists[list].state != ListState::Ready) return;
    IdList& l = lists[list];
    for (int k = 0; k < l.answer.count; ++k) {
        if (!Hit(x, y, ListLineRect(k))) continue;
        // Only choosing a different line drops the watch request or message; clicking the chosen
        // line again keeps it.
        if (l.chosen != k) watch.Forget();
        l.chosen = k;
        PlaySoundEffect(SE_CLICK);
        return;
    }
    // The click sound plays only when the watch request actually starts.
    if (Hit(x, y, WATCH_BUTTON_RECT) && WatchChosen(page)) PlaySoundEffect(SE_CLICK);
}

bool CRankingBoard::WatchChosen(int page) {
    const int list = ListOfPage(page);
    if (list < 0 || lists[list].state != ListState::Ready) return false;
    const IdList& l = lists[list];
    if (l.chosen < 0 || l.chosen >= l.answer.count) return false;
    // While a request is under way this marks it dropped, so the Start below returns false until
    // that answer has come.
    watch.Forget();
    const ListedGame& game = l.answer.entries[l.chosen];
    return watch.Start(server, game.id, &game);
}

void CRankingBoard::Draw(int page, const int rankingImages[RANKING_LISTS]) const {
    const int list = ListOfPage(page);
    if (list < 0) return;
    const IdList& l = lists[list];
    const int mode = IdListMode(list);
    DrawImage(0, 0, rankingImages[mode], true);
    DrawArrows(page, mode);

    // Which list, in the sheet's top left corner; today's with its day.
    DrawBitmapText(Tr(kKindHeads[IdListKind(list)]), LIST_KIND_X, LIST_CORNER_Y);
    // Only a ten-character date is shown; the text after its first five characters is drawn.
    if (IdListKind(list) == LIST_DAILY && date.size() == 10)
        DrawBitmapText(date.c_str() + 5, LIST_KIND_X, LIST_CORNER_Y + 28);  // MM-DD

    if (l.state == ListState::Fetching) {
        DrawBoardMessage(Tr(kLoading));
        return;
    }
    if (l.state != ListState::Ready) {
        DrawBoardMessage(Tr(kListUnavailable));
        return;
    }
    char line[RANKING_LINE_CAPACITY];
    // Rows past the entries given show only their place number, so all RANKING_ENTRIES rows are
    // drawn.
    for (int k = 0; k < RANKING_ENTRIES; ++k) {
        if (k < l.answer.count) {
            FormatRankingLine(line, sizeof line, l.answer.entries[k].place, l.answer.entries[k].entry);
        } else {
            std::snprintf(line, sizeof line, "%2d", k + 1);
        }
        DrawBitmapText(line, RANKING_LINE_X, RankingLineY(k));
    }
    if (l.answer.count == 0) DrawBoardMessage(Tr(kNobodyYet));
    if (l.chosen >= 0 && l.chosen < l.answer.count) {
        const ButtonRect r = ListLineRect(l.chosen);
        // Two one-pixel rings, the second inset by one, make a two-pixel outline.
        for (int ring = 0; ring < 2; ++ring)
            DrawBox(r.left + ring, r.top + ring, r.right + 1 - ring, r.bottom + 1 - ring, kChosenColour, false);
    }
    if (l.answer.hasOwn) {
        // The player's own place and score, top right: "YOU 12/340".
        char own[64];
        std::snprintf(own, sizeof own, "%s %d/%d", Tr(kYou), static_cast<int>(l.answer.own.place),
                      static_cast<int>(l.answer.total));
        DrawBitmapText(own, float(LIST_OWN_RIGHT - BitmapTextWidth(own)), LIST_CORNER_Y);
        // The score is zero-padded to six digits, so 4210 is drawn as 004210.
        std::snprintf(own, sizeof own, "%06d", static_cast<int>(l.answer.own.entry.score));
        DrawBitmapText(own, float(LIST_OWN_RIGHT - BitmapTextWidth(own)), LIST_CORNER_Y + 28);
    }

    // WATCH, lit while an entry is chosen.
    const bool canWatch = l.chosen >= 0;
    const ButtonRect& w = WATCH_BUTTON_RECT;
    DrawBox(w.left, w.top, w.right + 1, w.bottom + 1, canWatch ? kPlateColour : 0x8C7A5A, true);
    DrawBox(w.left, w.top, w.right + 1, w.bottom + 1, kPlateRim, false);
    DrawCentred(Tr(kWatch), (w.left + w.right) / 2 + 3, w.top + 1);
    if (canWatch && HitRect(w)) DrawHighlight(w);

    if (watch.State() == WatchState::Fetching) DrawBoardMessage(Tr(kLoading));
    if (watch.State() == WatchState::Failed && watch.Problem() != nullptr) DrawBoardMessage(Tr(watch.Problem()));
}

CRankingBoard& RankingBoard() {
    // A function-local static, built on the first call and kept for the rest of the run.
    static CRankingBoard board;
    return board;
}
