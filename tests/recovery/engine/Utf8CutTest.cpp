// SPDX-License-Identifier: GPL-3.0-or-later
#include "Utf8Cut.h"

#include <gtest/gtest.h>

#include <string>

namespace recovery {
namespace {

const std::string e = "\xC3\xA9";          // é, two bytes
const std::string euro = "\xE2\x82\xAC";   // €, three bytes
const std::string clef = "\xF0\x9D\x84\x9E"; // 𝄞, four bytes

struct CutCase {
    std::string text;
    std::size_t budget;
    std::string expected;
};

TEST(Utf8Cut, CutsOnlyOnCharacterBoundaries)
{
    const CutCase cases[] = {
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abc", 2, "ab"},
        {"abc", 0, ""},
        {"a" + e, 2, "a"},
        {"a" + e, 3, "a" + e},
        {euro + euro, 5, euro},
        {clef + "x", 3, ""},
        {clef + "x", 4, clef},
        // Bytes of another encoding are characters of their own and may be cut between.
        {"Caf\xE9\xE9", 4, "Caf\xE9"},
        {"\x80\x80\x80", 2, "\x80\x80"},
        // A sequence cut short counts byte by byte.
        {"ab\xE2\x82", 3, "ab\xE2"},
    };
    for (const CutCase& c : cases)
        EXPECT_EQ(cutOnCharacterBoundary(c.text, c.budget), c.expected) << c.text << " in " << c.budget;
}

TEST(Utf8Cut, FitsAClashVariantOfALongName)
{
    const std::string stem = std::string(250, 'a') + e; // 252 bytes
    EXPECT_EQ(fitName(stem, ".mp3"), std::string(250, 'a') + ".mp3");
    EXPECT_EQ(fitName(stem, " 2.mp3").size(), 255U);
    EXPECT_EQ(fitName(stem, " 12.mp3", 10), "aaa 12.mp3");
    EXPECT_EQ(fitName(stem, ".mp3", 3), "");
    EXPECT_EQ(fitName("short", " 2.mp3"), "short 2.mp3");
}

} // namespace
} // namespace recovery
