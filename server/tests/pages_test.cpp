/*
 * Tests the product page from several sides: the plain-text ranking answer, HTML escaping, the
 * rendered page, the scan of the downloads folder, and a real server process. The page tests build
 * `RankingList` values with `List` and call `RenderProductPage` directly, then look for exact
 * markup fragments and check the order in which they appear. The download tests write files into a
 * `TempDir` and compare what `LoadProductDownloads` reports against a SHA-256 computed here with
 * libsodium. The server test starts `CServerProcess` once per flag set on one database, then
 * checks the page, the picture, the downloads and the refusals it answers.
 */
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "server/pages.h"
#include "server/tests/http_client.h"
#include "server/tests/server_process.h"
#include "server/tests/temp_dir.h"

namespace {

// Rows are stored at indices 0, 1, … in the order given, and `count` ends as the number of rows;
// callers keep that number within the size of `rows`.
RankingList List(std::initializer_list<RankingRow> rows) {
    RankingList list;
    for (const RankingRow& row : rows) list.rows[size_t(list.count++)] = row;
    return list;
}

// Every answer has ten lines, each starting with its place, and there is no trailing newline. A
// filled place adds ",name,score,character"; an empty place is the bare number, so an empty list
// gives just "1" to "10".
TEST(RankingAnswer, AlwaysTenLinesStartingWithOne) {
    struct Case {
        RankingList list;
        std::string expected;
    };
    RankingList full;
    for (int i = 0; i < kRankingPlaces; ++i) {
        // Place i gets name "n"+i, score 1000-i and character i%2. So the tenth line is
        // "10,n9,991,1".
        full.rows[size_t(i)] = {std::string("n") + std::to_string(i), 1000 - i, i % 2};
    }
    full.count = kRankingPlaces;
    const Case cases[] = {
        {List({}), "1\n2\n3\n4\n5\n6\n7\n8\n9\n10"},
        {List({{"ab12", 12340, 0}, {"cd34", 9870, 1}}), "1,ab12,12340,0\n2,cd34,9870,1\n3\n4\n5\n6\n7\n8\n9\n10"},
        {full,
         "1,n0,1000,0\n2,n1,999,1\n3,n2,998,0\n4,n3,997,1\n5,n4,996,0\n"
         "6,n5,995,1\n7,n6,994,0\n8,n7,993,1\n9,n8,992,0\n10,n9,991,1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatRankingAnswer(c.list), c.expected);
    }
}

TEST(HtmlEscape, EscapesMarkupCharacters) {
    EXPECT_EQ(HtmlEscape("abc123"), "abc123");
    // Both quote kinds are escaped, and the single quote becomes a numeric entity.
    EXPECT_EQ(HtmlEscape("<script>alert('x')</script>"), "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;");
    EXPECT_EQ(HtmlEscape("a&b\"c"), "a&amp;b&quot;c");
    // Escaping is not idempotent: an existing entity gets its '&' escaped again, so a value must
    // be escaped exactly once.
    EXPECT_EQ(HtmlEscape("&amp;"), "&amp;amp;");
    EXPECT_EQ(HtmlEscape(""), "");
}

TEST(ProductPage, ShowsBothListsWithEscapedNames) {
    // The array is indexed by mode: index 0 renders under "Standard mode" and index 1 under
    // "Respect mode". Scores are zero-padded to six digits, and character 1 shows as Pellar, 0 as
    // Ivo, and any other value as "?".
    RankingList lists[kModeCount] = {
        List({{"<img src=x>", 1234, 1}, {"ab", 56, 0}}),
        List({{"zz&\"", 7, 7}}),
    };
    std::string html = RenderProductPage(lists, ProductShelf{});
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    // No raw "<img" may survive anywhere on the page, which proves the name's markup was escaped
    // rather than emitted.
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_NE(html.find("<td>1</td><td>&lt;img src=x&gt;</td><td>001234</td><td>Pellar</td>"),
              std::string::npos);
    EXPECT_NE(html.find("<td>2</td><td>ab</td><td>000056</td><td>Ivo</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>1</td><td>zz&amp;&quot;</td><td>000007</td><td>?</td>"),
              std::string::npos);
    size_t standard = html.find("Standard mode");
    size_t respect = html.find("Respect mode");
    ASSERT_NE(standard, std::string::npos);
    ASSERT_NE(respect, std::string::npos);
    // These three comparisons fix the layout: the Standard heading, then its rows, then the
    // Respect heading, then its rows.
    EXPECT_LT(standard, html.find("&lt;img"));
    EXPECT_LT(respect, html.find("zz&amp;"));
    EXPECT_LT(html.find("&lt;img"), respect);
}

// On a phone the tables are narrow: the mark is glued to its name (no space
// to break at, in a cell that never wraps) so it cannot sit alone on a line.
TEST(ProductPage, MarksVerifiedEntriesOnlyAndKeepsTheMarkBesideTheName) {
    RankingList lists[kModeCount] = {List({{"ab", 56, 0}, {"cd", 5, 1}}), List({})};
    // Only the first row is marked verified; "cd" stays plain.
    lists[0].rows[0].verified = true;
    std::string html = RenderProductPage(lists, ProductShelf{});
    EXPECT_NE(html.find("<td>ab&nbsp;<span class=\"verified\" title=\"verified by replay\" "
                        "aria-label=\"verified by replay\">&#10003;</span></td>"),
              std::string::npos);
    EXPECT_NE(html.find("<td>cd</td>"), std::string::npos);
    // The search starts at cd's cell, so any mark found there would belong to the unverified row.
    EXPECT_EQ(html.find("verified by replay", html.find("<td>cd")), std::string::npos);
    // The second column never wraps, and the mark is joined to the name by `&nbsp;`, so the mark
    // cannot break onto a line of its own.
    EXPECT_NE(html.find("td:nth-child(2){white-space:nowrap}"), std::string::npos);
}

// Today's and yesterday's daily top ten per mode: every entry verified
// (marked), at its place, with a link to watch its replay in the browser
// build when the server serves one; the main lists' verified rows link too.
TEST(ProductPage, DailyListsWithPlacesMarksAndWatchLinks) {
    RankingList lists[kModeCount] = {List({{"ab", 56, 0}, {"cd", 5, 1}}), List({})};
    lists[0].rows[0].verified = true;
    lists[0].rows[0].replayId = "AbC_-9";
    // `days[0]` is rendered as today and `days[1]` as yesterday. `lists[day][mode]` holds each
    // board, and only today's Respect board gets entries here.
    DailyBoards daily;
    daily.days[0] = "2026-12-14";
    daily.days[1] = "2026-12-13";
    for (int k = 0; k < 10; ++k) {
        ListEntry entry;
        entry.id = "id" + std::to_string(k);
        entry.name = k == 0 ? "<b>x" : "p" + std::to_string(k);
        entry.score = 900 - k;
        entry.character = k % 2;
        entry.place = k + 1;
        daily.lists[0][1].top.push_back(entry);
    }
    // `total` is shown as the player count even though only ten entries are listed.
    daily.lists[0][1].total = 42;
    // The same boards are rendered without and with a play folder; only the watch links may differ
    // between the two.
    for (const bool playable : {false, true}) {
        SCOPED_TRACE(playable ? "with a play folder" : "without");
        const std::string html = RenderProductPage(lists, ProductShelf{playable, {}}, &daily);
        const size_t section = html.find("<h3>2026-12-14, Respect mode</h3>");
        ASSERT_NE(section, std::string::npos);
        EXPECT_NE(html.find("<h3>2026-12-13, Standard mode</h3>"), std::string::npos);
        // An empty daily board says so under its own heading, and the search starts from that
        // heading.
        EXPECT_NE(html.find("No daily game verified.", html.find("<h3>2026-12-14, Standard mode</h3>")),
                  std::string::npos);
        EXPECT_NE(html.find("<tr><td>1</td><td>&lt;b&gt;x&nbsp;<span class=\"verified\"", section), std::string::npos);
        EXPECT_NE(html.find("<tr><td>10</td><td>p9&nbsp;<span class=\"verified\"", section), std::string::npos);
        EXPECT_NE(html.find("42 players in all."), std::string::npos);
        EXPECT_EQ(html.find("<b>"), std::string::npos);
        const std::string watch = "<a class=\"watch\" href=\"/product/qz41/play/?watch=";
        EXPECT_EQ(html.find(watch + "id9\">watch</a>") != std::string::npos, playable);
        EXPECT_EQ(html.find(watch + "AbC_-9\">watch</a>") != std::string::npos, playable);
        size_t links = 0;
        for (size_t at = html.find(watch); at != std::string::npos; at = html.find(watch, at + 1)) ++links;
        // With play, 11 links appear: one per daily entry (watched by entry id) plus alice's
        // verified row (watched by its replayId). "cd" is unverified and gets none.
        EXPECT_EQ(links, playable ? 11u : 0u) << "the ten daily entries and the one verified ranking row";
    }
    // Links and marks are plain markup: the policy allows no script still.
    EXPECT_STREQ(kProductPageCsp,
                 "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; base-uri 'none'; "
                 "form-action 'none'; frame-ancestors 'none'");
}

TEST(ProductPage, SaysSoWhenAListIsEmpty) {
    RankingList lists[kModeCount] = {List({}), List({{"ab", 1, 0}})};
    std::string html = RenderProductPage(lists, ProductShelf{});
    size_t empty = html.find("No scores registered yet.");
    ASSERT_NE(empty, std::string::npos);
    EXPECT_LT(empty, html.find("Respect mode"));
    // The empty-list notice appears exactly once, before the Respect heading, because only the
    // Standard list is empty.
    EXPECT_EQ(html.find("No scores registered yet.", empty + 1), std::string::npos);
}

// What the page offers follows what the server has: "Play now" only with a
// web root (a link to a 404 otherwise), downloads only from the operator's
// folder; the picture, the rule and the lists always.
TEST(ProductPage, OffersPlayAndDownloadsOnlyWhenTheServerHasThem) {
    RankingList lists[kModeCount] = {List({{"ab", 56, 0}}), List({})};
    ProductDownload deb;
    deb.name = "korvamoss_1.0.0_amd64.deb";
    deb.label = "Linux: Debian 12 package";
    deb.bytes = 3 * 1024 * 1024 + 200 * 1024;
    deb.sha256 = std::string(64, 'a');
    ProductDownload odd = deb;
    // The second file's name carries markup, so both its link and its text must come out escaped.
    odd.name = "a<b>.zip";
    struct Case {
        bool playable;
        std::vector<ProductDownload> downloads;
    };
    // The four cases cover every combination of play folder and downloads.
    const Case cases[] = {{false, {}}, {true, {}}, {false, {deb}}, {true, {deb, odd}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "playable " << c.playable << ", " << c.downloads.size() << " downloads");
        std::string html = RenderProductPage(lists, ProductShelf{c.playable, c.downloads});
        EXPECT_EQ(html.find("href=\"/product/qz41/play/\"") != std::string::npos, c.playable);
        EXPECT_EQ(html.find("Play now") != std::string::npos, c.playable);
        EXPECT_EQ(html.find("<h2>Download</h2>") != std::string::npos, !c.downloads.empty());
        for (const ProductDownload& file : c.downloads) {
            const std::string name = HtmlEscape(file.name);
            // Download links are relative ("downloads/…") and carry the `download` attribute.
            EXPECT_NE(html.find("<a href=\"downloads/" + name + "\" download>" + name + "</a>"), std::string::npos);
            EXPECT_NE(html.find("SHA-256 <code>" + file.sha256 + "</code>"), std::string::npos);
        }
        if (!c.downloads.empty()) {
            EXPECT_NE(html.find("3.2 MB"), std::string::npos);
        }
        EXPECT_EQ(html.find("<b>"), std::string::npos);
        // `substr(14)` drops the leading "/product/qz41/", which is 14 characters, so the page
        // refers to the picture relative to its own folder.
        EXPECT_NE(html.find("background-image:url(" + ProductPicturePath().substr(14) + ")"), std::string::npos);
        EXPECT_NE(html.find("two or more of one kind vanish"), std::string::npos);
        EXPECT_NE(html.find("<td>ab</td>"), std::string::npos);
        // The product code is in the address; the page does not show it bare.
        EXPECT_EQ(html.find("#qz41"), std::string::npos);
    }
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string Sha256Of(const std::string& bytes) {
    // `sodium_bin2hex` writes lowercase hex plus a terminator, so `hex` holds 65 bytes for a
    // 32-byte digest.
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// The folder also holds a directory named like a package, a .txt file, a hidden zip, and a symlink
// to a zip outside the folder. Only the two regular, visible .deb/.zip files are taken.
TEST(ProductDownloads, TakesOnlyPackagesAndZipsDirectlyInTheFolder) {
    TempDir dir;
    const std::filesystem::path folder = dir.path / "downloads";
    std::filesystem::create_directories(folder / "sub.deb");
    const std::string deb(70000, 'd');
    WriteFile(folder / "korvamoss_1.0.0_amd64.deb", deb);
    WriteFile(folder / "korvamoss-1.0.0-windows-x64.zip", "PK zip");
    WriteFile(folder / "notes.txt", "not offered");
    WriteFile(folder / ".hidden.zip", "hidden");
    WriteFile(dir.path / "outside.zip", "outside");
    std::filesystem::create_symlink(dir.path / "outside.zip", folder / "link.zip");
    std::vector<ProductDownload> files;
    std::string error;
    ASSERT_TRUE(LoadProductDownloads(folder.string(), files, error)) << error;
    ASSERT_EQ(files.size(), 2u);
    // The results come sorted by name: "korvamoss-…" comes before "korvamoss_…" because '-' sorts
    // below '_'.
    EXPECT_EQ(files[0].name, "korvamoss-1.0.0-windows-x64.zip");
    EXPECT_EQ(files[1].name, "korvamoss_1.0.0_amd64.deb");
    EXPECT_EQ(files[1].bytes, deb.size());
    // Size and hash come from the file's bytes, and the label from its kind: the .zip is labelled
    // Windows and the .deb Linux.
    EXPECT_EQ(files[1].sha256, Sha256Of(deb));
    EXPECT_NE(files[0].label.find("Windows"), std::string::npos);
    EXPECT_NE(files[1].label.find("Linux"), std::string::npos);

    // A folder that offers nothing, or none at all, is the operator's mistake.
    const std::filesystem::path empty = dir.path / "empty";
    std::filesystem::create_directories(empty);
    WriteFile(empty / "readme.txt", "x");
    // A folder with no package in it fails with an error, and so does a folder that does not
    // exist.
    EXPECT_FALSE(LoadProductDownloads(empty.string(), files, error));
    EXPECT_NE(error.find("no .deb or .zip"), std::string::npos) << error;
    EXPECT_FALSE(LoadProductDownloads((dir.path / "missing").string(), files, error));
}

// The real server, as an operator starts it: the page shows what it was
// given, and the picture and the downloads it links to are served.
TEST(ProductPageServer, ShowsAndServesWhatTheOperatorGave) {
    TempDir dir;
    const std::filesystem::path web = dir.path / "web";
    const std::filesystem::path downloads = dir.path / "downloads";
    std::filesystem::create_directories(web);
    std::filesystem::create_directories(downloads);
    WriteFile(web / "index.html", "<!doctype html><title>KORVAMOSS</title>");
    const std::string zip = "PK\x03\x04 the Windows build";
    WriteFile(downloads / "korvamoss-1.0.0-windows-x64.zip", zip);

    struct Case {
        std::vector<std::string> args;
        bool playable;
        bool offers;
    };
    // Each case pairs the flags given with what the page should offer; the web root enables play
    // and the downloads folder enables offers.
    const Case cases[] = {
        {{}, false, false},
        {{"--web-root", web.string()}, true, false},
        {{"--web-root", web.string(), "--downloads", downloads.string()}, true, true},
        {{"--downloads", downloads.string()}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "web root " << c.playable << ", downloads " << c.offers);
        CServerProcess server;
        // Every case starts a fresh server on the same database file.
        ASSERT_TRUE(server.Start(dir.File("ranking.db"), c.args)) << server.Log();
        const Answer page = Get(server.port, "/product/qz41/");
        ASSERT_EQ(page.status, 200);
        EXPECT_EQ(page.body.find("href=\"/product/qz41/play/\"") != std::string::npos, c.playable);
        // Without a web root the play path is 404, which is why the page must not link to it.
        EXPECT_EQ(Get(server.port, "/product/qz41/play/").status, c.playable ? 200 : 404);
        EXPECT_EQ(page.body.find("korvamoss-1.0.0-windows-x64.zip") != std::string::npos, c.offers);
        EXPECT_EQ(page.body.find(Sha256Of(zip)) != std::string::npos, c.offers);
        const std::string csp = page.Header("content-security-policy");
        EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << csp;
        EXPECT_NE(csp.find("img-src 'self'"), std::string::npos) << csp;
        // The policy sent as a header must allow self-hosted images and no script.
        EXPECT_EQ(csp.find("script-src"), std::string::npos) << csp;

        const Answer picture = Get(server.port, ProductPicturePath());
        EXPECT_EQ(picture.status, 200);
        EXPECT_EQ(picture.Header("content-type"), "image/png");
        EXPECT_EQ(picture.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        // The picture is served in every case as a PNG, marked immutable for caching.
        EXPECT_NE(picture.Header("cache-control").find("immutable"), std::string::npos);

        const Answer file = Get(server.port, "/product/qz41/downloads/korvamoss-1.0.0-windows-x64.zip");
        EXPECT_EQ(file.status, c.offers ? 200 : 404);
        if (c.offers) {
            EXPECT_EQ(file.body, zip);
            EXPECT_EQ(file.Header("content-type"), "application/zip");
            EXPECT_NE(file.Header("content-disposition").find("attachment"), std::string::npos);
        }
        // These requests must all be 404: path traversal, the bare folder, a name differing only
        // in letter case, and a picture path other than the one served.
        for (const char* other : {"/product/qz41/downloads/../ranking.db", "/product/qz41/downloads/",
                                  "/product/qz41/downloads/KORVAMOSS-1.0.0-windows-x64.zip",
                                  "/product/qz41/korvamoss.000000000000.png"}) {
            EXPECT_EQ(Get(server.port, other).status, 404) << other;
        }
        // The picture answers only reads; a POST gets 405.
        EXPECT_EQ(Request(server.port, ProductPicturePath(), "POST", "Content-Length: 0\r\n").status, 405);
        EXPECT_EQ(server.Stop(), 0);
    }
    // Told of a folder with nothing to offer, the server says so and stops.
    const int status = RunProcess({KORVA_SERVER_BINARY, "--port", "0", "--db", dir.File("ranking.db"),
                                   "--downloads", web.string()},
                                  {}, dir.File("refused.log"), 10000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::ifstream refused(dir.File("refused.log"));
    const std::string said((std::istreambuf_iterator<char>(refused)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("--downloads"), std::string::npos) << said;
}

}  // namespace
