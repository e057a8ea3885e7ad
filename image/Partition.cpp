// SPDX-License-Identifier: GPL-3.0-or-later
#include "Partition.h"

#include <algorithm>
#include <cerrno>

namespace image {

// Shifts reads by the start of the stretch: the constructor clips `offset` to the disk, then
// `length` to what remains, so a read that passes the range check in readAt stays within the disk.
Partition::Partition(std::shared_ptr<const ByteSource> disk, std::uint64_t offset, std::uint64_t length)
    : disk_(std::move(disk)),
      offset_(std::min(offset, disk_->size())),
      length_(std::min(length, disk_->size() - offset_))
{
}

bool Partition::readAt(std::uint64_t offset, std::span<std::byte> into, platform::Status& status) const
{
    if (!holds(offset, into.size())) {
        status = platform::Status::failure("read", shownPath(), ERANGE);
        return false;
    }
    return disk_->readAt(offset_ + offset, into, status);
}

} // namespace image
