// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadableName.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// A control character is shown by the symbol at U+2400 plus its code, so a newline (0x0A) becomes
// U+240A. Delete (0x7F) falls outside that row and has U+2421.
TEST(ReadableName, BadBytesBecomeReplacementsAndControlsTheirVisibleSymbols)
{
    // Each byte of a malformed sequence gets its own replacement: the two bytes of the overlong
    // slash give two, the three of the surrogate three. Literals are split before "b" and "c",
    // which a hex escape would otherwise take in as further digits.
    const struct {
        const char* name;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"plain", "Pod", "Pod"},
        {"UTF-8 kept", "Caf\xC3\xA9 \xF0\x9F\x8E\xB5", "Caf\xC3\xA9 \xF0\x9F\x8E\xB5"},
        {"newline and tab", "a\nb\tc", "a\xE2\x90\x8A" "b\xE2\x90\x89" "c"},
        {"delete", "x\x7F", "x\xE2\x90\xA1"},
        {"a NUL inside", std::string("a\0b", 3), "a\xE2\x90\x80" "b"},
        {"stray byte", "Bad\xff", "Bad\xEF\xBF\xBD"},
        {"cut-short sequence at the end", "a\xC3", "a\xEF\xBF\xBD"},
        {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readableName(c.bytes), c.shown);
    }
}

} // namespace
} // namespace platform
