// The player's small text files (scores.txt, remembered.txt): read whole with
// a size limit, written whole and atomically, and read back line by line as
// words, so a hand-edited or damaged file is skipped line by line, never
// trusted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The text of file `name` in the player's data folder; "" when it is missing,
// empty, unreadable or over `largest` bytes (a file that big is not ours).
std::string ReadPlayerTextFile(const char* name, int64_t largest);
// Replaces the file whole and atomically; false when it could not.
bool WritePlayerTextFile(const char* name, const std::string& text);

// The words of each line of text (split on white space, a Windows line end
// dropped), one call of each(words) a line.
template <typename Each>
void ForEachLineOfWords(const std::string& text, Each each) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        words.clear();
        size_t k = at;
        while (k < end) {
            while (k < end && (text[k] == ' ' || text[k] == '\t' || text[k] == '\r' || text[k] == '\v' || text[k] == '\f')) ++k;
            const size_t start = k;
            while (k < end && !(text[k] == ' ' || text[k] == '\t' || text[k] == '\r' || text[k] == '\v' || text[k] == '\f')) ++k;
            if (k > start) words.emplace_back(text, start, k - start);
        }
        each(words);
        at = end + 1;
    }
}

// A whole decimal number within [low, high] and nothing else; false (out
// untouched) otherwise.
bool ReadWholeNumber(const std::string& word, long long low, long long high, long long& out);
