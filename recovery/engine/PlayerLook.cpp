// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerLook.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

namespace recovery {
namespace {

// A copy list this short is looked at on the worker thread alone.
constexpr std::size_t filesPerThread = 256;
constexpr unsigned mostThreads = 4;

// The failures of a look at a file that mean the player no longer answers.
bool playerGone(int code) { return code == EIO || code == ENOTCONN || code == ENODEV || code == ENXIO; }

// Entries from `begin` to `end` of the copy list, all in the folder `folder` (relative to the
// music folder, empty for the music folder itself).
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

} // namespace

PlayerLook::PlayerLook(const std::optional<platform::OpenFolder>& player, const CopyList& list, std::stop_token stop)
    : states_(list.size())
{
    platform::Status status;
    const auto music = player ? player->openFolderBeneath("iPod_Control/Music", status) : std::nullopt;
    if (!music)
        return;
    // The listing gives a folder's files one after another, but for its subfolders' among them.
    std::vector<Run> runs;
    for (std::size_t index = 0; index < list.size(); ++index) {
        if (list[index].kind != platform::FileManager::EntryKind::File)
            continue;
        std::string folder = folderOf(list[index].path);
        if (runs.empty() || runs.back().folder != folder || runs.back().end != index)
            runs.push_back({std::move(folder), index, index + 1});
        else
            runs.back().end = index + 1;
    }

    std::atomic<std::size_t> nextRun{0};
    std::atomic<bool> gone{false};
    const auto work = [&] {
        for (std::size_t r; !gone.load(std::memory_order_relaxed) && (r = nextRun.fetch_add(1)) < runs.size();) {
            const Run& run = runs[r];
            platform::Status why;
            const std::optional<platform::OpenFolder> opened =
                run.folder.empty() ? std::nullopt : music->openFolderBeneath(run.folder, why);
            if (!run.folder.empty() && !opened) {
                if (playerGone(why.code()))
                    gone = true;
                continue;
            }
            const int folderFd = opened ? opened->fd() : music->fd();
            for (std::size_t index = run.begin; index < run.end; ++index) {
                if (stop.stop_requested() || gone.load(std::memory_order_relaxed)) {
                    gone = true;
                    return;
                }
                const std::string& path = list[index].path;
                const char* name = path.c_str() + (run.folder.empty() ? 0 : run.folder.size() + 1);
                struct stat info {};
                if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                    if (S_ISREG(info.st_mode))
                        states_[index] = info;
                } else if (playerGone(errno)) {
                    gone = true;  // the copy finds out for itself; no look more waits for a device that is gone
                }
            }
        }
    };
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    const auto threads = static_cast<unsigned>(
        std::min<std::size_t>({mostThreads, cores, std::max<std::size_t>(1, list.size() / filesPerThread), runs.size()}));
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
}

std::vector<std::uint64_t> PlayerLook::sizes() const
{
    std::vector<std::uint64_t> sizes(states_.size(), 0);
    for (std::size_t index = 0; index < states_.size(); ++index)
        if (states_[index])
            sizes[index] = static_cast<std::uint64_t>(states_[index]->st_size);
    return sizes;
}

} // namespace recovery
