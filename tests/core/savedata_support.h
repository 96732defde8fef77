// The save.dat fixture: a scratch folder as the working folder and a player
// of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "core/globals.h"
#include "play/player.h"
#include "tests/support/harness.h"

inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

class SaveDataTest : public ::testing::Test {
protected:
    void SetBest(int32_t standard, int32_t respect) {
        player_.bestScore[0] = standard;
        player_.bestScore[1] = respect;
    }
    int FilesInFolder() const {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            (void)entry;
            ++n;
        }
        return n;
    }

    test::ScratchFolder folder_;
    CPlayer player_;
};

