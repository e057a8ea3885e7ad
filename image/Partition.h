// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ByteSource.h"

#include <memory>

namespace image {

// A stretch of another source, a partition of a disk: byte 0 is `offset` of the disk, and no read
// reaches past its end. A partition that a map claims to reach past the end of the disk (an image
// cut short) ends with the disk.
class Partition final : public ByteSource {
public:
    Partition(std::shared_ptr<const ByteSource> disk, std::uint64_t offset, std::uint64_t length);

    std::uint64_t size() const override { return length_; }
    std::uint64_t offsetInImage() const override { return disk_->offsetInImage() + offset_; }
    const std::string& shownPath() const override { return disk_->shownPath(); }
    bool readAt(std::uint64_t offset, std::span<std::byte> into, platform::Status& status) const override;

private:
    std::shared_ptr<const ByteSource> disk_;
    std::uint64_t offset_;
    std::uint64_t length_;
};

} // namespace image
