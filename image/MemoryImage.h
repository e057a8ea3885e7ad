// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ByteSource.h"

#include <cstring>

namespace image {

// Bytes in memory as an image: the stand-in for a disk in tests and in the fuzzer. It views the
// bytes, which must outlive it.
class MemoryImage final : public ByteSource {
public:
    explicit MemoryImage(std::span<const std::byte> bytes, std::string shownPath = "memory")
        : bytes_(bytes), shownPath_(std::move(shownPath)) {}

    std::uint64_t size() const override { return bytes_.size(); }
    const std::string& shownPath() const override { return shownPath_; }
    bool readAt(std::uint64_t offset, std::span<std::byte> into, platform::Status& status) const override
    {
        if (!holds(offset, into.size())) {
            status = platform::Status::failure("read", shownPath_, ERANGE);
            return false;
        }
        if (!into.empty())
            std::memcpy(into.data(), bytes_.data() + offset, into.size());
        return true;
    }

private:
    std::span<const std::byte> bytes_;
    std::string shownPath_;
};

} // namespace image
