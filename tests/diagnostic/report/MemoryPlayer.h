// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFiles.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace diagnostic::samples {

// A player held in memory: its regular files and folders at their paths below the top of its
// volume, each file with its bytes and state, read through no descriptor. The second kind of
// player, beside the mounted one, that the report must not tell apart.
class MemoryPlayer final : public player::PlayerFiles {
public:
    // The regular files and folders below `top`, a folder of this machine, with their states; a
    // link is left out. The file system is said to be `fileSystem`.
    MemoryPlayer(const std::string& top, std::string volumeName, FileSystem fileSystem);

    // Every read of the file at `path` (below the top of the volume) fails from now on, as on a
    // player whose blocks there are damaged.
    void failReads(const std::string& path) { failing_.insert(path); }

    const std::string& volumeName() const override { return volumeName_; }
    const std::string& shownPath() const override { return shownPath_; }
    std::optional<std::vector<MusicEntry>> listMusic(platform::Status& status) const override;
    std::vector<std::optional<struct stat>> lookAtMusic(const std::vector<MusicEntry>& entries,
                                                        std::stop_token stop) const override;
    std::unique_ptr<player::PlayerFile> openMusic(const MusicEntry& entry, platform::Status& status) const override;
    std::unique_ptr<player::PlayerFile> openControlFile(player::PlayerLayout::ControlFile file,
                                                        platform::Status& status) const override;
    std::optional<std::vector<FolderEntry>> listFolder(std::string_view folder) const override;
    FileSystem fileSystem() const override { return fileSystem_; }
    bool answers() const override { return true; }

private:
    struct File {
        struct stat state;
        std::shared_ptr<const std::string> bytes;
    };
    std::unique_ptr<player::PlayerFile> open(const std::string& path, platform::Status& status) const;

    std::string volumeName_;
    std::string shownPath_;
    FileSystem fileSystem_;
    std::map<std::string, File> files_;
    std::map<std::string, struct stat> folders_;
    std::set<std::string> failing_;
};

} // namespace diagnostic::samples
