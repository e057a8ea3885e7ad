// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuickCheck.h"

#include "PathString.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <thread>

namespace recovery {
namespace {

// The first block is small, so that a copy into a folder of other files loses little to it; the
// blocks double up to the largest, so that a stop waits for no long one.
constexpr std::size_t firstBlock = 256;
constexpr std::size_t largestBlock = 4096;
constexpr std::size_t entriesPerThread = 128;
constexpr unsigned mostThreads = 4;

} // namespace

QuickCheck::QuickCheck(const FlatFolder& folder, const platform::OpenFolder& player, const CopyList& copyList,
                       std::string volume)
    : folder_(folder), player_(player), copyList_(copyList), volume_(std::move(volume)), nextBlockSize_(firstBlock)
{
}

std::optional<std::string> QuickCheck::nameThere(std::size_t index)
{
    // A folder that held nothing holds no record.
    if (folder_.startedEmpty() || index >= copyList_.size())
        return std::nullopt;
    if (index < blockStart_ || index >= blockStart_ + there_.size())
        checkBlockFrom(index);
    return there_[index - blockStart_];
}

void QuickCheck::checkBlockFrom(std::size_t first)
{
    const std::size_t count = std::min(nextBlockSize_, copyList_.size() - first);
    nextBlockSize_ = std::min(nextBlockSize_ * 2, largestBlock);
    blockStart_ = first;
    there_.assign(count, std::nullopt);

    // The folders of the block's files, each opened once, beneath the player and through no link.
    std::map<std::string, std::optional<platform::OpenFolder>> folders;
    std::vector<int> folderOf(count, -1);
    for (std::size_t i = 0; i < count; ++i) {
        const platform::FileManager::TreeEntry& entry = copyList_[first + i];
        if (entry.kind != platform::FileManager::EntryKind::File)
            continue;
        const std::size_t slash = entry.path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : entry.path.substr(0, slash);
        auto [at, added] = folders.try_emplace(folder);
        if (added) {
            platform::Status status;
            at->second = player_.openFolderBeneath(folder.empty() ? "iPod_Control/Music" : "iPod_Control/Music/" + folder,
                                                   status);
        }
        folderOf[i] = at->second ? at->second->fd() : -1;
    }

    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            if (folderOf[i] < 0)
                continue;
            const platform::FileManager::TreeEntry& entry = copyList_[first + i];
            // The name the copy would give it: its own.
            const std::string name = platform::lastPathComponent(entry.path);
            struct stat source {};
            if (::fstatat(folderOf[i], name.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(source.st_mode))
                there_[i] = folder_.holdsByRecord(name, source, {volume_, entry.path});
        }
    };
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    const auto helpers = static_cast<unsigned>(
        std::min<std::size_t>({mostThreads, cores, (count + entriesPerThread - 1) / entriesPerThread}));
    {
        std::vector<std::jthread> threads;
        for (unsigned t = 1; t < helpers; ++t)
            threads.emplace_back(work);
        work();
    }
}

} // namespace recovery
