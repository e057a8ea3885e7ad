// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ByteSource.h"
#include "PartitionMap.h"
#include "PlayerFiles.h"
#include "RescueMap.h"
#include "Volume.h"

#include <map>
#include <memory>
#include <set>

namespace image {

// A player read from a disk image or an unmounted block device, never mounted and never written:
// the file system of its data partition read from the bytes. The music folder's tree is read once,
// when the player is opened; the player then changes no more, and every operation is safe on any
// thread. Its files have no descriptors. An image that comes with a rescue map has its files'
// reads fail wherever they meet an area that the rescue did not read.
class ImagePlayer final : public player::PlayerFiles {
public:
    // Opens the player on the whole disk `image`: the first partition (or the whole disk) that
    // holds a FAT32, exFAT or HFS+ volume with the player's folder, else the first with such a
    // volume. None with `status` saying why: ENOENT for no such volume, EIO for one too damaged to
    // open, the image's reason where it cannot be read.
    // `rescueMap`, where given, is the image's rescue map.
    static std::unique_ptr<ImagePlayer> open(std::shared_ptr<const ByteSource> image, platform::Status& status,
                                             std::shared_ptr<const RescueMap> rescueMap = nullptr);
    // The player on a volume already open; `shownPath` names the image in messages.
    static std::unique_ptr<ImagePlayer> onVolume(std::shared_ptr<const Volume> volume, std::string shownPath,
                                                 std::shared_ptr<const RescueMap> map = nullptr);
    // Opens the volume of `fileSystem` on `partition`; throws as the volumes' open does, and
    // DamagedImage for a file system that cannot be read here.
    static std::shared_ptr<const Volume> openVolume(std::shared_ptr<const ByteSource> partition,
                                                    PartitionMap::FileSystem fileSystem);

    const std::string& volumeName() const override { return volumeName_; }
    const std::string& shownPath() const override { return shownPath_; }
    using PlayerFiles::listMusic;
    std::optional<std::vector<MusicEntry>> listMusic(platform::Status& status,
                                                     std::vector<UnlistedFolder>& unlisted) const override;
    std::vector<std::optional<struct stat>> lookAtMusic(const std::vector<MusicEntry>& entries,
                                                        std::stop_token stop) const override;
    std::unique_ptr<player::PlayerFile> openMusic(const MusicEntry& entry, platform::Status& status) const override;
    std::unique_ptr<player::PlayerFile> openControlFile(player::PlayerLayout::ControlFile file,
                                                        platform::Status& status) const override;
    std::optional<std::vector<FolderEntry>> listFolder(std::string_view folder) const override;
    // The volume's size and cluster size; it is mounted nowhere, and its free space is not counted.
    FileSystem fileSystem() const override;
    bool answers() const override;

    // Where the first cluster of `entry`, a file of the listing, lies in the whole image, for
    // reading the songs in the disk's order; none for an empty file and one not listed.
    std::optional<std::uint64_t> imageOffsetOf(const MusicEntry& entry) const;
    const Volume& volume() const { return *volume_; }

    // The bytes of files that lie on the disk (those a cluster holds), and how many of them lie in
    // areas that the rescue map says were not rescued: none of them without a map.
    struct Rescue {
        std::uint64_t bytes = 0;
        std::uint64_t unrescued = 0;
        bool operator==(const Rescue&) const = default;
    };
    // The rescue map the image came with; none without one.
    const RescueMap* rescueMap() const { return map_.get(); }
    // Of the file at `path` below the music folder, as listMusic gives it; none for one not
    // listed or whose place cannot be read.
    std::optional<Rescue> rescueOfMusic(std::string_view path) const;
    // Of every file of the listing.
    Rescue rescueOfMusic() const;
    // Of one of the player's other files; none for one that is not there or cannot be read.
    std::optional<Rescue> rescueOf(player::PlayerLayout::ControlFile file) const;
private:
    ImagePlayer(std::shared_ptr<const Volume> volume, std::string shownPath, std::shared_ptr<const RescueMap> map);
    std::optional<Rescue> rescueOfEntry(const Volume::Entry& entry) const;
    void readMusicTree();
    std::unique_ptr<player::PlayerFile> openEntry(const Volume::Entry& entry, const std::string& path,
                                                  platform::Status& status) const;
    struct stat stateOf(const Volume::Entry& entry) const;

    std::shared_ptr<const Volume> volume_;
    std::shared_ptr<const RescueMap> map_;
    std::string shownPath_;
    std::string volumeName_;
    platform::Status musicStatus_;
    std::vector<MusicEntry> music_;
    std::vector<UnlistedFolder> unlisted_;  // in the order of the listing
    std::map<std::string, Volume::Entry, std::less<>> files_;
    std::set<std::string, std::less<>> folders_;
};

} // namespace image
