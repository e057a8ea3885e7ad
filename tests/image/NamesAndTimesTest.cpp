// SPDX-License-Identifier: GPL-3.0-or-later
#include "HfsVolume.h"
#include "Timestamps.h"
#include "Utf16.h"

#include <gtest/gtest.h>

namespace image {
namespace {

// The year since 1980 lies above bit 9, the month in bits 5 to 8 and the day in the low five:
// 2010-01-01 is 30 << 9 | 1 << 5 | 1 = 0x3C21.
constexpr std::uint16_t date(unsigned year, unsigned month, unsigned day) { return std::uint16_t((year - 1980) << 9 | month << 5 | day); }
// Seconds are stored halved, so an odd second is lost here and can come back only through the
// hundredths.
constexpr std::uint16_t timeOfDay(unsigned h, unsigned m, unsigned s) { return std::uint16_t(h << 11 | m << 5 | s / 2); }

TEST(TimestampsTest, FatDatesAndTimesAreReadAsUtc)
{
    struct Case {
        const char* what;
        std::uint16_t date, time;
        std::uint8_t centiseconds;
        time_t seconds;
        long nanoseconds;
    };
    // 150 hundredths add 1.5 seconds to the stored 2, giving 3.5. The field covers two seconds, so
    // 250 is out of range and is ignored, while the date stays. A date with an impossible day or
    // month gives time 0.
    for (const Case& c : {Case{"the epoch of FAT", date(1980, 1, 1), 0, 0, 315532800, 0},
                          Case{"2010 at noon", date(2010, 1, 1), timeOfDay(12, 0, 0), 0, 1262347200, 0},
                          Case{"odd seconds from hundredths", date(2010, 1, 1), timeOfDay(0, 0, 2), 150, 1262304003, 500'000'000},
                          Case{"a leap day", date(2024, 2, 29), 0, 0, 1709164800, 0},
                          Case{"no day", 0, 0, 0, 0, 0},
                          Case{"month 13", std::uint16_t(date(2010, 1, 1) | 13 << 5), 0, 0, 0, 0},
                          Case{"hundredths out of range", date(2010, 1, 1), 0, 250, 1262304000, 0}}) {
        const timespec got = Timestamps::fat(c.date, c.time, c.centiseconds);
        EXPECT_EQ(got.tv_sec, c.seconds) << c.what;
        EXPECT_EQ(got.tv_nsec, c.nanoseconds) << c.what;
    }
}

TEST(TimestampsTest, AnExfatOffsetFromUtcIsTakenOff)
{
    // An exFAT timestamp holds the date in its upper 16 bits and the time in its lower 16.
    const std::uint32_t noon = std::uint32_t(date(2010, 1, 1)) << 16 | timeOfDay(12, 0, 0);
    struct Case {
        const char* what;
        std::uint8_t offset;
        time_t seconds;
    };
    // Bit 0x80 marks the offset as given, and the low seven bits count quarter hours in two's
    // complement. 8 is two hours east, so 7200 seconds come off; 128 - 20 is -20 quarters, so
    // 18000 are added.
    for (const Case& c : {Case{"none given", 0x00, 1262347200}, Case{"UTC", 0x80, 1262347200},
                          Case{"two hours east", 0x80 | 8, 1262347200 - 7200},
                          Case{"five hours west", 0x80 | (128 - 20), 1262347200 + 18000}})
        EXPECT_EQ(Timestamps::exfat(noon, 0, c.offset).tv_sec, c.seconds) << c.what;
}

TEST(TimestampsTest, HfsDatesCountFrom1904)
{
    EXPECT_EQ(HfsVolume::timeOf(2082844800u).tv_sec, 0);
    // Zero stands for no date and gives 0, not a time 2082844800 seconds before 1970.
    EXPECT_EQ(HfsVolume::timeOf(0).tv_sec, 0);
    EXPECT_EQ(HfsVolume::timeOf(2082844800u + 1262304000u).tv_sec, 1262304000);
}

TEST(Utf16Test, UnitsBecomeUtf8WithPairsJoinedAndLoneSurrogatesReplaced)
{
    struct Case {
        std::u16string units;
        std::string utf8;
    };
    for (const Case& c : {Case{u"ABCD.mp3", "ABCD.mp3"}, Case{u"\u00e9t\u00e9", "\xC3\xA9t\xC3\xA9"},
                          Case{u"\u266B", "\xE2\x99\xAB"}, Case{u"\U0001F3B5", "\xF0\x9F\x8E\xB5"},
                          Case{std::u16string(1, char16_t(0xD83C)) + u"x", "\xEF\xBF\xBDx"},
                          Case{std::u16string(1, char16_t(0xDFB5)), "\xEF\xBF\xBD"}, Case{u"", ""}})
        EXPECT_EQ(Utf16::toUtf8(c.units), c.utf8);
}

} // namespace
} // namespace image
