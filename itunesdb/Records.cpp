// SPDX-License-Identifier: GPL-3.0-or-later
#include "Records.h"

#include "FileHandle.h"
#include "Utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace itunesdb {
namespace {

// The bytes after a record's first 12, `length` - 12 of them, but at most `most`.
std::span<const std::byte> readRest(const RecordHeader& header, std::uint32_t length, platform::FileHandle& file,
                                    std::uint64_t offset, Bytes& buffer, std::uint64_t most = UINT64_MAX)
{
    // This test must come before the subtraction below: the lengths are unsigned, so a length of 8
    // less 12 would wrap to a huge count.
    if (!header.complete() || length < RecordHeader::size)
        return {};
    file.seekToFileOffset(offset + RecordHeader::size);
    // The minimum is taken in 64 bits and never exceeds a 32-bit length less 12, so the cast that
    // follows loses nothing.
    const std::uint64_t wanted = std::min<std::uint64_t>(length - RecordHeader::size, most);
    return file.readDataOfLength(static_cast<std::uint32_t>(wanted), buffer);
}

// Both public steps come here and differ only in the length they pass: the header length enters a
// record, the total length passes over it.
bool step(platform::FileHandle& file, RecordCursor& cursor, std::uint32_t length, std::uint32_t tag,
          std::uint64_t end = UINT64_MAX)
{
    // Refusing lengths below 12 also guarantees progress: a record with a total length of 0 would
    // otherwise hold a sibling walk on the same offset forever.
    if (!cursor.header.complete() || length < RecordHeader::size)
        return false;
    cursor.offset += std::uint64_t{length};
    // The first comparison keeps the subtraction from wrapping. With an end of 1000, a header at
    // 988 has exactly its 12 bytes and is read; one at 989 has 11 and is not.
    if (cursor.offset > end || end - cursor.offset < RecordHeader::size) {
        cursor.header = RecordHeader();
        return false;
    }
    // The header is replaced even when its tag is not the one wanted, so a caller may ignore the
    // result and step on from whatever stands here.
    cursor.header = readHeaderAt(file, cursor.offset);
    return tagOfHeader(cursor.header) == tag;
}

} // namespace

RecordHeader readHeaderAt(platform::FileHandle& file, std::uint64_t offset)
{
    std::array<std::byte, RecordHeader::size> bytes{};
    file.seekToFileOffset(offset);
    const std::size_t got = file.readInto(bytes);
    // Only the bytes really read are passed on, so a short read near the end of the file gives an
    // incomplete header, not one padded with zeros.
    return RecordHeader(std::span<const std::byte>(bytes.data(), got));
}

Bytes readRestOfHeader(const RecordHeader& header, platform::FileHandle& file, std::uint64_t offset)
{
    Bytes bytes;
    // The vector serves as the read buffer and is then set to the length of the span that came
    // back; that length is taken before the resize runs.
    bytes.resize(readRest(header, header.headerLength(), file, offset, bytes).size());
    return bytes;
}

Bytes readRestOfRecord(const RecordHeader& header, platform::FileHandle& file, std::uint64_t offset)
{
    Bytes bytes;
    bytes.resize(readRest(header, header.totalLength(), file, offset, bytes).size());
    return bytes;
}

std::uint32_t tagOfHeader(const RecordHeader& header) { return header.tag(); }

std::uint64_t extentEnd(const RecordCursor& record)
{
    // The offset makes the sum 64-bit. A record at 1000 with header length 100 and total length 60
    // ends at 1100.
    return record.offset + std::max(record.header.headerLength(), record.header.totalLength());
}

bool stepToFirstChild(platform::FileHandle& file, RecordCursor& cursor, std::uint32_t tag, std::uint64_t parentEnd)
{
    return step(file, cursor, cursor.header.headerLength(), tag, parentEnd);
}

bool stepToNextSibling(platform::FileHandle& file, RecordCursor& cursor, std::uint32_t tag, std::uint64_t parentEnd)
{
    return step(file, cursor, cursor.header.totalLength(), tag, parentEnd);
}

std::span<const std::byte> readRestOfHeader(const RecordHeader& header, platform::FileHandle& file,
                                            std::uint64_t offset, std::size_t most, Bytes& buffer)
{
    return readRest(header, header.headerLength(), file, offset, buffer, most);
}

std::span<const std::byte> readRestOfChild(const RecordHeader& header, platform::FileHandle& file, std::uint64_t offset,
                                           std::uint64_t parentEnd, Bytes& buffer, std::size_t most)
{
    const std::uint64_t bodyAt = offset + RecordHeader::size;
    // Without this test the subtraction below could wrap. For a child at 1000 in a parent that
    // ends at 1100, the body starts at 1012 and is cut to 88 bytes.
    if (bodyAt >= parentEnd)
        return {};
    return readRest(header, header.totalLength(), file, offset, buffer, std::min<std::uint64_t>(most, parentEnd - bodyAt));
}

std::optional<std::uint32_t> numberFromLittleEndian(std::span<const std::byte, 4> field)
{
    // The span's fixed length of four means that wordAt always has a value here.
    const std::uint32_t value = *wordAt(field, 0);
    if (value == 0)
        return std::nullopt;
    return value;
}

std::string stringOfStringRecord(std::span<const std::byte> body)
{
    std::string text;
    stringOfStringRecord(body, text);
    return text;
}

std::string_view stringOfStringRecord(std::span<const std::byte> body, std::string& out)
{
    // Body offsets are record offsets less 12: the text length at 16, the text from 28.
    constexpr std::size_t lengthAt = 16;
    constexpr std::size_t textAt = 28;
    const std::optional<std::uint32_t> declared = wordAt(body, lengthAt);
    out.clear();
    // A body of 28 bytes or fewer has no text, and returning here keeps the size subtraction below
    // from wrapping.
    if (!declared || body.size() <= textAt)
        return out;
    // The declared length counts bytes and is held to what the body has: 200 declared in a body of
    // 48 gives 20 bytes, or 10 units.
    std::size_t length = std::min<std::size_t>(*declared, body.size() - textAt);
    // An odd length loses its last byte, since half a code unit cannot be decoded: 7 becomes 6.
    length &= ~std::size_t{1};
    const auto* text = reinterpret_cast<const unsigned char*>(body.data() + textAt);
    const std::size_t units = length / 2;
    const auto unit = [&](std::size_t i) { return static_cast<char16_t>(text[2 * i] | text[2 * i + 1] << 8); };
    // Most texts are ASCII: each unit is its low byte, and the text is as long as its units.
    out.resize(units);
    std::size_t ascii = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four units at a time while each has a zero high byte and a low byte below 0x80.
        constexpr std::uint64_t notAscii = 0xFF80FF80FF80FF80U;
        // On a little-endian host unit k fills bits 16k to 16k + 15 of the word, so each FF80 in
        // the mask tests one unit's high byte and the top bit of its low byte.
        for (std::uint64_t word = 0; ascii + 4 <= units; ascii += 4) {
            // Copying the bytes avoids a direct 64-bit load, for which the text may not be
            // aligned.
            std::memcpy(&word, text + 2 * ascii, sizeof word);
            if ((word & notAscii) != 0)
                break;
            for (std::size_t k = 0; k < 4; ++k)
                out[ascii + k] = static_cast<char>(word >> (16 * k));
        }
    }
    // Takes the last one to three units, or the ASCII units at the front of a block that failed
    // the mask; on other hosts it does all of the ASCII run.
    while (ascii < units && text[2 * ascii + 1] == 0 && text[2 * ascii] < 0x80) {
        out[ascii] = static_cast<char>(text[2 * ascii]);
        ++ascii;
    }
    if (ascii == units)
        return out;
    // Every other code unit takes at most three bytes; a pair of them (one character) four.
    out.resize(ascii + (units - ascii) * 3);
    // The pointer is taken after the resize, which may move the string's memory; the ASCII prefix
    // already written is kept.
    char* end = out.data() + ascii;
    for (std::size_t i = ascii; i < units; ++i) {
        const char16_t first = unit(i);
        if (first < 0x80) {
            *end++ = static_cast<char>(first);
            continue;
        }
        if (first >= 0xD800 && first <= 0xDBFF && i + 1 < units) {
            const char16_t second = unit(i + 1);
            if (second >= 0xDC00 && second <= 0xDFFF) {
                // For the units D83D and DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
                end = platform::putUtf8(end, 0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(second) - 0xDC00));
                // Skips the low surrogate just used; the loop's own increment passes the high one.
                ++i;
                continue;
            }
        }
        // A high surrogate without a low one after it also arrives here alone, and the unit that
        // follows it is decoded on its own in the next round.
        end = platform::putUtf8(end, first);
    }
    // Cuts the three-bytes-per-unit allowance back to what was written.
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

} // namespace itunesdb
