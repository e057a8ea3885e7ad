// SPDX-License-Identifier: GPL-3.0-or-later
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
std::uint32_t tagOfHeader(const RecordHeader& header);

// Moves the cursor by its header's header length (to the record's first child), or by its total
// length (over the record to its next sibling), reads the header there, and tells whether it has
// `tag`. The cursor moves whatever the tag; a step from an incomplete header or by a length below
// 12 fails without moving or reading. For a child of a record whose extent ends at `parentEnd`, a
// child whose 12-byte header does not lie wholly inside the extent is not read; the cursor moves
// to it with an empty header (the sentinel tag), so that the walk ends there as at a record of
// another kind.
bool stepToFirstChild(platform::FileHandle& file, RecordCursor& cursor, std::uint32_t tag,
                      std::uint64_t parentEnd = UINT64_MAX);
bool stepToNextSibling(platform::FileHandle& file, RecordCursor& cursor, std::uint32_t tag,
                       std::uint64_t parentEnd = UINT64_MAX);

// A record's children lie inside its extent: [offset, offset + total length), or [offset, offset
// + header length) when the total length is the shorter. The end of that extent.
std::uint64_t extentEnd(const RecordCursor& record);
// The rest of a header as far as the reader needs it: at most `most` bytes after the first 12, so
// that a header that claims megabytes costs one small read. The bytes it holds are those that
// readRestOfHeader gives, cut after `most`.
std::span<const std::byte> readRestOfHeader(const RecordHeader& header, platform::FileHandle& file,
                                            std::uint64_t offset, std::size_t most, Bytes& buffer);
// The body of a child record, stopping at its parent's end (and after `most` bytes): a string
// record that claims more gives the text that lies inside its parent.
std::span<const std::byte> readRestOfChild(const RecordHeader& header, platform::FileHandle& file, std::uint64_t offset,
                                           std::uint64_t parentEnd, Bytes& buffer,
                                           std::size_t most = static_cast<std::size_t>(-1));

// The little-endian number of `Size` bytes at `offset` of `bytes`; none when the bytes end
// before the number does. The one reader of numbers in bytes read from a database.
template <std::size_t Size>
    requires(Size >= 1 && Size <= 4)
std::optional<std::uint32_t> littleEndianAt(std::span<const std::byte> bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < Size)
        return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = Size; i-- > 0;)
        value = value << 8 | std::to_integer<std::uint32_t>(bytes[offset + i]);
    return value;
}
// The little-endian word (four bytes) at `offset` of `bytes`; none when the bytes end before it does.
inline std::optional<std::uint32_t> wordAt(std::span<const std::byte> bytes, std::size_t offset)
{
    return littleEndianAt<4>(bytes, offset);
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
