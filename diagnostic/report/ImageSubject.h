// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskImage.h"
#include "HfsVolume.h"
#include "ImagePlayer.h"
#include "PartitionMap.h"
#include "PlistValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace diagnostic {

// A player read from a disk image or an unmounted block device, for a report on it: the player
// itself (image::ImagePlayer), the image's partitions, in place of the mounted media, and the
// facts its file system keeps of itself. Opened read-only; never written.
class ImageSubject {
public:
    // What the player's file system says of itself, read from its bytes.
    struct OwnFacts {
        std::string fileSystem;        // "FAT32", "exFAT", "HFS+", "HFSX"
        std::string label;             // empty when the volume has none
        std::uint32_t clusterSize = 0; // bytes: a FAT cluster, an HFS+ allocation block
        bool dirty = false;            // not cleanly unmounted (FAT's dirty bit, HFS+'s unmounted bit unset)
        bool hfs = false;              // HFS+ or HFSX, which may carry a journal
        std::optional<image::HfsVolume::Journal> journal;  // HFS+'s journal; none without one
    };

    // Opens the image or device at `path` and the player in it, with the rescue map at `mapPath`,
    // or else the one beside the image (RescueMap::besideImage), if any. None with `failure` one
    // whole line for standard error (in English, ending with a newline): the path cannot be
    // opened, may not be read by this user (and what to do), or holds no volume with the
    // player's folder, or the map cannot be read or used.
    static std::unique_ptr<ImageSubject> open(const std::string& path, std::string& failure,
                                              const std::optional<std::string>& mapPath = std::nullopt);

    const image::ImagePlayer& player() const { return *player_; }
    // The partitions as "volumes" lists them: one dictionary each, with the map's kind, the
    // partition's type (and name, where the map gives one), offset and size in bytes, the file
    // system found at its start, and "player" on the one the report reads.
    platform::PlistValue volumes() const;
    OwnFacts ownFacts() const;
    // The rescue map's path; empty for an image without one.
    const std::string& mapPath() const { return mapPath_; }

private:
    ImageSubject(std::shared_ptr<const image::DiskImage> disk, image::PartitionMap map,
                 std::unique_ptr<image::ImagePlayer> player)
        : disk_(std::move(disk)), map_(std::move(map)), player_(std::move(player)) {}

    std::shared_ptr<const image::DiskImage> disk_;
    image::PartitionMap map_;
    std::unique_ptr<image::ImagePlayer> player_;
    std::string mapPath_;
};

} // namespace diagnostic
