// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFiles.h"

#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace recovery {

class ProgressTally;

// Tells a player that stopped answering from a damaged part of one song, and waits for a player
// that resets itself to answer again. A player answers when its top still lists and a read of a
// file it gave before still reads (the last song it gave whole, kept open so that asking opens
// nothing, else a part of the song being read that read); one whose device is gone (its mount
// ended, its folder no longer there) never answers again. Worker thread.
class PlayerWatch {
public:
    // Whether a failure with the system's reason `code`, whatever file gave it, means that the
    // device holding the player is gone (unplugged, or its file system ended): no later
    // operation on it can succeed.
    static bool meansDeviceGone(int code)
    {
        return code == ENOTCONN || code == ENODEV || code == ENXIO || code == ENOMEDIUM;
    }
    // How long a player that stopped answering is waited for before the recovery gives it up: a
    // player that resets itself answers again within seconds, and one that is still silent after
    // a minute is taken for a dead one.
    static constexpr std::chrono::seconds longestSilence{60};
    // How often a silent player is asked again.
    static constexpr std::chrono::milliseconds askEvery{250};

    enum class Answer {
        Answers,  // it answers: what failed was the file's own
        Back,     // it was silent, and answers again
        Gone,     // the device is gone, or the player stayed silent for the longest silence
        Stopped,  // the recovery was asked to stop meanwhile
    };

    // `tally`, where given, hears of each wait. `folder`, where given, is the player's folder on
    // this machine: a player whose folder is no longer there, or is another one (its mount
    // ended), is gone. `silence` stands in for longestSilence in tests.
    PlayerWatch(const player::PlayerFiles& player, std::stop_token stop, ProgressTally* tally,
                std::string folder = {}, std::chrono::milliseconds silence = longestSilence);

    // Keeps `song`, which the player gave whole, open to be read again when the player is asked
    // whether it answers; the song kept before is closed.
    void keep(std::unique_ptr<player::PlayerFile> song) { kept_ = std::move(song); }
    // A file the player gave a part of: `file`, open, whose bytes at `offset` read.
    struct ReadBefore {
        const player::PlayerFile* file = nullptr;
        std::uint64_t offset = 0;
    };
    // After a failure with the system's reason `code`: Answers at once when the player answers;
    // otherwise waits, asking every askEvery, until it answers again (Back), it is gone or
    // the longest silence has passed (Gone), or a stop is requested (Stopped). The tally hears of
    // the wait while it lasts.
    // `current` is a part of the song being read that read, where there is one; it is asked
    // only when no song is kept.
    Answer awaitAnswer(int code, ReadBefore current);
    // Whether the player answers now; `goneCode` gets the reason of a failure that means it is gone.
    bool answers(int& goneCode, ReadBefore current) const;
    const std::stop_token& stopToken() const { return stop_; }

private:
    const player::PlayerFiles& player_;
    std::stop_token stop_;
    ProgressTally* tally_;
    std::chrono::milliseconds silence_;
    std::optional<std::string> mountPoint_;  // where the player was mounted at the start, if anywhere
    std::string folder_;
    std::optional<std::pair<dev_t, ino_t>> folderIdentity_;  // the folder's at the start, if it was there
    std::unique_ptr<player::PlayerFile> kept_;
};

} // namespace recovery
