// SPDX-License-Identifier: GPL-3.0-or-later
#include "SysInfo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace diagnostic {
namespace {

// Texts of key and value lines are parsed, and each optional field of the result is compared with
// the one its case expects. An empty optional stands for a key that is absent or whose value is
// unusable, which differs from an empty string. The inputs range from a real file to a mebibyte of
// junk, and the parser has to keep the good lines whatever surrounds them.
struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> model;
    std::optional<std::string> serial;
    std::optional<std::string> firmware;
    std::optional<std::string> guid;
};

TEST(SysInfo, KeepsTheKnownKeysOfWhatEverTheFileHolds)
{
    // It holds neither a line break nor a colon, so the parser meets it as one enormous line.
    const std::string junk(1 << 20, '\xA7');
    // A value runs from the first colon to the line end, less the blanks and carriage return
    // around it, so 0x01:02 stays whole. Keys match by exact case. The 300-character value is
    // dropped, not shortened. The zero-byte case gives explicit lengths because a plain literal
    // would stop at the zero: its value is six bytes.
    const Case cases[] = {
        {"empty", "", {}, {}, {}, {}},
        {"a real one", "BoardHwName: iPod Q98\nModelNumStr: xB029\npszSerialNumber: 8K7351ABY5N\n"
                       "FirewireGuid: 0x000A2700138A422B\nvisibleBuildID: 0x01128000 (1.1.2)\n",
         "xB029", "8K7351ABY5N", "0x01128000 (1.1.2)", "0x000A2700138A422B"},
        {"CRLF and no last line end", "ModelNumStr: xA450\r\nvisibleBuildID: 1.3\r\nFirewireGuid: 0x1", "xA450", {}, "1.3", "0x1"},
        {"keys without values", "ModelNumStr:\nModelNumStr: \r\npszSerialNumber:   \nFirewireGuid", {}, {}, {}, {}},
        {"the first of a key twice wins", "ModelNumStr: xB029\nModelNumStr: xC293\n", "xB029", {}, {}, {}},
        {"unknown keys and other lines", "Colour: blue\nno colon here\n: value without a key\nmodelnumstr: lower\n", {}, {}, {}, {}},
        {"a value with a colon", "visibleBuildID: 0x01:02\n", {}, {}, "0x01:02", {}},
        {"1 MB of junk", junk, {}, {}, {}, {}},
        {"junk around a line", junk + "\nModelNumStr: xB029\n" + junk, "xB029", {}, {}, {}},
        {"a value too long to be one", "ModelNumStr: " + std::string(300, 'x') + "\n", {}, {}, {}, {}},
        {"zero bytes", std::string("ModelNumStr: x\0B029\n", 19), std::string("x\0B029", 6), {}, {}, {}},
    };
    for (const Case& c : cases) {
        const SysInfo info = SysInfo::parse(c.text);
        EXPECT_EQ(info.modelNumber, c.model) << c.what;
        EXPECT_EQ(info.serialNumber, c.serial) << c.what;
        // `firmware` is matched with the visible build, not with `buildID`, which has its own test
        // below.
        EXPECT_EQ(info.visibleBuildID, c.firmware) << c.what;
        EXPECT_EQ(info.firewireGuid, c.guid) << c.what;
    }
}

TEST(SysInfo, BuildIDIsKeptApartFromTheVisibleOne)
{
    // The key is also the tail of visibleBuildID, so a search for part of a name could confuse the
    // two.
    const SysInfo info = SysInfo::parse("buildID: 0x01128000\n");
    EXPECT_EQ(info.buildID, "0x01128000");
    EXPECT_EQ(info.visibleBuildID, std::nullopt);
}

} // namespace
} // namespace diagnostic
