// SPDX-License-Identifier: GPL-3.0-or-later
#include "CopyFileStream.h"

#include "MachineFiles.h"
#include "StreamSeek.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace recovery {
namespace {

// Lets TagLib read and edit an already open file in place, growing or shrinking it by shifting
// everything behind the edited block. insert and removeBlock combine moveTail, writeAt and
// truncate, which keep length_ in step with the file. A negative length_ marks a stream that
// cannot be used: reads give nothing and edits do nothing. The first failed change sets failed_
// for good, and later edits are then skipped.
constexpr long piece = 1 << 20;

} // namespace

CopyFileStream::CopyFileStream(int fd, std::string name) : fd_(fd), name_(std::move(name)), length_(-1)
{
    // Anything but a regular file leaves length_ at -1, and isOpen() then reports false.
    struct stat state {};
    if (::fstat(fd_, &state) == 0 && S_ISREG(state.st_mode))
        length_ = static_cast<long>(state.st_size);
}

TagLib::ByteVector CopyFileStream::readBlock(unsigned long length)
{
    if (length_ < 0 || position_ >= length_ || length == 0)
        return TagLib::ByteVector();
    // A damaged length in a tag never makes TagLib allocate more than the file holds.
    const auto wanted = std::min(static_cast<unsigned long>(length_ - position_), length);
    TagLib::ByteVector bytes(static_cast<unsigned int>(wanted));
    const std::size_t got = platform::MachineFiles::readAt(fd_, bytes.data(), wanted, position_);
    // A read may return fewer bytes than wanted; the block and the position follow what really
    // arrived.
    bytes.resize(static_cast<unsigned int>(got));
    position_ += static_cast<long>(got);
    return bytes;
}

bool CopyFileStream::writeAt(const char* bytes, std::size_t length, long offset)
{
    // Set before the write, since a write that fails may already have changed part of the file.
    changed_ = true;
    if (!platform::MachineFiles::writeAllAt(fd_, {bytes, length}, offset, "write", name_).ok()) {
        failed_ = true;
        return false;
    }
    length_ = std::max(length_, offset + static_cast<long>(length));
    return true;
}

void CopyFileStream::writeBlock(const TagLib::ByteVector& data)
{
    if (length_ < 0 || failed_)
        return;
    if (writeAt(data.data(), data.size(), position_))
        position_ += static_cast<long>(data.size());
}

bool CopyFileStream::moveTail(long from, long to)
{
    if (from == to || from >= length_)
        return true;
    std::vector<char> buffer(static_cast<std::size_t>(std::min(piece, length_ - from)));
    // Fixed before the loop, because writeAt raises length_ as soon as a piece lands past the old
    // end.
    const long tail = length_ - from;
    // Moving forward, the last piece goes first, so that no byte is overwritten before it moved.
    for (long done = 0; done < tail;) {
        const long take = std::min(piece, tail - done);
        // With a tail of 2.5 MiB moving forward, the pieces start at from + 1.5 MiB, from + 0.5
        // MiB and from, the last one half a MiB long. Moving back, they run upward from `from`.
        const long at = to > from ? from + tail - done - take : from + done;
        // A short read counts as a failure, as going on would lose the bytes not read.
        if (platform::MachineFiles::readAt(fd_, buffer.data(), static_cast<std::size_t>(take), at)
                != static_cast<std::size_t>(take)
            || !writeAt(buffer.data(), static_cast<std::size_t>(take), at - from + to)) {
            failed_ = true;
            return false;
        }
        done += take;
    }
    return true;
}

void CopyFileStream::insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace)
{
    if (length_ < 0 || failed_)
        return;
    const long at = std::min(static_cast<long>(start), length_);
    const long replaced = std::min(static_cast<long>(replace), length_ - at);
    const long size = static_cast<long>(data.size());
    const long oldLength = length_;
    // The tail moves before the data is written: if 150 bytes replace 100, writing first would
    // destroy the tail's first 50.
    if (size != replaced && !moveTail(at + replaced, at + size))
        return;
    if (!writeAt(data.data(), data.size(), at))
        return;
    // Replacing 100 bytes by 40 in a file of 1000 leaves 60 stale bytes at the end, so it is cut
    // to 940.
    if (size < replaced)
        truncate(oldLength - replaced + size);
    position_ = at + size;
}

void CopyFileStream::removeBlock(unsigned long start, unsigned long length)
{
    if (length_ < 0 || failed_)
        return;
    const long at = std::min(static_cast<long>(start), length_);
    const long removed = std::min(static_cast<long>(length), length_ - at);
    if (removed == 0)
        return;
    const long newLength = length_ - removed;
    // The tail is copied down first and the leftover end cut only if that worked; cutting after a
    // failed move would lose bytes not yet moved.
    if (moveTail(at + removed, at))
        truncate(newLength);
}

void CopyFileStream::seek(long offset, Position p)
{
    position_ = seekedPosition(position_, length(), offset, p);
}

void CopyFileStream::truncate(long length)
{
    if (length_ < 0 || failed_)
        return;
    changed_ = true;
    if (::ftruncate(fd_, std::max(0L, length)) != 0) {
        failed_ = true;
        return;
    }
    // position_ stays where it was, perhaps past the new end, where readBlock returns an empty
    // block.
    length_ = std::max(0L, length);
}

} // namespace recovery
