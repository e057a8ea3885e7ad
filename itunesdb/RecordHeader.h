// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace itunesdb {

// A four-letter tag as the number whose big-endian bytes are its characters ("mhit" is
// 0x6D686974), on any host.
consteval std::uint32_t tagFromText(const char (&text)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24
           | static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16
           | static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8
           | static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

namespace tags {
inline constexpr std::uint32_t dataSet = tagFromText("mhsd");
inline constexpr std::uint32_t trackList = tagFromText("mhlt");
inline constexpr std::uint32_t track = tagFromText("mhit");
inline constexpr std::uint32_t playlistList = tagFromText("mhlp");
inline constexpr std::uint32_t playlist = tagFromText("mhyp");
inline constexpr std::uint32_t string = tagFromText("mhod");
inline constexpr std::uint32_t playlistItem = tagFromText("mhip");
// The tag of an empty or incomplete header: no caller ever expects it.
inline constexpr std::uint32_t sentinel = tagFromText("0000");
} // namespace tags

// The 12 bytes that open every record: tag, header length, total length (little-endian). Holds
// what one read of 12 bytes returned; only a complete header (all 12 bytes) has a tag and lengths.
class RecordHeader {
public:
    static constexpr std::size_t size = 12;

    RecordHeader() = default;
    // The first up to 12 of `bytes`.
    explicit RecordHeader(std::span<const std::byte> bytes);

    bool complete() const { return count_ == size; }
    std::size_t bytesRead() const { return count_; }
    // The sentinel tag for an incomplete header.
    std::uint32_t tag() const;
    // 0 for an incomplete header (a length below 12 is never followed).
    std::uint32_t headerLength() const;
    std::uint32_t totalLength() const;

private:
    std::array<std::byte, size> bytes_{};
    std::uint8_t count_ = 0;
};

} // namespace itunesdb
