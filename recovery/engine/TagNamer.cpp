// SPDX-License-Identifier: GPL-3.0-or-later
#include "TagNamer.h"

#include "TagLibLock.h"

#include "PathString.h"
#include "SongName.h"
#include "WorkerThreads.h"

#include <algorithm>
#include <utility>

namespace recovery {
namespace {

// The access time is left out of the comparison because reading the tags can move it, and this
// thread's own read must not spoil a match. The change time is in it because a file whose
// modification time was put back still shows a newer one.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

TagNamer::TagNamer(const std::vector<MusicEntry>& copyList, Open open, Name name)
    : copyList_(copyList), open_(std::move(open)),
      name_(name ? std::move(name) : Name([&copyList](const player::PlayerFile& song, std::size_t index) {
          return Named{nameAfterTags(song, platform::lastPathComponent(copyList[index].path))};
      })),
      slots_(lookAhead)
{
    thread_ = platform::WorkerThreads::startStoppable([this](std::stop_token stop) { work(stop); });
}

TagNamer::Named TagNamer::nameOf(std::size_t index, const player::PlayerFile& song, struct stat& state)
{
    if (!readsAhead())
        return readAtCopy(index, song);
    Slot slot;
    {
        std::unique_lock lock(mutex_);
        asked_ = index;
        // Half of the names are taken: a namer that waits for room goes on.
        if (next_ <= asked_ + lookAhead / 2)
            changed_.notify_all();
        changed_.wait(lock, [&] { return next_ > index; });
        // Emptied, so that an entry asked again (a copy tried again) is read at the copy.
        slot = std::exchange(slots_[index % lookAhead], Slot{});
    }
    if (slot.index == index && slot.named && sameFile(slot.file, state)) {
        // The change time is the same, so nobody set the file's times since: what moved its
        // access time is a read, this thread's among them.
        state.st_atim = slot.file.st_atim;
        return std::move(*slot.named);
    }
    return readAtCopy(index, song);
}

void TagNamer::work(const std::stop_token& stop)
{
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            // With every slot taken, the namer waits until the copy took half of the names, so that
            // it is woken once for every half of them, not for each.
            if (next_ >= asked_ + lookAhead
                && !changed_.wait(lock, stop, [&] { return next_ <= asked_ + lookAhead / 2; }))
                return;
            if (stop.stop_requested())
                return;
            next_ = std::max(next_, asked_);
            index = next_;
        }
        if (index >= copyList_.size())
            return;
        Slot slot = readAhead(index);
        {
            const std::lock_guard lock(mutex_);
            slots_[index % lookAhead] = std::move(slot);
            next_ = index + 1;
        }
        changed_.notify_all();
    }
}

TagNamer::Slot TagNamer::readAhead(std::size_t index)
{
    Slot slot;
    slot.index = index;
    const MusicEntry& entry = copyList_[index];
    if (entry.kind == player::PlayerFiles::EntryKind::Other)
        return slot;
    if (const std::unique_ptr<player::PlayerFile> song = open_(entry, index)) {
        slot.file = song->state();
        const std::lock_guard tagLib(TagLibLock::mutex());
        slot.named = name_(*song, index);
    }
    return slot;
}

TagNamer::Named TagNamer::readAtCopy(std::size_t index, const player::PlayerFile& song)
{
    const std::lock_guard tagLib(TagLibLock::mutex());
    return name_(song, index);
}

} // namespace recovery
