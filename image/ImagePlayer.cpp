// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImagePlayer.h"

#include "DamagedImage.h"
#include "ExfatVolume.h"
#include "FatVolume.h"
#include "HfsVolume.h"
#include "ImageFile.h"
#include "Partition.h"

#include <algorithm>
#include <cerrno>
#include <set>

namespace image {
namespace {

// Folders deeper than this below the music folder are not descended.
constexpr int depthLimit = 64;

// The players' file systems compare names without regard to case (HFSX aside); the player's own
// names are ASCII.
bool sameName(std::string_view a, std::string_view b)
{
    // The four-iterator form of std::equal also compares the lengths, so a name never matches one
    // that it merely begins.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Only a to z are folded ('a', 97, becomes 65); any other byte, such as one of a
        // multi-byte character, must match exactly.
        const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
        return fold(x) == fold(y);
    });
}

// Gives the first match in the order the volume lists the folder. What list throws passes through
// to the caller, so every caller of walk has to catch it.
std::optional<Volume::Entry> find(const Volume& volume, const Volume::Entry& folder, std::string_view name)
{
    for (Volume::Entry& entry : volume.list(folder))
        if (sameName(entry.name, name))
            return std::move(entry);
    return std::nullopt;
}

// The entry at `path` ("a/b/c") below the top; none where a component is missing or not a folder.
std::optional<Volume::Entry> walk(const Volume& volume, std::string_view path)
{
    // Starting at the root means an empty path gives the top folder itself, so listFolder("")
    // lists the top.
    std::optional<Volume::Entry> at = volume.root();
    while (!path.empty() && at) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        // A file in the middle of the path ends the walk: `at` becomes empty, and the loop
        // condition stops before the next component is looked up.
        at = at->folder ? find(volume, *at, name) : std::nullopt;
        // For "a/b/c" the first round looks up "a" and leaves "b/c"; the last round finds no
        // slash, takes "c" whole and leaves nothing.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return at;
}

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// HFS+ and HFSX share one reader. Unknown leaves the switch and reaches the throw, so the pointer
// returned always comes from one of the volume classes.
std::shared_ptr<const Volume> ImagePlayer::openVolume(std::shared_ptr<const ByteSource> partition,
                                                      PartitionMap::FileSystem fileSystem)
{
    switch (fileSystem) {
    case PartitionMap::FileSystem::Fat32: return FatVolume::open(std::move(partition));
    case PartitionMap::FileSystem::Exfat: return ExfatVolume::open(std::move(partition));
    case PartitionMap::FileSystem::HfsPlus:
    case PartitionMap::FileSystem::Hfsx: return HfsVolume::open(std::move(partition));
    case PartitionMap::FileSystem::Unknown: break;
    }
    throw DamagedImage("the file system cannot be read from an image");
}

std::unique_ptr<ImagePlayer> ImagePlayer::open(std::shared_ptr<const ByteSource> image, platform::Status& status,
                                               std::shared_ptr<const RescueMap> rescueMap)
{
    std::shared_ptr<const Volume> chosen;
    // This answer stands if no partition is of a known file system; a failure met below replaces
    // it.
    status = platform::Status::failure("open player", image->shownPath(), ENOENT);
    try {
        const PartitionMap map = PartitionMap::read(*image);
        for (const PartitionMap::Entry& entry : map.entries()) {
            if (entry.fileSystem == PartitionMap::FileSystem::Unknown)
                continue;
            // Each partition has its own try, so one that is damaged or unreadable does not keep a
            // later one from being opened.
            try {
                auto partition = std::make_shared<Partition>(image, entry.offset, entry.size);
                std::shared_ptr<const Volume> volume = openVolume(std::move(partition), entry.fileSystem);
                // The walk reads folders and may throw. It comes before `chosen` is set, so a
                // volume on which it fails is not taken, even as a fallback.
                const bool player = walk(*volume, player::PlayerLayout::controlFolder).has_value();
                // The first volume that opens is held as a fallback, and one with the control
                // folder replaces it and ends the search. With A lacking the folder and B having
                // it, B is taken; with both lacking it, A stays.
                if (!chosen || player)
                    chosen = std::move(volume);
                if (player)
                    break;
            } catch (const DamagedImage&) {
                // A failure counts only while there is no fallback; among several failures the
                // last one is reported.
                if (!chosen)
                    status = platform::Status::failure("open player", image->shownPath(), EIO);
            } catch (const ImageReadError& error) {
                if (!chosen)
                    status = error.status();
            }
        }
    } catch (const ImageReadError& error) {
        // Here the partition map itself could not be read, so there are no partitions to try.
        status = error.status();
        return nullptr;
    }
    if (!chosen)
        return nullptr;
    // Clears the ENOENT set at the start and any failure of a partition passed over. A music
    // folder that cannot be read does not fail the opening: it is kept in musicStatus_ for
    // listMusic to report.
    status = platform::Status::success();
    return onVolume(std::move(chosen), image->shownPath(), std::move(rescueMap));
}

// The constructor is private, so std::make_unique cannot reach it. The tree is read before the
// pointer is handed out; after that the const methods only read what was stored, which is what
// lets threads share the player without a lock.
std::unique_ptr<ImagePlayer> ImagePlayer::onVolume(std::shared_ptr<const Volume> volume, std::string shownPath,
                                                   std::shared_ptr<const RescueMap> map)
{
    std::unique_ptr<ImagePlayer> player(new ImagePlayer(std::move(volume), std::move(shownPath), std::move(map)));
    player->readMusicTree();
    return player;
}

// The initializer of volumeName_ must use the members, since the parameters have been moved from
// by then. It relies on volume_ and shownPath_ being declared before volumeName_ in the class. A
// volume without a label is named after the last part of the image's path.
ImagePlayer::ImagePlayer(std::shared_ptr<const Volume> volume, std::string shownPath,
                         std::shared_ptr<const RescueMap> map)
    : volume_(std::move(volume)), map_(std::move(map)), shownPath_(std::move(shownPath)),
      volumeName_(volume_->label().empty() ? baseName(shownPath_) : volume_->label())
{
}

// Fills music_, files_, folders_ and unlisted_, or sets musicStatus_ where the music folder itself
// fails. It is to run once, as it adds to these containers without clearing them.
void ImagePlayer::readMusicTree()
{
    const std::string musicPath = shownPath_ + "/" + std::string(player::PlayerLayout::musicFolder);
    std::optional<Volume::Entry> music;
    try {
        music = walk(*volume_, player::PlayerLayout::musicFolder);
    } catch (const ImageReadError& error) {
        // The error is built anew to name the music folder instead of the image, keeping the
        // system's code.
        musicStatus_ = platform::Status::failure("list folder", musicPath, error.status().code());
        return;
    } catch (const DamagedImage&) {
        musicStatus_ = platform::Status::failure("list folder", musicPath, EIO);
        return;
    }
    if (!music || !music->folder) {
        musicStatus_ = platform::Status::failure("open folder", musicPath, music ? ENOTDIR : ENOENT);
        return;
    }
    // Each folder's clusters are listed once: folders that share them, or lead back to one
    // above, are passed over. No more entries are taken than the volume's bytes could hold, however
    // folders' chains run into one another.
    std::set<std::uint32_t> listed;
    // At 32 bytes an entry, a volume of 1 MiB allows 32768 entries over all folders together.
    std::uint64_t budget = volume_->source().size() / 32;
    // A lambda cannot name itself, so it is handed itself as `self`. `prefix` is the folder's path
    // below the music folder, empty for the music folder.
    const auto descend = [&](const auto& self, const Volume::Entry& folder, const std::string& prefix, int depth) -> void {
        // Folders with first cluster 0 are not recorded, or the second of them would be taken for
        // a repeat of the first. For the others, insert reports whether the cluster is new, which
        // also ends loops.
        if (folder.firstCluster != 0 && !listed.insert(folder.firstCluster).second)
            return;
        std::vector<Volume::Entry> entries;
        int code = 0;
        try {
            entries = volume_->list(folder);
        } catch (const ImageReadError& error) {
            // Zero means success below, so an error that carries no code must become EIO to be
            // noticed.
            code = error.status().code() != 0 ? error.status().code() : EIO;
        } catch (const std::exception&) {
            code = EIO;  // a damaged folder
        }
        // A subfolder that cannot be read is passed over and named; the music folder itself
        // cannot be listed at all.
        if (code != 0 && prefix.empty())
            musicStatus_ = platform::Status::failure("list folder", musicPath, code);
        else if (code != 0)
            unlisted_.push_back({prefix, code});
        if (code != 0)
            return;
        // A folder is taken whole or not at all. Testing before the subtraction keeps the unsigned
        // budget from wrapping round to a huge number.
        if (entries.size() > budget)
            return;
        budget -= entries.size();
        // Sorting makes the listing independent of the order on the disk. As a subfolder is
        // descended at its place, its files come before the names that follow it.
        std::sort(entries.begin(), entries.end(), [](const Volume::Entry& a, const Volume::Entry& b) { return a.name < b.name; });
        for (Volume::Entry& entry : entries) {
            // With prefix "A/B" and name "c" the path is "A/B/c"; directly in the music folder it
            // is just the name, with no leading slash.
            std::string path = prefix.empty() ? entry.name : prefix + "/" + entry.name;
            if (entry.folder) {
                // Recorded even when it is not descended, so that openMusic can answer EISDIR for
                // it.
                folders_.insert(path);
                // The music folder is depth 0, so folders at depth 64 are still listed, but their
                // subfolders are not.
                if (depth < depthLimit)
                    self(self, entry, path, depth + 1);
            } else if (files_.emplace(path, entry).second) {
                // The map has copied the path as its key, so it may be moved here. A second file
                // with the same path is not emplaced and not listed, which keeps one entry in
                // music_ for each in files_.
                music_.push_back({std::move(path), EntryKind::File});
            }
        }
    };
    descend(descend, *music, "", 0);
}

// Replays what readMusicTree stored, without reading the image again.
std::optional<std::vector<player::PlayerFiles::MusicEntry>> ImagePlayer::listMusic(platform::Status& status,
                                                                                  std::vector<UnlistedFolder>& unlisted) const
{
    if (!musicStatus_.ok()) {
        // Cleared so that the caller does not mistake names from an earlier call for a result of
        // this one.
        unlisted.clear();
        status = musicStatus_;
        return std::nullopt;
    }
    unlisted = unlisted_;
    return music_;
}

struct stat ImagePlayer::stateOf(const Volume::Entry& entry) const
{
    // Zeroed first, so fields that are not set below, such as owner and device, read as 0.
    struct stat state {};
    state.st_mode = (entry.folder ? S_IFDIR | 0555 : S_IFREG | 0444);
    state.st_nlink = 1;
    // The partition's start is added, so the number counts from the start of the whole image.
    state.st_ino = static_cast<ino_t>(volume_->source().offsetInImage() + entry.entryOffset);
    state.st_size = static_cast<off_t>(entry.size);
    state.st_blksize = static_cast<blksize_t>(volume_->clusterSize());
    const std::uint64_t cluster = volume_->clusterSize();
    // st_blocks counts units of 512 bytes, here for whole clusters: 5000 bytes in clusters of 4096
    // round up to 2 clusters, 16 blocks. An empty file gets 0. The cluster size must not be 0.
    state.st_blocks = static_cast<blkcnt_t>((entry.size + cluster - 1) / cluster * (cluster / 512));
    state.st_mtim = entry.modified;
    state.st_atim = entry.accessed;
    // The entry's modification time also serves as the change time.
    state.st_ctim = entry.modified;
    return state;
}

std::vector<std::optional<struct stat>> ImagePlayer::lookAtMusic(const std::vector<MusicEntry>& entries,
                                                                 std::stop_token stop) const
{
    // The result has one slot for each entry, in the same order. Slots stay empty for folders, for
    // paths not listed and for those not reached before a stop.
    std::vector<std::optional<struct stat>> states(entries.size());
    for (std::size_t i = 0; i < entries.size() && !stop.stop_requested(); ++i) {
        const auto found = files_.find(entries[i].path);
        if (entries[i].kind == EntryKind::File && found != files_.end())
            states[i] = stateOf(found->second);
    }
    return states;
}

// The common end of openMusic and openControlFile. `path` is used for messages and the file's
// shown name only; the bytes are found through `entry`.
std::unique_ptr<player::PlayerFile> ImagePlayer::openEntry(const Volume::Entry& entry, const std::string& path,
                                                           platform::Status& status) const
{
    const std::string shown = shownPath_ + "/" + path;
    if (entry.folder) {
        status = platform::Status::failure("open", shown, EISDIR);
        return nullptr;
    }
    try {
        Volume::Layout layout = volume_->layout(entry);
        // The file shares ownership of the volume and the map, so it stays usable after the player
        // is gone.
        return std::make_unique<ImageFile>(volume_, std::move(layout), entry.validSize, stateOf(entry), shown, map_);
    } catch (const ImageReadError& error) {
        status = platform::Status::failure("open", shown, error.status().code());
    } catch (const DamagedImage&) {
        status = platform::Status::failure("open", shown, EIO);
    }
    return nullptr;
}

std::unique_ptr<player::PlayerFile> ImagePlayer::openMusic(const MusicEntry& entry, platform::Status& status) const
{
    // The listing's paths start below the music folder; this one starts at the top of the volume
    // and serves for messages.
    const std::string path = player::PlayerLayout::pathOfMusic(entry.path);
    const auto found = files_.find(entry.path);
    if (found == files_.end() || entry.kind != EntryKind::File) {
        // A path in folders_ was seen as a folder when the tree was read; anything else is
        // reported as missing.
        status = platform::Status::failure("open", shownPath_ + "/" + path, folders_.contains(entry.path) ? EISDIR : ENOENT);
        return nullptr;
    }
    return openEntry(found->second, path, status);
}

std::unique_ptr<player::PlayerFile> ImagePlayer::openControlFile(player::PlayerLayout::ControlFile file,
                                                                 platform::Status& status) const
{
    const std::string path = player::PlayerLayout::pathOf(file);
    std::optional<Volume::Entry> entry;
    try {
        // Control files are not part of the stored tree, so the path is walked on the volume at
        // each call.
        entry = walk(*volume_, path);
    } catch (const ImageReadError& error) {
        status = platform::Status::failure("open", shownPath_ + "/" + path, error.status().code());
        return nullptr;
    } catch (const DamagedImage&) {
        status = platform::Status::failure("open", shownPath_ + "/" + path, EIO);
        return nullptr;
    }
    if (!entry) {
        status = platform::Status::failure("open", shownPath_ + "/" + path, ENOENT);
        return nullptr;
    }
    // An entry that turns out to be a folder is refused there with EISDIR.
    return openEntry(*entry, path, status);
}

std::optional<std::vector<player::PlayerFiles::FolderEntry>> ImagePlayer::listFolder(std::string_view folder) const
{
    try {
        const std::optional<Volume::Entry> at = walk(*volume_, folder);
        if (!at || !at->folder)
            return std::nullopt;
        std::vector<FolderEntry> entries;
        for (const Volume::Entry& entry : volume_->list(*at))
            entries.push_back({Volume::pathSafe(entry.name), stateOf(entry)});
        // Sorted after pathSafe has been applied, so the order is that of the names handed out.
        std::sort(entries.begin(), entries.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        return entries;
    } catch (const ImageReadError&) {
        return std::nullopt;
    } catch (const DamagedImage&) {
        return std::nullopt;
    }
}

player::PlayerFiles::FileSystem ImagePlayer::fileSystem() const
{
    FileSystem facts;
    facts.capacity = volume_->source().size();
    facts.blockSize = volume_->clusterSize();
    return facts;
}

bool ImagePlayer::answers() const
{
    std::byte first[512];
    const ByteSource& source = volume_->source();
    platform::Status status;
    // A source shorter than 512 bytes is asked only for what it has, as a longer read would fail
    // for its range. The reason for a failure is dropped.
    return source.readAt(0, std::span(first, std::min<std::uint64_t>(sizeof first, source.size())), status);
}

std::optional<std::uint64_t> ImagePlayer::imageOffsetOf(const MusicEntry& entry) const
{
    const auto found = files_.find(entry.path);
    if (found == files_.end() || found->second.size == 0)
        return std::nullopt;
    try {
        const Volume::Layout layout = volume_->layout(found->second);
        // The first extent must hold byte 0 of the file; otherwise the place of its beginning is
        // not known.
        if (layout.extents.empty() || layout.extents.front().fileOffset != 0)
            return std::nullopt;
        // Extents count from the start of the volume: in a partition at 1048576, a volume offset
        // of 4096 lies at 1052672 in the image.
        return volume_->source().offsetInImage() + layout.extents.front().volumeOffset;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<ImagePlayer::Rescue> ImagePlayer::rescueOfEntry(const Volume::Entry& entry) const
{
    if (entry.folder)
        return std::nullopt;
    try {
        const Volume::Layout layout = volume_->layout(entry);
        const std::uint64_t base = volume_->source().offsetInImage();
        Rescue rescue;
        for (const Volume::Extent& extent : layout.extents) {
            // Extents are expected in the order of the file, so the first one at or past validSize
            // ends the count. It also keeps the subtraction below from wrapping.
            if (extent.fileOffset >= entry.validSize)
                break;
            // With validSize 5000 and two extents of 4096 bytes, the second counts only 904.
            const std::uint64_t length = std::min(extent.length, entry.validSize - extent.fileOffset);
            rescue.bytes += length;
            // The map is asked by offsets in the whole image, hence `base`; the second argument is
            // the end of the stretch, not its length.
            if (map_)
                rescue.unrescued += map_->unrescuedIn(base + extent.volumeOffset, base + extent.volumeOffset + length);
        }
        return rescue;
    } catch (const ImageReadError&) {
        return std::nullopt;
    } catch (const DamagedImage&) {
        return std::nullopt;
    }
}

std::optional<ImagePlayer::Rescue> ImagePlayer::rescueOfMusic(std::string_view path) const
{
    const auto found = files_.find(path);
    if (found == files_.end())
        return std::nullopt;
    return rescueOfEntry(found->second);
}

ImagePlayer::Rescue ImagePlayer::rescueOfMusic() const
{
    Rescue all;
    // A file whose layout cannot be read adds to neither total, so the sum can cover fewer files
    // than the listing.
    for (const auto& [path, entry] : files_)
        if (const std::optional<Rescue> rescue = rescueOfEntry(entry)) {
            all.bytes += rescue->bytes;
            all.unrescued += rescue->unrescued;
        }
    return all;
}

std::optional<ImagePlayer::Rescue> ImagePlayer::rescueOf(player::PlayerLayout::ControlFile file) const
{
    try {
        // The walk can throw, which is what the handlers here are for; rescueOfEntry catches its
        // own errors.
        const std::optional<Volume::Entry> entry = walk(*volume_, player::PlayerLayout::pathOf(file));
        return entry ? rescueOfEntry(*entry) : std::nullopt;
    } catch (const ImageReadError&) {
        return std::nullopt;
    } catch (const DamagedImage&) {
        return std::nullopt;
    }
}

} // namespace image
