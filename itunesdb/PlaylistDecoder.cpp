// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlaylistDecoder.h"

#include "Records.h"

namespace itunesdb {
namespace {

using platform::PlistValue;

// Body offsets (record offset less 12) of the words read.
constexpr std::size_t listIndexAt = 0;   // playlist record offset 12
constexpr std::size_t itemCountAt = 4;   // playlist record offset 16
constexpr std::size_t typeAt = 0;        // string record offset 12
constexpr std::size_t identifierAt = 12; // playlist item record offset 24
// Headers and items are read only as far as their last word used.
constexpr std::size_t headerUsed = itemCountAt + 4;
constexpr std::size_t itemUsed = identifierAt + 4;

// A word past the bytes read counts as zero.
std::uint32_t wordOrZero(std::span<const std::byte> bytes, std::size_t offset) { return wordAt(bytes, offset).value_or(0); }

} // namespace

PlistValue::Array PlaylistDecoder::itemsFrom(platform::FileHandle& file, RecordCursor& cursor, std::uint64_t end)
{
    PlistValue::Array songs;
    // Past the string records that open the playlist: the master playlist has a dozen of them.
    while (stepToNextSibling(file, cursor, tags::string, end)) {
    }
    if (tagOfHeader(cursor.header) != tags::playlistItem)
        return songs;
    for (;;) {
        if (cursor.offset == length_)
            break;
        const auto item = readRestOfChild(cursor.header, file, cursor.offset, end, bytes_, itemUsed);
        if (const std::uint32_t identifier = wordOrZero(item, identifierAt); identifier != 0)
            songs.emplace_back(identifier);
        // An item followed by its string record as a sibling (older files), or holding it as
        // a child: either way the next item is one or two steps on.
        bool moved = stepToNextSibling(file, cursor, tags::playlistItem, end);
        if (!moved && tagOfHeader(cursor.header) == tags::string)
            moved = stepToNextSibling(file, cursor, tags::playlistItem, end);
        if (!moved)
            break;
    }
    return songs;
}

PlistValue PlaylistDecoder::decode(platform::FileHandle& file, const RecordCursor& record)
{
    PlistValue playlist = PlistValue::dictionary(4);
    const auto header = readRestOfHeader(record.header, file, record.offset, headerUsed, bytes_);
    if (const std::uint32_t listIndex = wordOrZero(header, listIndexAt); listIndex != 0)
        playlist.append("listindex", listIndex);
    const std::uint32_t itemCount = wordOrZero(header, itemCountAt);

    // The children that lie inside the playlist record; the first is read as the name record,
    // whatever its tag.
    const std::uint64_t end = extentEnd(record);
    RecordCursor child = record;
    stepToFirstChild(file, child, tags::string, end);
    {
        const auto name = readRestOfChild(child.header, file, child.offset, end, bytes_);
        if (const std::uint32_t type = wordOrZero(name, typeAt); type != 0)
            playlist.append("type", type);
        playlist.append("name", stringOfStringRecord(name));
    }
    playlist.append("songs", itemCount == 0 ? PlistValue::Array{} : itemsFrom(file, child, end));
    return playlist;
}

} // namespace itunesdb
