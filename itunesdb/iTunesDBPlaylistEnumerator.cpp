// SPDX-License-Identifier: GPL-3.0-or-later
#include "iTunesDBPlaylistEnumerator.h"

#include "FileHandle.h"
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

std::shared_ptr<iTunesDBPlaylistEnumerator> iTunesDBPlaylistEnumerator::initWithHandle(
    std::shared_ptr<platform::FileHandle> file, std::uint64_t offset)
{
    return std::shared_ptr<iTunesDBPlaylistEnumerator>(new iTunesDBPlaylistEnumerator(std::move(file), offset));
}

iTunesDBPlaylistEnumerator::iTunesDBPlaylistEnumerator(std::shared_ptr<platform::FileHandle> file, std::uint64_t offset)
    : file_(std::move(file))
{
    cursor_.offset = offset;
    cursor_.header = readHeaderAt(*file_, offset);
    done_ = tagOfHeader(cursor_.header) != tags::playlist;
    const std::uint64_t position = file_->offsetInFile();
    length_ = file_->seekToEndOfFile();
    file_->seekToFileOffset(position);
    if (done_)
        cursor_.header = RecordHeader();
}

PlistValue::Array iTunesDBPlaylistEnumerator::itemsFrom(RecordCursor& cursor, std::uint64_t end)
{
    PlistValue::Array songs;
    // Past the string records that open the playlist: the master playlist has a dozen of them.
    while (stepToNextSibling(*file_, cursor, tags::string, end)) {
    }
    if (tagOfHeader(cursor.header) != tags::playlistItem)
        return songs;
    for (;;) {
        if (cursor.offset == length_)
            break;
        const auto item = readRestOfChild(cursor.header, *file_, cursor.offset, end, bytes_, itemUsed);
        if (const std::uint32_t identifier = wordOrZero(item, identifierAt); identifier != 0)
            songs.emplace_back(identifier);
        // An item followed by its string record as a sibling (older files), or holding it as
        // a child: either way the next item is one or two steps on.
        bool moved = stepToNextSibling(*file_, cursor, tags::playlistItem, end);
        if (!moved && tagOfHeader(cursor.header) == tags::string)
            moved = stepToNextSibling(*file_, cursor, tags::playlistItem, end);
        if (!moved)
            break;
    }
    return songs;
}

std::optional<platform::PlistValue> iTunesDBPlaylistEnumerator::nextObject()
{
    if (done_)
        return std::nullopt;
    PlistValue playlist = PlistValue::dictionary(4);
    const auto header = readRestOfHeader(cursor_.header, *file_, cursor_.offset, headerUsed, bytes_);
    if (const std::uint32_t listIndex = wordOrZero(header, listIndexAt); listIndex != 0)
        playlist.append("listindex", listIndex);
    const std::uint32_t itemCount = wordOrZero(header, itemCountAt);

    // The children that lie inside the playlist record; the first is read as the name record,
    // whatever its tag.
    const std::uint64_t end = extentEnd(cursor_);
    RecordCursor child = cursor_;
    stepToFirstChild(*file_, child, tags::string, end);
    {
        const auto name = readRestOfChild(child.header, *file_, child.offset, end, bytes_);
        if (const std::uint32_t type = wordOrZero(name, typeAt); type != 0)
            playlist.append("type", type);
        playlist.append("name", stringOfStringRecord(name));
    }
    playlist.append("songs", itemCount == 0 ? PlistValue::Array{} : itemsFrom(child, end));

    if (!stepToNextSibling(*file_, cursor_, tags::playlist)) {
        done_ = true;
        cursor_.header = RecordHeader();
    }
    return playlist;
}

} // namespace itunesdb
