// The product page as a browser builds it. Run as its own ctest entry
// (server_browser): a headless Chromium start takes seconds.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <fstream>
#include <sstream>
#include <string>

#include "server/sql_store.h"
#include "server/tests/server_process.h"
#include "server/tests/temp_dir.h"

namespace {

std::string FindChromium() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return "";
}

TEST(ProductPageBrowser, NamesFromTheDatabaseStayText) {
    std::string chromium = FindChromium();
    if (chromium.empty()) GTEST_SKIP() << "no Chromium installed (scripts/deps installs it)";

    TempDir dir;
    std::string db = dir.File("ranking.db");
    {
        // Lay out the schema, then put in a name no registration can carry,
        // as a hand-edited or damaged database might hold.
        std::string error;
        auto store = OpenScoreStore(db, error);
        ASSERT_TRUE(store) << error;
        ScoreRecord record;
        std::snprintf(record.name, sizeof record.name, "ab");
        record.score = 1234;
        record.character = 1;
        ASSERT_EQ(store->Register(record), StoreResult::Stored);
        store.reset();
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
        const char* sql =
            "INSERT INTO scores (id, name, mode, score, frame_count, player_character)"
            " VALUES (99, '<img src=x onerror=alert(1)>', 1, 777, 1, 0);";
        ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        sqlite3_close(raw);
    }

    CServerProcess server;
    ASSERT_TRUE(server.Start(db));
    std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/product/qz41/";
    std::string dom = dir.File("dom.html");
    int status = RunProcess({chromium, "--headless", "--no-sandbox", "--disable-gpu",
                             "--user-data-dir=" + dir.File("profile"), "--dump-dom", url},
                            {"HOME=" + dir.path.string()}, dom, 60000, dir.File("chromium.err"));
    ASSERT_EQ(status, 0);
    std::ifstream in(dom);
    std::stringstream text;
    text << in.rdbuf();
    std::string page = text.str();

    EXPECT_NE(page.find("Standard mode"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>ab</td><td>001234</td><td>Pellar</td>"), std::string::npos) << page;
    // The hostile name is a cell's text, not an element of the page.
    EXPECT_NE(page.find("<td>&lt;img src=x onerror=alert(1)&gt;</td><td>000777</td><td>Ivo</td>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("<img"), std::string::npos) << page;
    int stopped = server.Stop();
    EXPECT_TRUE(WIFEXITED(stopped) && WEXITSTATUS(stopped) == 0);
}

}  // namespace
