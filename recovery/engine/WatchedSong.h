// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFile.h"
#include "PlayerFiles.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace recovery {

class PlayerWatch;
class ProgressTally;

// A song of the player as the copy reads it: a read that fails on a player that stopped answering
// waits for it (PlayerWatch) and is read again once it answers, so that a player that resets
// itself costs the copy no byte; one that fails on a player that answers is the song's damage,
// which the tally hears of. A read on a player that is gone or stayed silent fails with ENODEV,
// and every read after a stop request with ECANCELED at once, so that a copy can be abandoned
// between two reads. Worker thread.
class WatchedSong final : public player::PlayerFile {
public:
    // `song` is `entry` of the listing, opened; `tally` may be none.
    WatchedSong(std::unique_ptr<player::PlayerFile> song, const player::PlayerFiles::MusicEntry& entry,
                PlayerWatch& watch, ProgressTally* tally);

    const struct stat& state() const override { return song_->state(); }
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> into,
                                      platform::Status& status) const override;
    int descriptor() const override { return song_->descriptor(); }
    platform::UniqueFd releaseDescriptor() override { return song_->releaseDescriptor(); }
    const std::string& shownPath() const override { return song_->shownPath(); }
    std::vector<ByteRange> doubtfulRanges() const override { return song_->doubtfulRanges(); }

    // The song itself, given up to the caller; the watched song is read no more.
    std::unique_ptr<player::PlayerFile> release() { return std::move(song_); }

private:
    std::unique_ptr<player::PlayerFile> song_;
    std::string name_;  // on the player, "KEMU.mp3"
    PlayerWatch& watch_;
    ProgressTally* tally_;
    mutable std::uint64_t damagedUntil_ = 0;  // the end of the furthest part that failed
    mutable std::optional<std::uint64_t> readWell_;  // an offset of a read that gave bytes
};

} // namespace recovery
