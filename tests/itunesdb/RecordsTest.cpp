// SPDX-License-Identifier: GPL-3.0-or-later
#include "DatabaseFile.h"
#include "Records.h"
#include "UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace itunesdb {
namespace {

using testing_support::DatabaseFile;

// The 12 bytes that start a record: the tag's four characters, then both lengths with the low byte
// first, so 36 becomes 24 00 00 00 in hex.
std::string header(const char* tag, std::uint32_t headerLength, std::uint32_t totalLength)
{
    std::string bytes(tag, 4);
    for (std::uint32_t value : {headerLength, totalLength})
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// Only the low eight bits of each value are kept, so characters and numbers up to 0xFF can be
// given alike.
Bytes bytesOf(std::initializer_list<unsigned> values)
{
    Bytes bytes;
    for (unsigned v : values)
        bytes.push_back(static_cast<std::byte>(v));
    return bytes;
}

TEST(Records, TagsAreBigEndianCharacterNumbers)
{
    // The first character is the highest byte: 'm' is 0x6D, 'h' 0x68, 'i' 0x69 and 't' 0x74. The
    // lengths beside the tag run the other way, low byte first.
    EXPECT_EQ(tags::track, 0x6D686974U);
    // The characters "0000", which stand in wherever no whole tag could be read.
    EXPECT_EQ(tags::sentinel, 0x30303030U);
    DatabaseFile file(header("mhit", 12, 12) + header("mhsd", 12, 12) + "mhi");
    auto handle = file.handle();
    EXPECT_EQ(tagOfHeader(readHeaderAt(*handle, 0)), 0x6D686974U);
    EXPECT_EQ(tagOfHeader(readHeaderAt(*handle, 12)), tags::dataSet);
    EXPECT_NE(tagOfHeader(readHeaderAt(*handle, 12)), tags::track);
    // The file has 27 bytes, so only "mhi" is left at 24. Three characters are not a tag, and
    // reading at the end or far past it gives an empty header, not a failure.
    const RecordHeader partial = readHeaderAt(*handle, 24);
    EXPECT_EQ(partial.bytesRead(), 3U);
    EXPECT_EQ(tagOfHeader(partial), tags::sentinel);
    EXPECT_EQ(tagOfHeader(readHeaderAt(*handle, 27)), tags::sentinel);
    EXPECT_EQ(readHeaderAt(*handle, 1000).bytesRead(), 0U);
}

TEST(Records, StepsMoveOnMismatchAndFailInPlaceWhenTheyCannotMove)
{
    // 0: parent (header 12, total 36) whose child at 12 is "mhsd"; 36: "mhit" with total 0;
    // 48: "mhod" whose lengths are below 12; 60: end of file.
    DatabaseFile file(header("mhbd", 12, 36) + header("mhsd", 12, 24) + header("mhlt", 12, 12) + header("mhit", 12, 0)
                      + header("mhod", 11, 5));
    auto handle = file.handle();
    RecordCursor cursor{readHeaderAt(*handle, 0), 0};

    // The child's place is the offset plus the header length, 0 + 12. The record there is a data
    // set, not a track list, so the step says false but the cursor has moved onto it.
    EXPECT_FALSE(stepToFirstChild(*handle, cursor, tags::trackList));
    EXPECT_EQ(cursor.offset, 12U) << "a step whose tag does not match still moves";
    EXPECT_EQ(tagOfHeader(cursor.header), tags::dataSet);
    EXPECT_TRUE(stepToFirstChild(*handle, cursor, tags::trackList));
    EXPECT_EQ(cursor.offset, 24U) << "header length 12: the first child follows the header";
    // A sibling's place is the offset plus the total length, 24 + 12 = 36.
    EXPECT_TRUE(stepToNextSibling(*handle, cursor, tags::track));
    EXPECT_EQ(cursor.offset, 36U);

    // A total length of 0 would lead back to the same record, so a loop over siblings would never
    // end if this counted as a step.
    EXPECT_FALSE(stepToNextSibling(*handle, cursor, tags::string)) << "total length 0";
    EXPECT_EQ(cursor.offset, 36U);
    // The same record can still be entered, as its header length is good: 36 + 12 = 48.
    EXPECT_TRUE(stepToFirstChild(*handle, cursor, tags::string));
    EXPECT_EQ(cursor.offset, 48U);
    // Both lengths here are below the 12 bytes that a header takes up, so neither step may move
    // the cursor.
    const RecordCursor before = cursor;
    EXPECT_FALSE(stepToFirstChild(*handle, cursor, tags::string)) << "header length 11";
    EXPECT_FALSE(stepToNextSibling(*handle, cursor, tags::string)) << "total length 5";
    EXPECT_EQ(cursor.offset, before.offset);

}

TEST(Records, StepOntoTheEndOfTheFileFailsThereAndNoFurther)
{
    DatabaseFile file(header("mhit", 12, 12));
    auto handle = file.handle();
    RecordCursor cursor{readHeaderAt(*handle, 0), 0};
    // 0 + 12 is the end of the file: the cursor moves there and finds nothing to read. That empty
    // header has no length to go on with, so the second step leaves the cursor where it is.
    EXPECT_FALSE(stepToNextSibling(*handle, cursor, tags::track));
    EXPECT_EQ(cursor.offset, 12U);
    EXPECT_EQ(cursor.header.bytesRead(), 0U);
    EXPECT_EQ(tagOfHeader(cursor.header), tags::sentinel);
    EXPECT_FALSE(stepToNextSibling(*handle, cursor, tags::track));
    EXPECT_EQ(cursor.offset, 12U);
}

TEST(Records, OffsetsAreSixtyFourBitAndLengthsUnsigned)
{
    testing_support::TempTree tree;
    const std::string path = tree / "sparse";
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT, 0644));
    ASSERT_TRUE(fd.valid());
    // Eight bytes below 4 GiB, so that the first step already crosses the limit of 32 bits:
    // 0xFFFFFFF8 + 16 = 0x100000008.
    const std::uint64_t low = 0xFFFFFFF8ULL;
    const std::string first = header("mhit", 12, 16);
    // This length has its top bit set; taken as a signed number it would be negative and lead
    // backwards. Unsigned, it leads to 0x180000008.
    const std::string second = header("mhit", 12, 0x80000000U);
    const std::string third = header("mhod", 12, 12);
    // Writing only the three headers leaves holes between them, so the file is over 6 GiB long but
    // needs little room on a file system that supports sparse files.
    ASSERT_EQ(::pwrite(fd.get(), first.data(), 12, static_cast<off_t>(low)), 12);
    ASSERT_EQ(::pwrite(fd.get(), second.data(), 12, static_cast<off_t>(low + 16)), 12);
    ASSERT_EQ(::pwrite(fd.get(), third.data(), 12, static_cast<off_t>(low + 16 + 0x80000000ULL)), 12);
    fd.reset();
    auto handle = platform::FileHandle::fileHandleForReadingAtPath(path);
    ASSERT_TRUE(handle);

    RecordCursor cursor{readHeaderAt(*handle, low), low};
    ASSERT_TRUE(stepToNextSibling(*handle, cursor, tags::track));
    EXPECT_EQ(cursor.offset, 0x100000008ULL);
    ASSERT_TRUE(stepToNextSibling(*handle, cursor, tags::string));
    EXPECT_EQ(cursor.offset, 0x180000008ULL);
}

TEST(Records, RestReadsGiveWhatTheFileHolds)
{
    DatabaseFile file(header("mhit", 12, 12) + header("mhit", 16, 40) + "abcdefgh");
    auto handle = file.handle();
    // Both lengths are 12, so there is nothing past the bytes already read.
    const RecordHeader bare = readHeaderAt(*handle, 0);
    EXPECT_TRUE(readRestOfHeader(bare, *handle, 0).empty());
    EXPECT_TRUE(readRestOfRecord(bare, *handle, 0).empty());
    RecordCursor cursor{bare, 0};
    EXPECT_TRUE(stepToFirstChild(*handle, cursor, tags::track)) << "a bare record's first child is what follows it";

    const RecordHeader cut = readHeaderAt(*handle, 12);
    // A header of 16 bytes has 4 left after the first 12.
    EXPECT_EQ(readRestOfHeader(cut, *handle, 12), bytesOf({'a', 'b', 'c', 'd'}));
    // The record claims 40 - 12 = 28 more bytes, but only 8 follow in the file.
    EXPECT_EQ(readRestOfRecord(cut, *handle, 12).size(), 8U) << "the record runs past the end of the file";
    // Only the two bytes "gh" are left at 30, too few to give any length.
    EXPECT_TRUE(readRestOfRecord(readHeaderAt(*handle, 30), *handle, 30).empty());
}

TEST(Records, NumbersFromLittleEndianFields)
{
    // Zero comes back as no number at all. In the second case 1 + 2 * 256 = 513.
    const struct {
        std::initializer_list<unsigned> bytes;
        std::optional<std::uint32_t> value;
    } cases[] = {{{1, 0, 0, 0}, 1}, {{1, 2, 0, 0}, 513}, {{0, 0, 0, 0}, std::nullopt}, {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFU}};
    for (const auto& c : cases) {
        const Bytes field = bytesOf(c.bytes);
        EXPECT_EQ(numberFromLittleEndian(std::span<const std::byte, 4>(field.data(), 4)), c.value);
    }
    const Bytes six = bytesOf({1, 2, 3, 4, 5, 6});
    // Offset 2 takes the last four bytes; from 3 on a whole word no longer fits.
    EXPECT_EQ(wordAt(six, 2), 0x06050403U);
    EXPECT_FALSE(wordAt(six, 3));
    EXPECT_FALSE(wordAt(six, 100));
}

TEST(Records, LittleEndianNumbersOfEveryWidthStopAtTheEndOfTheBytes)
{
    // The last byte has its top bit set, so a widening that kept the sign would spoil the values
    // it is part of.
    const Bytes six = bytesOf({1, 2, 3, 4, 5, 0xF6});
    const struct {
        std::size_t offset;
        // A value is given only if its whole width fits: at 4 there are two bytes left, enough for
        // widths of one and two but not four. For the last case SIZE_MAX - 1 + 4 would wrap to 2
        // and look like a place inside the six bytes.
        std::optional<std::uint32_t> one, two, four;
    } cases[] = {
        {0, 0x01, 0x0201, 0x04030201U},
        {2, 0x03, 0x0403, 0xF6050403U},
        {3, 0x04, 0x0504, std::nullopt},
        {4, 0x05, 0xF605, std::nullopt},
        {5, 0xF6, std::nullopt, std::nullopt},
        {6, std::nullopt, std::nullopt, std::nullopt},
        {SIZE_MAX - 1, std::nullopt, std::nullopt, std::nullopt},  // no offset + width wraps round
    };
    for (const auto& c : cases) {
        EXPECT_EQ(littleEndianAt<1>(six, c.offset), c.one) << c.offset;
        EXPECT_EQ(littleEndianAt<2>(six, c.offset), c.two) << c.offset;
        EXPECT_EQ(littleEndianAt<4>(six, c.offset), c.four) << c.offset;
    }
    EXPECT_FALSE(littleEndianAt<2>({}, 0));
}

// The body of a string record (from record offset 12) with `text` at record offset 40.
Bytes stringBody(std::uint32_t textLength, const std::string& text, std::size_t bodySize = 0)
{
    // These 28 bytes reach from record offset 12 to 40, where the text starts. The text length, in
    // bytes, is the word at record offset 28, which is index 16 here.
    Bytes body(28, std::byte{0});
    for (int i = 0; i < 4; ++i)
        body[16 + i] = static_cast<std::byte>((textLength >> (8 * i)) & 0xFF);
    for (char c : text)
        body.push_back(static_cast<std::byte>(c));
    // 0 leaves the body as it is; any other size cuts it, or fills it up with zeros, after the
    // text is in place.
    if (bodySize != 0)
        body.resize(bodySize);
    return body;
}

TEST(Records, StringRecordText)
{
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    const std::string abcde("A\0B\0C\0D\0E\0", 10);
    // A text of 7 bytes is three whole units and one odd byte. A body of 19 bytes ends inside the
    // length word, at indexes 16 to 19, and one of 28 has the length but no text. The pair D83C
    // DFB5 is one character of four UTF-8 bytes, while the lone D800 is written as three.
    const struct {
        const char* name;
        Bytes body;
        std::string text;
    } cases[] = {
        {"five units", stringBody(10, abcde), "ABCDE"},
        {"odd length drops the last byte", stringBody(7, abcde), "ABC"},
        {"empty", stringBody(0, abcde), ""},
        {"length past the bytes read", stringBody(400, abcde), "ABCDE"},
        {"body too short for the length", stringBody(10, abcde, 19), ""},
        {"body ends at the text", stringBody(10, abcde, 28), ""},
        {"non-ASCII and a pair", stringBody(8, std::string("\xE9\0\x3C\xD8\xB5\xDF\x41\0", 8)), "\xC3\xA9\xF0\x9F\x8E\xB5" "A"},
        {"unpaired surrogate kept for the writer", stringBody(4, std::string("\x00\xD8\x41\x00", 4)), "\xED\xA0\x80" "A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringOfStringRecord(c.body), c.text) << c.name;
}

TEST(Records, StringRecordTextWithOneUnitOutsideAsciiAnywhere)
{
    // Eleven units of ASCII and, at each place in turn, one that is not: "\u00E9" (a low byte
    // of 0x80 or more), "\u0141" (a low byte below 0x80 under a high byte) or a pair.
    const struct {
        std::string units;
        std::string utf8;
    } odd[] = {{std::string("\xE9\0", 2), "\xC3\xA9"}, {std::string("\x41\x01", 2), "\xC5\x81"},
               {std::string("\x3C\xD8\xB5\xDF", 4), "\xF0\x9F\x8E\xB5"}};
    for (const auto& o : odd) {
        for (std::size_t at = 0; at <= 11; ++at) {
            std::string units;
            std::string expected;
            // Twelve places, of which `at` takes the odd character and the others a letter each,
            // so both the first and the last place are tried.
            for (std::size_t i = 0; i <= 11; ++i) {
                if (i == at) {
                    units += o.units, expected += o.utf8;
                } else {
                    units += static_cast<char>('a' + i), units += '\0', expected += static_cast<char>('a' + i);
                }
            }
            // The length is in bytes, not units: 24 with a single unit among the letters and 26
            // with a pair.
            EXPECT_EQ(stringOfStringRecord(stringBody(static_cast<std::uint32_t>(units.size()), units)), expected)
                << "at " << at << ": " << o.utf8;
        }
    }
}

} // namespace
} // namespace itunesdb
