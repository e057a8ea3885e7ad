// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ImagePlayer.h"
#include "PlayerFiles.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace recovery {

// A player opened from a disk image or a block device, read-only, for the selection window; or
// why there is none, in one sentence for the window (in the user's language) and for standard
// error (in English).
struct ImageOpening {
    std::shared_ptr<const player::PlayerFiles> player;  // none when it could not be opened
    QString failure;            // for the window
    std::string englishFailure; // for standard error
    // With a rescue map: the music's bytes on the disk, and how many of them lie in areas that
    // were not rescued (the player's reads fail there).
    std::optional<image::ImagePlayer::Rescue> rescue;

    // Opens the image or device at `path`, which is never opened for writing, with the rescue map
    // at `mapPath`, or else the one beside the image (RescueMap::besideImage), if any. A path that
    // this user may not read is told with how to be let in (the group disk for a device); one that
    // holds no player's volume is told as such, and so is a map that cannot be read or used.
    static ImageOpening open(const std::string& path, const std::optional<std::string>& mapPath = std::nullopt);
};

} // namespace recovery
