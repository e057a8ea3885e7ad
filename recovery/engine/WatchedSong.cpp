// SPDX-License-Identifier: GPL-3.0-or-later
#include "WatchedSong.h"

#include "PathString.h"
#include "PlayerWatch.h"
#include "ProgressTally.h"

#include <algorithm>
#include <cerrno>

namespace recovery {

WatchedSong::WatchedSong(std::unique_ptr<player::PlayerFile> song, const player::PlayerFiles::MusicEntry& entry,
                         PlayerWatch& watch, ProgressTally* tally)
    : song_(std::move(song)), name_(platform::lastPathComponent(entry.path)), watch_(watch), tally_(tally)
{
}

std::optional<std::size_t> WatchedSong::readAt(std::uint64_t offset, std::span<std::byte> into,
                                               platform::Status& status) const
{
    for (;;) {
        if (watch_.stopToken().stop_requested()) {
            status = platform::Status::failure("read", song_->shownPath(), ECANCELED);
            return std::nullopt;
        }
        const std::optional<std::size_t> got = song_->readAt(offset, into, status);
        if (got) {
            if (*got > 0 && !readWell_)
                readWell_ = offset;
            // The reading has gone on past every part that failed: the damage is behind it.
            if (tally_ && damagedUntil_ > 0 && offset >= damagedUntil_)
                tally_->damageLeft();
            return got;
        }
        const PlayerWatch::ReadBefore before = readWell_ ? PlayerWatch::ReadBefore{song_.get(), *readWell_}
                                                         : PlayerWatch::ReadBefore{};
        switch (watch_.awaitAnswer(status.code(), before)) {
        case PlayerWatch::Answer::Answers:
            // The player answers all along: the failure is this part's damage.
            damagedUntil_ = std::max<std::uint64_t>(damagedUntil_, offset + into.size());
            if (tally_)
                tally_->damageMet(name_);
            return std::nullopt;
        case PlayerWatch::Answer::Back:
            continue;  // the part is read again, as if the silence had never been
        case PlayerWatch::Answer::Stopped:
            status = platform::Status::failure("read", song_->shownPath(), ECANCELED);
            return std::nullopt;
        case PlayerWatch::Answer::Gone:
            status = platform::Status::failure("read", song_->shownPath(), ENODEV);
            return std::nullopt;
        }
    }
}

} // namespace recovery
