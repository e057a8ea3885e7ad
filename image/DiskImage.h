// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ByteSource.h"
#include "UniqueFd.h"

#include <memory>

namespace image {

// A disk image file (as GNU ddrescue writes one) or a block device, open read-only: it is never
// opened for writing, so that nothing done here can change a failing disk.
class DiskImage final : public ByteSource {
public:
    // Opens `path` (O_RDONLY, never followed by a write): a regular file, its size from fstat, or
    // a block device, its size from the kernel. None with `status` saying why, EINVAL for anything
    // else.
    static std::unique_ptr<DiskImage> open(const std::string& path, platform::Status& status);

    std::uint64_t size() const override { return size_; }
    const std::string& shownPath() const override { return path_; }
    bool readAt(std::uint64_t offset, std::span<std::byte> into, platform::Status& status) const override;

    // The descriptor, kept by the image: for looking at how it was opened.
    int descriptor() const { return fd_.get(); }
    bool blockDevice() const { return blockDevice_; }

private:
    DiskImage(platform::UniqueFd fd, std::uint64_t size, bool blockDevice, std::string path)
        : fd_(std::move(fd)), size_(size), blockDevice_(blockDevice), path_(std::move(path)) {}

    platform::UniqueFd fd_;
    std::uint64_t size_;
    bool blockDevice_;
    std::string path_;
};

} // namespace image
