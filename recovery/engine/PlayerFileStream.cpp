// SPDX-License-Identifier: GPL-3.0-or-later
#include "DescriptorStream.h"

#include "MachineFiles.h"

#include <sys/stat.h>

#include <algorithm>

namespace recovery {

DescriptorStream::DescriptorStream(int fd, const char* name, long edge) : fd_(fd), name_(name), length_(-1), edge_(edge)
{
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        length_ = static_cast<long>(status.st_size);
}

TagLib::ByteVector DescriptorStream::readBlock(unsigned long length)
{
    if (length_ < 0 || position_ >= length_ || length == 0)
        return TagLib::ByteVector();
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

std::size_t DescriptorStream::readAt(char* into, std::size_t length, long offset)
{
    const std::size_t filled = platform::MachineFiles::readAt(fd_, into, length, static_cast<off_t>(offset));
    bytesRead_ += filled;
    return filled;
}

void DescriptorStream::fillBlockAround(long offset)
{
    // A block near the end ends with the file, where the tags at the end of a file lie together.
    const auto size = static_cast<long>(blockSize);
    blockStart_ = std::max(0L, std::min(offset, length_ - size));
    blockLength_ = readAt(block_.data(), static_cast<std::size_t>(std::min(size, length_ - blockStart_)), blockStart_);
}

void DescriptorStream::seek(long offset, Position p)
{
    const long base = p == Beginning ? 0 : p == Current ? position_ : length();
    // TagLib seeks before the start on damaged lengths; the stream then stands at the start.
    long target = 0;
    if (__builtin_add_overflow(base, offset, &target))
        target = offset < 0 ? 0 : length();
    position_ = std::max(0L, target);
}

} // namespace recovery
