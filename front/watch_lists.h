// The ranking server's lists with ids (today's daily games and each name's
// best verified game), how their answer is read, and the fetch of one kept
// replay to watch. Nothing here waits: every request runs in the background
// and the page looks each frame whether its answer has come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "front/title.h"

constexpr int LIST_KINDS = 2;  // today's daily games, the verified games
enum ListKind : int { LIST_DAILY = 0, LIST_VERIFIED = 1 };
// One list per kind and mode, in the page's order: daily Standard, daily
// Respect, verified Standard, verified Respect.
constexpr int ID_LISTS = LIST_KINDS * RANKING_LISTS;
constexpr int IdListKind(int list) { return list / RANKING_LISTS; }
constexpr int IdListMode(int list) { return list % RANKING_LISTS; }

// Under the ranking server's address, as ranking.cgi.
constexpr const char LISTS_PATH[] = "/product/qz41/lists.cgi";
constexpr const char WATCH_PATH[] = "/product/qz41/watch.cgi";

constexpr size_t REPLAY_ID_MAX = 32;
// No line of a good answer comes near this; a longer one is refused whole.
constexpr size_t LIST_LINE_MAX = 160;
constexpr size_t LIST_NAME_MAX = 64;  // bytes

struct ListedGame {
    int32_t place = 0;
    std::string id;
    RankingEntry entry;  // name, score, character as the other lists hold them
};

struct ListAnswer {
    int32_t total = 0;  // entries in the whole list
    int count = 0;      // entries given, best first
    ListedGame entries[RANKING_ENTRIES];
    bool hasOwn = false;  // the player's own place, when the name is listed
    ListedGame own;
};

// 1 to 32 characters of A-Z, a-z, 0-9, "_" and "-".
bool ValidReplayId(std::string_view id);
// Reads a lists.cgi answer strictly: every line ends with a line feed, the
// counts add up, the places run 1, 2, ... and every field is whole. False (out
// cleared) for anything else: a cut or garbled answer shows nothing rather
// than something wrong.
bool ParseListAnswer(std::string_view text, ListAnswer& out);

// lists.cgi under the server's base for one list; the name, when not empty,
// asks for the player's own place too.
std::string ListsAddress(const std::string& server, int list, const std::string& date, const std::string& name);
// watch.cgi for one kept replay (the id must be valid).
std::string WatchAddress(const std::string& server, std::string_view id);

// Why a watch.cgi answer cannot be watched, as a text to look up with Tr, or
// nullptr when it can: the 18-byte score record followed by a replay the
// replay reader accepts, the record agreeing with the replay and, when the
// game was chosen from a list (listed not null), with what the list said.
const char* WatchedBodyProblem(const std::vector<unsigned char>& body, const ListedGame* listed);

// Where the answer of a watch request stands.
enum class WatchState { Idle, Fetching, Ready, Failed };

class CBackgroundFetch;

// One kept replay on its way: started with its id (and the list entry it
// was chosen from, if any), polled each frame, then taken whole.
class CWatchFetch {
public:
    CWatchFetch();
    ~CWatchFetch();
    // False when a request is already under way, or Failed at once for an
    // id outside the alphabet or without a server.
    bool Start(const std::string& server, std::string_view id, const ListedGame* listed);
    void Poll();
    WatchState State() const { return state; }
    // Why the last request failed (a text to look up with Tr).
    const char* Problem() const { return problem; }
    // The checked body, once, when Ready; the fetch is Idle again after.
    bool Take(std::vector<unsigned char>& body);
    // Forgets a failure, or an answer that is no longer wanted.
    void Forget();

private:
    std::unique_ptr<CBackgroundFetch> fetch;
    WatchState state = WatchState::Idle;
    bool dropping = false;  // the answer under way is no longer wanted
    bool hasListed = false;
    ListedGame listed;
    const char* problem = nullptr;
    std::vector<unsigned char> body;
};

// What the Ranking page shows of a list with ids.
enum class ListState {
    Absent,    // not asked for, or the server has no such list (404, or not reached)
    Fetching,  // asked for, no answer yet
    Ready,
    Failed,    // answered, but not with a list (503, a garbled answer)
};

// Where a watched game goes back to when it ends or Escape is pressed.
enum class WatchReturn { ToList, ToTitle };

// The Ranking page's lists with ids: fetched in the background when the page
// opens, an entry chosen on them (mouse, keys, pad), and WATCH.
class CRankingBoard {
public:
    CRankingBoard();
    ~CRankingBoard();
    // The page opened: forgets the last lists and asks for all of them (none
    // without a ranking server).
    void Open(const std::string& server, const std::string& playerName, int64_t nowSeconds);
    // Takes answers that have come; once a frame on the page.
    void Poll();
    // The page was left (or the server not reached): no list with ids is
    // shown, and answers still under way are dropped when they come.
    void Close();
    // Up and Down choose an entry, Press is a click on WATCH (before Update).
    void ApplyKeys(int page);

    // Pages of the Ranking page: the two lists without ids, then each list
    // with ids that is (or may yet be) there.
    int Pages() const;
    // The list with ids on a page, -1 for the first two pages (or none).
    int ListOfPage(int page) const;
    ListState StateOf(int list) const { return lists[list].state; }
    const ListAnswer& AnswerOf(int list) const { return lists[list].answer; }
    const std::string& DateAsked() const { return date; }

    // The chosen entry of a list (-1: none).
    int Chosen(int list) const { return lists[list].chosen; }
    // Up and down through a list's entries, the first Down choosing the
    // first entry; stays within the entries there are.
    void MoveChoice(int list, int step);
    // A left click at (x, y) on a page: a line chooses its entry, WATCH
    // asks for the chosen one.
    void Click(int page, int x, int y);
    // Asks for the chosen entry's replay (false when none is chosen or a
    // request is under way).
    bool WatchChosen(int page);
    CWatchFetch& Watch() { return watch; }
    const CWatchFetch& Watch() const { return watch; }

    void Draw(int page, const int rankingImages[RANKING_LISTS]) const;
    // The arrows of any page of the Ranking page that its picture lacks,
    // and their highlight.
    void DrawArrows(int page, int mode) const;

private:
    struct IdList {
        ListState state = ListState::Absent;
        ListAnswer answer;
        int chosen = -1;
        std::unique_ptr<CBackgroundFetch> fetch;
        bool stale = false;  // the answer under way is an earlier opening's
    };
    void StartList(int list);
    IdList lists[ID_LISTS];
    std::string date;
    std::string server;
    std::string playerName;
    CWatchFetch watch;
};

// The page's one board (the title owns the page; the board outlives it).
CRankingBoard& RankingBoard();

// WATCH on the Ranking page, between the page dots and the forward arrow.
constexpr ButtonRect WATCH_BUTTON_RECT = {374, 380, 482, 406};
// Line k of a list with ids, as a click finds it.
constexpr ButtonRect ListLineRect(int k) { return {76, RankingLineY(k), 563, RankingLineY(k) + 23}; }
// The kind of list and the player's own place, in the sheet's top corners.
constexpr int LIST_KIND_X = 58;
constexpr int LIST_CORNER_Y = 30;
constexpr int LIST_OWN_RIGHT = 582;
