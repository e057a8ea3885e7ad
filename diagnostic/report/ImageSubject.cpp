// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageSubject.h"

#include "DamagedImage.h"
#include "ImageReadError.h"
#include "PlayerLayout.h"
#include "ReadableName.h"

#include <cerrno>

namespace diagnostic {
namespace {

using image::PartitionMap;

// The messages of open are built here as whole lines ending in a newline, ready to be printed as
// they are. The path goes through readableName first.
std::string line(const std::string& path, const std::string& text)
{
    return "tracebox: " + platform::readableName(path) + text + "\n";
}

// Turns the error code of a failed step into advice for the user. ENOENT stands here for an image
// without a usable volume, so open must handle a missing path itself before it calls this.
std::string whyNot(const std::string& path, const platform::Status& status)
{
    switch (status.code()) {
    case EACCES:
    case EPERM:
        return line(path, " may not be read by this user: add the user to the group disk (sudo adduser \"$USER\" disk, "
                          "then log in again) or run tracebox as root");
    case EINVAL:
        return line(path, " is no disk image and no block device");
    case ENOENT:
        return line(path, " holds no player: no FAT32, exFAT or HFS+ volume was found in it");
    case EIO:
        return line(path, " holds no player that can be read: " + platform::Status::reasonOf(EIO));
    default:
        return line(path, " cannot be read as a disk image: " + platform::Status::reasonOf(status.code()));
    }
}

} // namespace

// Goes from the cheapest check to the deepest: the rescue map, the image, its partitions, the
// volume, then the player's folder. Each way out with null has set `failure`; on success it is
// left untouched.
std::unique_ptr<ImageSubject> ImageSubject::open(const std::string& path, std::string& failure,
                                                 const std::optional<std::string>& mapPath)
{
    std::shared_ptr<const image::RescueMap> rescueMap;
    // A map named by the caller wins over one lying beside the image. Either way, once a map is
    // chosen it must load: one that cannot be used ends the open instead of being ignored.
    const std::optional<std::string> mapFile = mapPath ? mapPath : image::RescueMap::besideImage(path);
    if (mapFile) {
        image::RescueMap::Failure why;
        std::optional<image::RescueMap> read = image::RescueMap::load(*mapFile, why);
        if (!read) {
            failure = "tracebox: the rescue map " + platform::readableName(*mapFile) + " cannot be used: " + why.describe() + "\n";
            return nullptr;
        }
        rescueMap = std::make_shared<const image::RescueMap>(std::move(*read));
    }
    platform::Status status;
    std::shared_ptr<const image::DiskImage> disk = image::DiskImage::open(path, status);
    if (!disk) {
        // A path that does not exist is not one that holds no volume.
        failure = status.code() == ENOENT ? line(path, " does not exist") : whyNot(path, status);
        return nullptr;
    }
    std::optional<PartitionMap> map;
    // A read error in the partition map arrives as an exception, unlike the other steps' status.
    // It is caught here so that callers have only the null result and `failure` to deal with.
    try {
        map = PartitionMap::read(*disk);
    } catch (const image::ImageReadError& error) {
        failure = whyNot(path, error.status());
        return nullptr;
    }
    // `disk` is passed as a copy because the subject takes it over below, while the rescue map is
    // not needed here again and is moved.
    std::unique_ptr<image::ImagePlayer> player = image::ImagePlayer::open(disk, status, std::move(rescueMap));
    if (!player) {
        failure = whyNot(path, status);
        return nullptr;
    }
    // As for a mounted volume, a player is a volume with the player's folder.
    std::unique_ptr<ImageSubject> subject(new ImageSubject(std::move(disk), std::move(*map), std::move(player)));
    // The subject is built before this check because the check and its message use its own
    // player() and ownFacts(). On failure its unique_ptr releases it together with the image.
    if (!subject->player().listFolder(player::PlayerLayout::controlFolder)) {
        failure = line(path, " holds no player: its " + subject->ownFacts().fileSystem + " volume has no "
                                 + std::string(player::PlayerLayout::controlFolder) + " folder");
        return nullptr;
    }
    // Empty when no map was named or found.
    subject->mapPath_ = mapFile.value_or("");
    return subject;
}

platform::PlistValue ImageSubject::volumes() const
{
    // The player's partition is recognised by where it starts: if its volume begins at byte
    // 1,048,576, the entry with that same offset is marked. The other entries get no "player" key
    // at all, rather than "false".
    const std::uint64_t playerOffset = player_->volume().source().offsetInImage();
    platform::PlistValue::Array partitions;
    for (const PartitionMap::Entry& entry : map_.entries()) {
        platform::PlistValue partition;
        partition.append("map", PartitionMap::nameOf(entry.map));
        if (!entry.type.empty())
            partition.append("type", entry.type);
        if (!entry.name.empty())
            partition.append("name", entry.name);
        partition.append("offset", entry.offset);
        partition.append("size", entry.size);
        partition.append("file system", PartitionMap::nameOf(entry.fileSystem));
        if (entry.offset == playerOffset)
            partition.append("player", "true");
        partitions.push_back(std::move(partition));
    }
    return platform::PlistValue(std::move(partitions));
}

ImageSubject::OwnFacts ImageSubject::ownFacts() const
{
    const image::Volume& volume = player_->volume();
    OwnFacts facts;
    // The type is determined from the image at the volume's own offset, so it does not depend on
    // what a partition map declares.
    facts.fileSystem = PartitionMap::nameOf(PartitionMap::fileSystemAt(*disk_, volume.source().offsetInImage()));
    facts.label = volume.label();
    facts.clusterSize = volume.clusterSize();
    facts.dirty = volume.dirty();
    // Only an HFS+ volume can be asked for a journal. For other volumes the cast gives null and
    // both fields keep their initial values.
    if (const auto* hfs = dynamic_cast<const image::HfsVolume*>(&volume)) {
        facts.hfs = true;
        facts.journal = hfs->journal();
    }
    return facts;
}

} // namespace diagnostic
