// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for a player read from a disk image: any bytes as a whole disk, its partition
// map read, each FAT32, exFAT or HFS+ volume found (and the bytes themselves as each) opened, its whole
// tree walked, every file's layout checked, and the player's listing, looks and files read to their
// end. None may crash, hang, read past the bytes or allocate beyond what they hold (run with
// -malloc_limit_mb=64); a layout's extents follow one another within the file, and no read gives
// more than was asked or than the file holds.
#include "DamagedImage.h"
#include "ExfatVolume.h"
#include "FatVolume.h"
#include "ImagePlayer.h"
#include "MemoryImage.h"
#include "Partition.h"
#include "PartitionMap.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>

namespace {

using image::Volume;
using FileSystem = image::PartitionMap::FileSystem;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

void checkLayout(const Volume::Layout& layout, const Volume::Entry& file)
{
    std::uint64_t next = 0;
    for (const Volume::Extent& extent : layout.extents) {
        check(extent.fileOffset >= next && extent.length > 0);
        next = extent.fileOffset + extent.length;
    }
    check(next <= file.validSize);
    for (const Volume::Range& range : layout.guessed)
        check(range.begin < range.end && range.end <= file.validSize);
}

// Every folder and file below the top that can be read, each folder's clusters listed once, no
// more entries than the volume's bytes could hold.
void walk(const Volume& volume)
{
    std::set<std::uint32_t> listed;
    std::uint64_t budget = volume.source().size() / 32;
    std::vector<Volume::Entry> folders{volume.root()};
    while (!folders.empty()) {
        const Volume::Entry folder = folders.back();
        folders.pop_back();
        if (!listed.insert(folder.firstCluster).second)
            continue;
        // A folder none of whose bytes can be read is passed over, as the player's listing passes
        // over it, so that the rest of the volume and the player's files are still read.
        std::vector<Volume::Entry> entries;
        try {
            entries = volume.list(folder);
        } catch (const image::ImageReadError&) {
            continue;
        }
        if (entries.size() > budget)
            return;
        budget -= entries.size();
        for (const Volume::Entry& entry : entries) {
            check(!entry.name.empty() && entry.name.find('/') == std::string::npos);
            if (entry.folder)
                folders.push_back(entry);
            else
                checkLayout(volume.layout(entry), entry);
        }
    }
}

void readPlayer(const std::shared_ptr<const Volume>& volume)
{
    const auto player = image::ImagePlayer::onVolume(volume, "fuzz.img");
    platform::Status status;
    const auto music = player->listMusic(status);
    if (!music)
        return;
    const auto states = player->lookAtMusic(*music, {});
    check(states.size() == music->size());
    std::vector<std::byte> buffer(65536);
    for (const auto& entry : *music) {
        const auto file = player->openMusic(entry, status);
        if (!file)
            continue;
        check(file->descriptor() == -1);
        const std::uint64_t size = static_cast<std::uint64_t>(file->state().st_size);
        std::uint64_t at = 0;
        // A file may claim 4 GB of zeros past a short valid length: a few pieces tell enough.
        for (int piece = 0; piece < 64; ++piece) {
            const auto got = file->readAt(at, buffer, status);
            if (!got || *got == 0)
                break;
            check(*got <= buffer.size() && at + *got <= size);
            at += *got;
        }
        player->imageOffsetOf(entry);
    }
    player->answers();
}

void openAndRead(std::shared_ptr<const image::ByteSource> source, FileSystem fileSystem)
{
    try {
        const std::shared_ptr<const Volume> volume = image::ImagePlayer::openVolume(std::move(source), fileSystem);
        walk(*volume);
        readPlayer(volume);
    } catch (const image::DamagedImage&) {
    } catch (const image::ImageReadError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto disk = std::make_shared<image::MemoryImage>(std::span(reinterpret_cast<const std::byte*>(data), size));
    const image::PartitionMap map = image::PartitionMap::read(*disk);
    for (const image::PartitionMap::Entry& entry : map.entries()) {
        check(entry.offset < size);
        if (entry.fileSystem != FileSystem::Unknown)
            openAndRead(std::make_shared<image::Partition>(disk, entry.offset, entry.size), entry.fileSystem);
    }
    // The bytes as each kind of volume, whatever the map said, to reach the readers past a check
    // that the map's probe makes first.
    openAndRead(disk, FileSystem::Fat32);
    openAndRead(disk, FileSystem::Exfat);
    openAndRead(disk, FileSystem::HfsPlus);
    return 0;
}
