/*
 * Checks bounded formatting and the whitespace test of the char traits.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "wex/ChTraitsEx.h"

using WEX::ChTraitsEx;

TEST(ChTraitsExTest, FormatNPNeverWritesPastSize) {
    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    // The size includes the terminator, so 5 leaves room for 4 characters, and the result counts
    // those stored, not the 8 wanted.
    EXPECT_EQ(ChTraitsEx<char>::FormatNP(buffer, 5, "%s", "abcdefgh"), 4);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], 'X');
    EXPECT_EQ(ChTraitsEx<char>::FormatNP(buffer, 0, "%d", 1), 0);
    EXPECT_EQ(ChTraitsEx<char>::FormatNP(buffer, 8, "%d%%", 42), 3);
    EXPECT_STREQ(buffer, "42%");
}

TEST(ChTraitsExTest, IsSpaceIsTheCLocaleSet) {
    // Covers values from 128 up too, which turn negative where char is signed.
    for (int ch = 0; ch < 256; ++ch) {
        const bool expected = ch == ' ' || (ch >= '\t' && ch <= '\r');
        EXPECT_EQ(ChTraitsEx<char>::IsSpace(static_cast<char>(ch)), expected) << ch;
    }
}
