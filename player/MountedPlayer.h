// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileManager.h"
#include "OpenFolder.h"
#include "PlayerFiles.h"

#include <memory>

namespace platform {
class Host;
}

namespace player {

// A player mounted as a volume, "/Volumes/NAME" of the host: its folder is opened once, and every
// file is reached beneath that open folder, so that neither a link on the player nor a mount that
// replaces its path later leads anywhere else.
class MountedPlayer final : public PlayerFiles {
public:
    // Opens the player of the volume `volumeName` (its name's bytes, as the host lists it); none
    // when its folder cannot be opened, with `status` saying why. `host` must outlive the player.
    static std::unique_ptr<MountedPlayer> open(const platform::Host& host, const std::string& volumeName,
                                               platform::Status& status);

    const std::string& volumeName() const override { return volumeName_; }
    const std::string& shownPath() const override { return shownPath_; }
    using PlayerFiles::listMusic;
    std::optional<std::vector<MusicEntry>> listMusic(platform::Status& status,
                                                     std::vector<UnlistedFolder>& unlisted) const override;
    std::vector<std::optional<struct stat>> lookAtMusic(const std::vector<MusicEntry>& entries,
                                                        std::stop_token stop) const override;
    std::unique_ptr<PlayerFile> openMusic(const MusicEntry& entry, platform::Status& status) const override;
    std::unique_ptr<PlayerFile> openControlFile(PlayerLayout::ControlFile file, platform::Status& status) const override;
    std::optional<std::vector<FolderEntry>> listFolder(std::string_view folder) const override;
    FileSystem fileSystem() const override;
    bool answers() const override;

private:
    MountedPlayer(platform::FileManager files, platform::OpenFolder folder, std::string volumeName, std::string shownPath)
        : files_(files), folder_(std::move(folder)), volumeName_(std::move(volumeName)), shownPath_(std::move(shownPath)) {}
    std::unique_ptr<PlayerFile> openBeneath(const std::string& path, bool followLinks, platform::Status& status) const;

    platform::FileManager files_;
    platform::OpenFolder folder_;
    std::string volumeName_;
    std::string shownPath_;
};

} // namespace player
