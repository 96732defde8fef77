#include <gtest/gtest.h>

#include <string>

#include "server/pages.h"

namespace {

RankingList List(std::initializer_list<RankingRow> rows) {
    RankingList list;
    for (const RankingRow& row : rows) list.rows[size_t(list.count++)] = row;
    return list;
}

TEST(RankingAnswer, AlwaysTenLinesStartingWithOne) {
    struct Case {
        RankingList list;
        std::string expected;
    };
    RankingList full;
    for (int i = 0; i < kRankingPlaces; ++i) {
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
    EXPECT_EQ(HtmlEscape("<script>alert('x')</script>"), "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;");
    EXPECT_EQ(HtmlEscape("a&b\"c"), "a&amp;b&quot;c");
    EXPECT_EQ(HtmlEscape("&amp;"), "&amp;amp;");
    EXPECT_EQ(HtmlEscape(""), "");
}

TEST(ProductPage, ShowsBothListsWithEscapedNames) {
    RankingList lists[kModeCount] = {
        List({{"<img src=x>", 1234, 1}, {"ab", 56, 0}}),
        List({{"zz&\"", 7, 7}}),
    };
    std::string html = RenderProductPage(lists);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_NE(html.find("<td>1</td><td>&lt;img src=x&gt;</td><td>001234</td><td>Pellar</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>2</td><td>ab</td><td>000056</td><td>Ivo</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>1</td><td>zz&amp;&quot;</td><td>000007</td><td>?</td>"), std::string::npos);
    size_t standard = html.find("Standard mode");
    size_t respect = html.find("Respect mode");
    ASSERT_NE(standard, std::string::npos);
    ASSERT_NE(respect, std::string::npos);
    EXPECT_LT(standard, html.find("&lt;img"));
    EXPECT_LT(respect, html.find("zz&amp;"));
    EXPECT_LT(html.find("&lt;img"), respect);
}

TEST(ProductPage, MarksVerifiedEntriesOnly) {
    RankingList lists[kModeCount] = {List({{"ab", 56, 0}, {"cd", 5, 1}}), List({})};
    lists[0].rows[0].verified = true;
    std::string html = RenderProductPage(lists);
    EXPECT_NE(html.find("<td>ab <span class=\"verified\" title=\"verified by replay\" "
                        "aria-label=\"verified by replay\">&#10003;</span></td>"),
              std::string::npos);
    EXPECT_NE(html.find("<td>cd</td>"), std::string::npos);
    EXPECT_EQ(html.find("verified by replay", html.find("<td>cd")), std::string::npos);
}

TEST(ProductPage, SaysSoWhenAListIsEmpty) {
    RankingList lists[kModeCount] = {List({}), List({{"ab", 1, 0}})};
    std::string html = RenderProductPage(lists);
    size_t empty = html.find("No scores registered yet.");
    ASSERT_NE(empty, std::string::npos);
    EXPECT_LT(empty, html.find("Respect mode"));
    EXPECT_EQ(html.find("No scores registered yet.", empty + 1), std::string::npos);
}

}  // namespace
