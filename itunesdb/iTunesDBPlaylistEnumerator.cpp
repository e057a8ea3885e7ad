// SPDX-License-Identifier: GPL-3.0-or-later
#include "iTunesDBPlaylistEnumerator.h"

#include "FileHandle.h"
#include "Records.h"

namespace itunesdb {
namespace {

// The length of `file`, leaving its position where it was.
std::uint64_t lengthOf(platform::FileHandle& file)
{
    const std::uint64_t position = file.offsetInFile();
    const std::uint64_t length = file.seekToEndOfFile();
    file.seekToFileOffset(position);
    return length;
}

} // namespace

std::shared_ptr<iTunesDBPlaylistEnumerator> iTunesDBPlaylistEnumerator::initWithHandle(
    std::shared_ptr<platform::FileHandle> file, std::uint64_t offset)
{
    return std::shared_ptr<iTunesDBPlaylistEnumerator>(new iTunesDBPlaylistEnumerator(std::move(file), offset));
}

iTunesDBPlaylistEnumerator::iTunesDBPlaylistEnumerator(std::shared_ptr<platform::FileHandle> file, std::uint64_t offset)
    : file_(std::move(file)), decoder_(0)
{
    cursor_.offset = offset;
    cursor_.header = readHeaderAt(*file_, offset);
    // decoder_ was built with length 0 only to satisfy the initialiser list; the line after this
    // one replaces it with a decoder that knows the real file length.
    done_ = tagOfHeader(cursor_.header) != tags::playlist;
    decoder_ = PlaylistDecoder(lengthOf(*file_));
    // Dropping a header with another tag keeps the rule that done_ goes with an empty cursor
    // header.
    if (done_)
        cursor_.header = RecordHeader();
}

std::optional<platform::PlistValue> iTunesDBPlaylistEnumerator::nextObject()
{
    if (done_)
        return std::nullopt;
    // The record is decoded before the cursor leaves it. With two playlists, the second call finds
    // no sibling and sets done_, yet still returns the second dictionary; the third call returns
    // none.
    platform::PlistValue playlist = decoder_.decode(*file_, cursor_);
    if (!stepToNextSibling(*file_, cursor_, tags::playlist)) {
        done_ = true;
        cursor_.header = RecordHeader();
    }
    return playlist;
}

} // namespace itunesdb
