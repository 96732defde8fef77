/*
 * Checks the two line-file helpers: ForEachLineOfWords, which hands a callback the
 * whitespace-split words of each line, and ReadWholeNumber, which accepts a word only as a whole
 * integer inside the given range.
 */
#include "core/line_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(LineFile, LinesSplitIntoWordsWhateverTheLineEnds) {
    std::vector<std::vector<std::string>> lines;
    // Lines may end in \r\n, \n or the text's end; the blank line still reaches the callback as no
    // words, and runs of spaces or tabs count as one separator.
    ForEachLineOfWords("a b\r\n\n  c\td  \r\nlast", [&lines](const std::vector<std::string>& words) {
        lines.push_back(words);
    });
    const std::vector<std::vector<std::string>> expected = {{"a", "b"}, {}, {"c", "d"}, {"last"}};
    EXPECT_EQ(lines, expected);
}

TEST(LineFile, WholeNumbersOnlyWithinTheirRange) {
    struct Case {
        const char* word;
        bool ok;
        long long value;
    };
    const Case cases[] = {
        {"0", true, 0},   {"-7", true, -7},  {"100", true, 100}, {"101", false, 0},       {"-8", false, 0},
        {"", false, 0},   {"1x", false, 0},  {"1.5", false, 0},  {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        // 42 is a marker: a refused word must leave out untouched, so the expected value falls
        // back to 42 whenever ok is false.
        long long out = 42;
        EXPECT_EQ(ReadWholeNumber(c.word, -7, 100, out), c.ok) << c.word;
        EXPECT_EQ(out, c.ok ? c.value : 42) << c.word;
    }
}
