#pragma once

#include "RecordCursor.h"
#include "RecordHeader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class FileHandle;
}

// The record operations of the reader: reading headers and bodies by offset, stepping a cursor
// into a record or over it, and decoding the numbers and texts inside records. Every read seeks
// first, so walks over one shared file handle may interleave. A failed read of the file raises
// the handle's FileReadError, which these operations do not catch.
namespace itunesdb {

using Bytes = std::vector<std::byte>;

// The header at `offset`: empty at or past the end of the file, incomplete near it.
RecordHeader readHeaderAt(platform::FileHandle& file, std::uint64_t offset);
// The header's bytes after the first 12 (header length - 12 of them), fewer where the file ends;
// nothing for an incomplete header or a header length below 12.
Bytes readRestOfHeader(const RecordHeader& header, platform::FileHandle& file, std::uint64_t offset);
// The record's bytes after the first 12 (total length - 12), nested records included; the same
// rules as readRestOfHeader.
Bytes readRestOfRecord(const RecordHeader& header, platform::FileHandle& file, std::uint64_t offset);
// The same two reads into the front of `buffer`, whose memory a walk reuses from record to record
// (it grows as needed and never shrinks); the result views the bytes read.
std::span<const std::byte> readRestOfHeader(const RecordHeader& header, platform::FileHandle& file,
                                            std::uint64_t offset, Bytes& buffer);
std::span<const std::byte> readRestOfRecord(const RecordHeader& header, platform::FileHandle& file,
                                            std::uint64_t offset, Bytes& buffer);
std::uint32_t tagOfHeader(const RecordHeader& header);

// Moves the cursor by its header's header length (to the record's first child), or by its total
// length (over the record to its next sibling), reads the header there, and tells whether it has
// `tag`. The cursor moves whatever the tag; a step from an incomplete header or by a length below
// 12 fails without moving or reading.
bool stepToFirstChild(platform::FileHandle& file, RecordCursor& cursor, std::uint32_t tag);
bool stepToNextSibling(platform::FileHandle& file, RecordCursor& cursor, std::uint32_t tag);

// The little-endian word at `offset` of `bytes`; none when the bytes end before the word does.
inline std::optional<std::uint32_t> wordAt(std::span<const std::byte> bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return std::nullopt;
    const auto at = [&](std::size_t i) { return std::to_integer<std::uint32_t>(bytes[offset + i]); };
    return at(0) | at(1) << 8 | at(2) << 16 | at(3) << 24;
}
// The value of a little-endian field, or none when all four bytes are zero.
std::optional<std::uint32_t> numberFromLittleEndian(std::span<const std::byte, 4> field);
// The text of a string record whose body (from record offset 12) is `body`: the UTF-16LE code
// units from record offset 40, as many as the text length at record offset 28 says and the body
// holds, as UTF-8. An unpaired surrogate is kept as its own three-byte sequence, for the
// property-list writer to replace. Never fails.
std::string stringOfStringRecord(std::span<const std::byte> body);
// The same text decoded into `buffer`, whose memory is reused; the result views it.
std::string_view stringOfStringRecord(std::span<const std::byte> body, std::string& buffer);

} // namespace itunesdb
