// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadAhead.h"

#include <algorithm>

namespace image {

// Two forward reads no more than `gap` apart start a stream, and reads that stay in its stretch
// extend it; a jump elsewhere leaves it standing until a new stream replaces it.
std::optional<ReadAhead::Stretch> ReadAhead::afterRead(std::uint64_t offset, std::uint64_t length)
{
    const std::uint64_t end = std::min(size_, offset + length);
    const bool inStream = streaming_ && offset >= streamFrom_ && offset <= askedTo_ + gap;
    const bool followsLast = haveRead_ && offset >= lastEnd_ && offset - lastEnd_ <= gap;
    haveRead_ = true;
    lastEnd_ = end;
    if (!inStream) {
        if (!followsLast)
            return std::nullopt;
        streaming_ = true;
        streamFrom_ = offset;
        askedTo_ = end;
    }
    if (askedTo_ >= end + window / 2)
        return std::nullopt;
    // Only the part not yet asked for: a read ending at 10 MiB with 13 MiB already asked for
    // yields [13, 18) MiB.
    const std::uint64_t begin = std::max(askedTo_, end);
    const std::uint64_t stop = std::min(size_, end + window);
    if (stop <= begin)
        return std::nullopt;
    askedTo_ = stop;
    return Stretch{begin, stop - begin};
}

} // namespace image
