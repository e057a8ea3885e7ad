// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordHeader.h"

#include "Records.h"

#include <algorithm>

namespace itunesdb {

RecordHeader::RecordHeader(std::span<const std::byte> bytes)
{
    // Input beyond 12 bytes is cut off; shorter input leaves the other bytes zero, and count_
    // records how many are real.
    count_ = static_cast<std::uint8_t>(std::min(bytes.size(), size));
    std::copy_n(bytes.begin(), count_, bytes_.begin());
}

std::uint32_t RecordHeader::tag() const
{
    if (!complete())
        return tags::sentinel;
    std::uint32_t tag = 0;
    for (std::size_t i = 0; i < 4; ++i)
        tag = tag << 8 | std::to_integer<std::uint32_t>(bytes_[i]);
    return tag;
}

// The dereference always finds a word: bytes_ is 12 bytes long however few were read, so offsets 4
// and 8 both fit.
std::uint32_t RecordHeader::headerLength() const { return complete() ? *wordAt(bytes_, 4) : 0; }

std::uint32_t RecordHeader::totalLength() const { return complete() ? *wordAt(bytes_, 8) : 0; }

} // namespace itunesdb
