// SPDX-License-Identifier: GPL-3.0-or-later
#include "TagNamer.h"

#include "PathString.h"
#include "SongName.h"

#include <algorithm>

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

TagNamer::TagNamer(const std::vector<platform::FileManager::TreeEntry>& copyList, Open open)
    : copyList_(copyList), open_(std::move(open)), slots_(lookAhead),
      thread_([this](std::stop_token stop) { work(stop); })
{
}

TagNamer::~TagNamer()
{
    // The stop also ends a wait for room, as that wait takes the stop token; without it the join
    // would hang on a full look-ahead.
    thread_.request_stop();
    thread_.join();
}

std::string TagNamer::nameOf(std::size_t index, int sourceFd, struct stat& source)
{
    Slot slot;
    {
        std::unique_lock lock(mutex_);
        asked_ = index;
        // The namer, once it waited for room, is woken when half of the names are taken.
        if (namerWaits_ && next_ < asked_ + lookAhead / 2)
            room_.notify_one();
        copyWaits_ = true;
        // `index` must lie within the copy list: past its end the thread returns without moving
        // `next_`, and this wait would not end. The move below spends the stored name, so an entry
        // can be asked for once.
        named_.wait(lock, [&] { return next_ > index; });
        copyWaits_ = false;
        slot = std::move(slots_[index % lookAhead]);
    }
    if (slot.index == index && slot.name && sameFile(slot.file, source)) {
        // The change time is the same, so nobody set the file's times since: what moved its
        // access time is a read, this thread's among them.
        source.st_atim = slot.file.st_atim;
        return std::move(*slot.name);
    }
    return readAtCopy(index, sourceFd);
}

void TagNamer::work(const std::stop_token& stop)
{
    while (!stop.stop_requested()) {
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            // Example with a look-ahead of 64: at `asked_` 0 the thread stops once `next_` is 64,
            // and goes on when `asked_` reaches 33, as 64 < 33 + 32. The gap spares a wake-up for
            // each name taken.
            if (next_ >= asked_ + lookAhead) {
                namerWaits_ = true;
                const bool room = room_.wait(lock, stop, [&] { return next_ < asked_ + lookAhead / 2; });
                namerWaits_ = false;
                if (!room)
                    return;
            }
            // Skips what the copy passed over: with `next_` 5 and `asked_` 10, entry 10 is read
            // next.
            next_ = std::max(next_, asked_);
            index = next_;
        }
        if (index >= copyList_.size())
            return;
        // Read without `mutex_`, so that the copy can take finished names meanwhile.
        Slot slot = read(index);
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            // The slot is filled before `next_` moves, under one lock, so a waiter that sees the
            // new `next_` finds the name there.
            slots_[index % lookAhead] = std::move(slot);
            next_ = index + 1;
            wake = copyWaits_;
        }
        if (wake)
            named_.notify_one();
    }
}

TagNamer::Slot TagNamer::read(std::size_t index)
{
    Slot slot;
    slot.index = index;
    const platform::FileManager::TreeEntry& entry = copyList_[index];
    if (entry.kind == platform::FileManager::EntryKind::Other)
        return slot;
    platform::Status status;
    const platform::UniqueFd fd = open_(entry, slot.file, status);
    if (fd.valid()) {
        const std::lock_guard tagLib(tagLib_);
        slot.name = nameAfterTags(fd.get(), platform::lastPathComponent(entry.path));
    }
    return slot;
}

std::string TagNamer::readAtCopy(std::size_t index, int sourceFd)
{
    const std::lock_guard tagLib(tagLib_);
    return nameAfterTags(sourceFd, platform::lastPathComponent(copyList_[index].path));
}

} // namespace recovery
