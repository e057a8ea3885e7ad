// SPDX-License-Identifier: GPL-3.0-or-later
#include "MountedPlayer.h"

#include "Host.h"
#include "MachineFiles.h"
#include "MountedFile.h"
#include "PathString.h"
#include "WorkerThreads.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <thread>

namespace player {
namespace {

// The failures of a look at a file that mean the player no longer answers.
bool playerGone(int code) { return code == EIO || code == ENOTCONN || code == ENODEV || code == ENXIO; }

// Entries from `begin` to `end` of a listing, all in the folder `folder` (relative to the music
// folder, empty for the music folder itself).
struct Run {
    std::string folder;
    std::size_t begin;
    std::size_t end;
};

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The runs of regular files of `entries` that share a folder: the listing gives a folder's files
// one after another, but for its subfolders' among them.
std::vector<Run> runsOfFiles(const std::vector<PlayerFiles::MusicEntry>& entries)
{
    std::vector<Run> runs;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (entries[index].kind != PlayerFiles::EntryKind::File)
            continue;
        std::string folder = folderOf(entries[index].path);
        if (runs.empty() || runs.back().folder != folder || runs.back().end != index)
            runs.push_back({std::move(folder), index, index + 1});
        else
            runs.back().end = index + 1;
    }
    return runs;
}

// The type of a file system in user space (FUSE), as statfs gives it.
constexpr decltype(statfs::f_type) fuseMagic = 0x65735546;

// What the file system maps of a file's first byte.
enum class Mapped { Place, NoPlace, Unsupported };

// The physical place of the first byte of the file open at `fd`: NoPlace for an empty file, one
// held inline or one whose first bytes are not yet on the disk; Unsupported where the file system
// keeps no map at all.
Mapped firstPlace(int fd, std::uint64_t& place)
{
    // The request with room for one extent after it, as the kernel lays it out.
    // Its fields are written and read through their offsets: the request's type ends in an
    // array of no size, which C++ does not know.
    alignas(fiemap) std::byte bytes[sizeof(fiemap) + sizeof(fiemap_extent)] {};
    const auto put = [&bytes](std::size_t offset, auto value) { std::memcpy(bytes + offset, &value, sizeof value); };
    put(offsetof(fiemap, fm_start), std::uint64_t{0});
    put(offsetof(fiemap, fm_length), std::uint64_t{1});
    put(offsetof(fiemap, fm_extent_count), std::uint32_t{1});
    if (::ioctl(fd, FS_IOC_FIEMAP, bytes) != 0)
        return errno == EOPNOTSUPP || errno == ENOTTY || errno == EINVAL ? Mapped::Unsupported : Mapped::NoPlace;
    std::uint32_t mapped = 0;
    std::memcpy(&mapped, bytes + offsetof(fiemap, fm_mapped_extents), sizeof mapped);
    fiemap_extent first {};
    std::memcpy(&first, bytes + sizeof(fiemap), sizeof first);
    constexpr std::uint32_t placeless = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_DATA_INLINE |
                                        FIEMAP_EXTENT_NOT_ALIGNED | FIEMAP_EXTENT_ENCODED;
    if (mapped == 0 || (first.fe_flags & placeless) != 0 || first.fe_logical > 0)
        return Mapped::NoPlace;
    place = first.fe_physical;
    return Mapped::Place;
}


// Calls `look(folderFd, name, index)` for each file of `runs` (of `entries`), in its folder opened
// beneath `music` through no link; the folders are shared out among a few threads. `look` answers
// whether the player is gone: then, as when a folder cannot be opened for that reason or `stop`
// is asked, every thread ends at its next file, and no look more waits for a device that is gone.
template <typename Look>
void lookInRuns(const platform::OpenFolder& music, const std::vector<Run>& runs,
                const std::vector<PlayerFiles::MusicEntry>& entries, std::stop_token stop, const Look& look)
{
    std::atomic<std::size_t> nextRun{0};
    std::atomic<bool> gone{false};
    const auto work = [&] {
        for (std::size_t r; !gone.load(std::memory_order_relaxed) && (r = nextRun.fetch_add(1)) < runs.size();) {
            const Run& run = runs[r];
            platform::Status why;
            const std::optional<platform::OpenFolder> opened =
                run.folder.empty() ? std::nullopt : music.openFolderBeneath(run.folder, why);
            if (!run.folder.empty() && !opened) {
                if (playerGone(why.code()))
                    gone = true;
                continue;
            }
            const int folderFd = opened ? opened->fd() : music.fd();
            for (std::size_t index = run.begin; index < run.end; ++index) {
                if (stop.stop_requested() || gone.load(std::memory_order_relaxed)) {
                    gone = true;
                    return;
                }
                const std::string& path = entries[index].path;
                if (look(folderFd, path.c_str() + (run.folder.empty() ? 0 : run.folder.size() + 1), index))
                    gone = true;
            }
        }
    };
    platform::WorkerThreads::run(platform::WorkerThreads::forFileLooks(entries.size(), runs.size()), work);
}

} // namespace

std::unique_ptr<MountedPlayer> MountedPlayer::open(const platform::Host& host, const std::string& volumeName,
                                                   platform::Status& status)
{
    const platform::FileManager files(host);
    std::string shown = platform::stringWithFormat("/Volumes/%@", {volumeName});
    std::optional<platform::OpenFolder> folder = files.openFolderAtPath(shown, status);
    if (!folder)
        return nullptr;
    return std::unique_ptr<MountedPlayer>(new MountedPlayer(files, std::move(*folder), volumeName, std::move(shown)));
}

std::optional<std::vector<PlayerFiles::MusicEntry>> MountedPlayer::listMusic(platform::Status& status,
                                                                             std::vector<UnlistedFolder>& unlisted) const
{
    unlisted.clear();
    const auto music = folder_.openFolderBeneath(std::string(PlayerLayout::musicFolder), status);
    if (!music)
        return std::nullopt;
    std::vector<platform::FileManager::UnreadFolder> unread;
    errno = 0;
    auto listed = files_.filesBelowFolder(*music, &unread);
    if (!listed) {
        const int code = errno != 0 ? errno : EIO;
        status = platform::Status::failure("list folder", shownPath_ + "/" + std::string(PlayerLayout::musicFolder), code);
        return std::nullopt;
    }
    for (platform::FileManager::UnreadFolder& folder : unread)
        unlisted.push_back({std::move(folder.path), folder.code});
    std::vector<MusicEntry> entries;
    entries.reserve(listed->size());
    for (platform::FileManager::TreeEntry& entry : *listed) {
        const EntryKind kind = entry.kind == platform::FileManager::EntryKind::File   ? EntryKind::File
                               : entry.kind == platform::FileManager::EntryKind::Link ? EntryKind::Link
                                                                                     : EntryKind::Other;
        entries.push_back({std::move(entry.path), kind});
    }
    return entries;
}

std::vector<std::optional<struct stat>> MountedPlayer::lookAtMusic(const std::vector<MusicEntry>& entries,
                                                                   std::stop_token stop) const
{
    std::vector<std::optional<struct stat>> states(entries.size());
    platform::Status status;
    const auto music = folder_.openFolderBeneath(std::string(PlayerLayout::musicFolder), status);
    if (!music)
        return states;
    const std::vector<Run> runs = runsOfFiles(entries);

    // Each file is looked at in its folder (fstatat, no link followed); the copy finds out for
    // itself when the player is gone.
    lookInRuns(*music, runs, entries, stop, [&](int folderFd, const char* name, std::size_t index) {
        struct stat info {};
        if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(info.st_mode))
                states[index] = info;
            return false;
        }
        return playerGone(errno);
    });
    return states;
}

std::vector<std::optional<std::uint64_t>> MountedPlayer::placesOnDisk(const std::vector<MusicEntry>& entries,
                                                                      std::stop_token stop) const
{
    std::vector<std::optional<std::uint64_t>> places(entries.size());
    platform::Status status;
    const auto music = folder_.openFolderBeneath(std::string(PlayerLayout::musicFolder), status);
    if (!music)
        return places;
    const std::vector<Run> runs = runsOfFiles(entries);
    const auto openIn = [](int folderFd, const char* name) {
        return platform::UniqueFd(::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    };
    // A file system in user space keeps no map the kernel could give, and each open would reach
    // its process, and the disk behind it: none is opened.
    struct statfs system {};
    if (runs.empty() || ::fstatfs(music->fd(), &system) != 0 || system.f_type == fuseMagic)
        return places;
    // One file first: a file system without a map says so at once, and no other file is opened.
    {
        const Run& run = runs.front();
        platform::Status why;
        const std::optional<platform::OpenFolder> opened =
            run.folder.empty() ? std::nullopt : music->openFolderBeneath(run.folder, why);
        if (!run.folder.empty() && !opened)
            return places;
        const std::string& path = entries[run.begin].path;
        const platform::UniqueFd file =
            openIn(opened ? opened->fd() : music->fd(), path.c_str() + (run.folder.empty() ? 0 : run.folder.size() + 1));
        std::uint64_t place = 0;
        if (!file.valid() || firstPlace(file.get(), place) == Mapped::Unsupported)
            return places;
    }

    // Each file is opened in its folder, through no link and without waiting for a device.
    lookInRuns(*music, runs, entries, stop, [&](int folderFd, const char* name, std::size_t index) {
        const platform::UniqueFd file = openIn(folderFd, name);
        if (!file.valid())
            return playerGone(errno);
        std::uint64_t place = 0;
        if (firstPlace(file.get(), place) == Mapped::Place)
            places[index] = place;
        return false;
    });
    return places;
}

std::unique_ptr<PlayerFile> MountedPlayer::openBeneath(const std::string& path, bool followLinks,
                                                       platform::Status& status) const
{
    struct stat info {};
    platform::UniqueFd fd = folder_.openFileBeneath(path, followLinks, info, status);
    if (!fd.valid())
        return nullptr;
    return std::make_unique<MountedFile>(std::move(fd), info, shownPath_ + "/" + path);
}

std::unique_ptr<PlayerFile> MountedPlayer::openMusic(const MusicEntry& entry, platform::Status& status) const
{
    return openBeneath(PlayerLayout::pathOfMusic(entry.path), entry.kind == EntryKind::Link, status);
}

std::unique_ptr<PlayerFile> MountedPlayer::openControlFile(PlayerLayout::ControlFile file, platform::Status& status) const
{
    return openBeneath(PlayerLayout::pathOf(file), true, status);
}

std::optional<std::vector<PlayerFiles::FolderEntry>> MountedPlayer::listFolder(std::string_view folder) const
{
    platform::Status status;
    const std::optional<platform::OpenFolder> opened = folder_.openFolderBeneath(std::string(folder), status);
    if (!opened)
        return std::nullopt;
    std::optional<std::vector<platform::MachineFiles::Entry>> names = platform::MachineFiles::listOpenFolder(opened->fd());
    if (!names)
        return std::nullopt;
    std::vector<FolderEntry> entries;
    entries.reserve(names->size());
    for (platform::MachineFiles::Entry& name : *names) {
        struct stat state {};
        if (::fstatat(opened->fd(), name.name.c_str(), &state, AT_SYMLINK_NOFOLLOW) == 0)
            entries.push_back({std::move(name.name), state});
    }
    return entries;
}

PlayerFiles::FileSystem MountedPlayer::fileSystem() const
{
    FileSystem facts;
    facts.mount = files_.host().volumeMount(shownPath_);
    struct statvfs space {};
    if (::fstatvfs(folder_.fd(), &space) == 0) {
        const std::uint64_t unit = space.f_frsize != 0 ? space.f_frsize : space.f_bsize;
        facts.capacity = std::uint64_t{space.f_blocks} * unit;
        facts.freeSpace = std::uint64_t{space.f_bavail} * unit;
        facts.blockSize = unit;
    }
    return facts;
}

bool MountedPlayer::answers() const
{
    struct stat info {};
    if (::fstat(folder_.fd(), &info) != 0)
        return false;
    const platform::UniqueFd again(::openat(folder_.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    alignas(dirent64) char entries[4096];
    return again.valid() && ::getdents64(again.get(), entries, sizeof entries) >= 0;
}

} // namespace player
