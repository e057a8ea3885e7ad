/*
 * Keeps a position of its own beside the descriptor: seek moves it, and readBlock reads from it
 * and advances it by the bytes that arrived. The length is taken once, in the constructor, and
 * stays -1 for anything but a regular file, which makes every read empty.
 */
#include "DescriptorStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
    // Only the start is tested: with length 1000 and edge 100, reads starting at 101 to 899 are
    // empty, while one starting at 100 may run on past it.
    if (edge_ != noEdge && position_ > edge_ && position_ < length_ - edge_)
        return TagLib::ByteVector();
    const auto available = static_cast<unsigned long>(length_ - position_);
    TagLib::ByteVector block(static_cast<unsigned int>(std::min(length, available)));
    std::size_t filled = 0;
    while (filled < block.size()) {
        const ssize_t got = ::pread(fd_, block.data() + filled, block.size() - filled,
                                    static_cast<off_t>(position_) + static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    // A read error or early end leaves the block shorter than asked.
    block.resize(static_cast<unsigned int>(filled));
    position_ += static_cast<long>(filled);
    bytesRead_ += filled;
    return block;
}

void DescriptorStream::seek(long offset, Position p)
{
    const long base = p == Beginning ? 0 : p == Current ? position_ : length();
    // TagLib seeks before the start on damaged lengths; the stream then stands at the start.
    long target = 0;
    if (__builtin_add_overflow(base, offset, &target))
        target = offset < 0 ? 0 : length();
    // A position past the end is kept; reads there are empty.
    position_ = std::max(0L, target);
}

} // namespace recovery
