// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFile.h"
#include "Status.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>

namespace diagnostic {

// A damaged file of a player read as a rescue copies it: every part that reads, zeros for the
// rest. A read that fails is tried again once in sectors of `sector` bytes; a sector that fails
// then reads as zeros from then on, and is never asked of the player again, so that every read
// gives the same bytes. Only a player that no longer answers fails a read. Safe on any thread:
// reads take turns.
class RescuedFile {
public:
    static constexpr std::size_t sector = 512;

    // Reads `file` (its length as opened); `answers` tells whether the player still answers.
    RescuedFile(std::unique_ptr<player::PlayerFile> file, std::function<bool()> answers);

    // Up to `into.size()` bytes from `offset`, fewer only at the end of the file, zeros where
    // the player could not give them; none, with `status` saying why, once the player no longer
    // answers.
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> into, platform::Status& status) const;

    std::uint64_t length() const { return length_; }
    const player::PlayerFile& file() const { return *file_; }
    // The bytes read as zeros so far.
    std::uint64_t unreadableBytes() const;
    // The system's reason for the first sector that could not be read; 0 before any.
    int firstReason() const;

private:
    // Reads `into` at `offset` (within the file) sector by sector, zeros for each that fails.
    bool readBySectors(std::uint64_t offset, std::span<std::byte> into, platform::Status& status) const;

    const std::unique_ptr<player::PlayerFile> file_;
    const std::function<bool()> answers_;
    const std::uint64_t length_;
    mutable std::mutex turn_;
    mutable std::set<std::uint64_t> unreadable_;  // the offsets of the sectors read as zeros
    mutable int firstReason_ = 0;
};

} // namespace diagnostic
