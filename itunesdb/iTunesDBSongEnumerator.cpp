// SPDX-License-Identifier: GPL-3.0-or-later
#include "iTunesDBSongEnumerator.h"

#include "Records.h"

namespace itunesdb {

std::shared_ptr<iTunesDBSongEnumerator> iTunesDBSongEnumerator::initWithHandle(std::shared_ptr<platform::FileHandle> file,
                                                                               std::uint64_t offset)
{
    return std::shared_ptr<iTunesDBSongEnumerator>(new iTunesDBSongEnumerator(std::move(file), offset));
}

iTunesDBSongEnumerator::iTunesDBSongEnumerator(std::shared_ptr<platform::FileHandle> file, std::uint64_t offset)
    : file_(std::move(file))
{
    cursor_.offset = offset;
    cursor_.header = readHeaderAt(*file_, offset);
    // A wrong tag at the offset is not an error: the enumerator starts exhausted, with an empty
    // header, and the first nextObject returns none.
    if (tagOfHeader(cursor_.header) != tags::track) {
        done_ = true;
        cursor_.header = RecordHeader();
    }
}

std::optional<platform::PlistValue> iTunesDBSongEnumerator::nextObject()
{
    if (done_)
        return std::nullopt;
    // Decoding must come before the step, which moves cursor_ off this record. If decode throws,
    // neither the step nor done_ is reached, so the next call tries the same track again.
    platform::PlistValue track = decoder_.decode(*file_, cursor_);
    if (!stepToNextSibling(*file_, cursor_, tags::track)) {
        done_ = true;
        cursor_.header = RecordHeader();
    }
    return track;
}

} // namespace itunesdb
