// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuickCheck.h"

#include "PathString.h"
#include "WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <optional>

namespace recovery {
namespace {

// The first block is small, so that a copy into a folder of other files loses little to it; the
// blocks double up to the largest, so that a stop waits for no long one.
constexpr std::size_t firstBlock = 256;
constexpr std::size_t largestBlock = 4096;

} // namespace

QuickCheck::QuickCheck(const FlatFolder& folder, const States& states, const CopyList& copyList, std::string volume,
                       const std::vector<bool>* rated)
    : folder_(folder), states_(states), copyList_(copyList), volume_(std::move(volume)), rated_(rated),
      nextBlockSize_(firstBlock)
{
}

std::optional<std::string> QuickCheck::nameThere(std::size_t index)
{
    // A folder that held nothing holds no note.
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

    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            const player::PlayerFiles::MusicEntry& entry = copyList_[first + i];
            const std::optional<struct stat>& source = states_[first + i];
            if (entry.kind != player::PlayerFiles::EntryKind::File || !source)
                continue;
            // The name the copy would give it: its own.
            there_[i] = folder_.findByNote(platform::lastPathComponent(entry.path), *source, {volume_, entry.path}, false,
                                           rated_ && (*rated_)[first + i]);
        }
    };
    platform::WorkerThreads::run(platform::WorkerThreads::forNameChecks(count), work);
}

} // namespace recovery
