// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerFileStream.h"

#include "StreamSeek.h"

#include <sys/stat.h>

#include <algorithm>

namespace recovery {

// Serves TagLib's reads from a player file at a position kept here, without moving the file's own
// offset. `readBlock` cuts a request to what may be read, takes small ones from a cached block and
// large ones straight from the file, then advances by the bytes it got. A file that is not regular
// gets length -1, which makes every read empty.
PlayerFileStream::PlayerFileStream(const player::PlayerFile& file, const char* name, long edge)
    : file_(file), name_(name), length_(S_ISREG(file.state().st_mode) ? static_cast<long>(file.state().st_size) : -1),
      edge_(edge)
{
}

TagLib::ByteVector PlayerFileStream::readBlock(unsigned long length)
{
    if (length_ < 0 || position_ >= length_ || length == 0)
        return TagLib::ByteVector();
    // With a length of 10000 and an edge of 1000, reads starting at 1001 to 8999 yield nothing;
    // those at 1000 and 9000 go ahead.
    if (edge_ != noEdge && position_ > edge_ && position_ < length_ - edge_)
        return TagLib::ByteVector();
    const auto wanted = std::min({static_cast<std::size_t>(length), static_cast<std::size_t>(length_ - position_),
                                  longestRead});
    TagLib::ByteVector bytes(static_cast<unsigned int>(wanted));
    std::size_t got = 0;
    if (wanted < blockSize) {
        const auto inBlock = [&] {
            return position_ >= blockStart_
                && static_cast<std::size_t>(position_ - blockStart_) + wanted <= blockLength_;
        };
        if (!inBlock())
            fillBlockAround(position_);
        // Checked again because a failed or short fill may still not cover the request; nothing is
        // then returned and the position stays.
        if (inBlock()) {
            std::copy_n(block_.begin() + (position_ - blockStart_), wanted, bytes.data());
            got = wanted;
        }
    } else {
        got = readAt(bytes.data(), wanted, position_);
    }
    bytes.resize(static_cast<unsigned int>(got));
    position_ += static_cast<long>(got);
    return bytes;
}

std::size_t PlayerFileStream::readAt(char* into, std::size_t length, long offset)
{
    platform::Status status;
    const std::size_t filled =
        file_.readAt(static_cast<std::uint64_t>(offset), std::as_writable_bytes(std::span(into, length)), status).value_or(0);
    bytesRead_ += filled;
    // Callers never ask past `length_`, so a short count is a failure, not the end of the file.
    if (filled < length)
        readFailed_ = true;
    return filled;
}

void PlayerFileStream::fillBlockAround(long offset)
{
    // A block near the end ends with the file, where the tags at the end of a file lie together.
    const auto size = static_cast<long>(blockSize);
    // For offset 9000 of 10000 the block starts at 5904 and ends with the file; a file of 3000
    // bytes is held whole from 0.
    blockStart_ = std::max(0L, std::min(offset, length_ - size));
    blockLength_ = readAt(block_.data(), static_cast<std::size_t>(std::min(size, length_ - blockStart_)), blockStart_);
}

void PlayerFileStream::seek(long offset, Position p)
{
    position_ = seekedPosition(position_, length(), offset, p);
}

} // namespace recovery
