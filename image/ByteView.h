// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DamagedImage.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace image {

// Bytes read from an image, and the numbers in them: every read goes through one bounds check
// and throws DamagedImage for a field that is not wholly among the bytes; numbers are assembled
// from bytes, little-endian (the FAT family) or big-endian (Apple's formats).
class ByteView {
public:
    explicit ByteView(std::span<const std::byte> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    std::uint8_t u8(std::size_t at) const { return static_cast<std::uint8_t>(field(at, 1)[0]); }
    std::uint16_t le16(std::size_t at) const { return static_cast<std::uint16_t>(little(at, 2)); }
    std::uint32_t le32(std::size_t at) const { return static_cast<std::uint32_t>(little(at, 4)); }
    std::uint64_t le64(std::size_t at) const { return little(at, 8); }
    std::uint16_t be16(std::size_t at) const { return static_cast<std::uint16_t>(big(at, 2)); }
    std::uint32_t be32(std::size_t at) const { return static_cast<std::uint32_t>(big(at, 4)); }
    // The `length` bytes from `at`.
    std::span<const std::byte> field(std::size_t at, std::size_t length) const
    {
        if (at > bytes_.size() || length > bytes_.size() - at)
            throw DamagedImage("a field lies past the bytes read");
        return bytes_.subspan(at, length);
    }
    ByteView sub(std::size_t at, std::size_t length) const { return ByteView(field(at, length)); }
    // Whether the `length` bytes at `at` are `text`'s.
    bool matches(std::size_t at, std::string_view text) const
    {
        if (at > bytes_.size() || text.size() > bytes_.size() - at)
            return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (bytes_[at + i] != static_cast<std::byte>(text[i]))
                return false;
        return true;
    }

private:
    std::uint64_t little(std::size_t at, std::size_t length) const
    {
        const auto bytes = field(at, length);
        std::uint64_t value = 0;
        for (std::size_t i = length; i-- > 0;)
            value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
        return value;
    }
    std::uint64_t big(std::size_t at, std::size_t length) const
    {
        std::uint64_t value = 0;
        for (std::byte b : field(at, length))
            value = (value << 8) | static_cast<std::uint8_t>(b);
        return value;
    }

    std::span<const std::byte> bytes_;
};

} // namespace image
