// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileManager.h"
#include "Status.h"
#include "UniqueFd.h"

#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace recovery {

// Reads the names after their tags of the files of a copy list on a thread of its own, ahead of
// the copy, so that the copy does not wait for the tag reads. Each file is opened with the
// copy's own `Open` (so by the same rule for links), read, and closed; at most `lookAhead`
// names wait for the copy at a time. A name read ahead counts only for the very file the copy
// opened, in the state it was read in (the same inode, size, modification and change times);
// for any other file, and for one this thread could not open, the copy's own descriptor is read
// instead, so the names are those a tag read at the copy would give. TagLib is only ever used by
// one thread at a time.
class TagNamer {
public:
    using Open = std::function<platform::UniqueFd(const platform::FileManager::TreeEntry& entry, struct stat& info,
                                                  platform::Status& status)>;
    static constexpr std::size_t lookAhead = 64;

    // `copyList` must outlive the namer, and so must what `open` uses.
    TagNamer(const std::vector<platform::FileManager::TreeEntry>& copyList, Open open);
    // Ends the thread once the file it is reading is done.
    ~TagNamer();
    TagNamer(const TagNamer&) = delete;
    TagNamer& operator=(const TagNamer&) = delete;

    // The name of entry `index`, which the copy opened at `sourceFd` and found to be `source`:
    // the `nameAfterTags` of the file with the entry's own name. Asked in increasing order of
    // index; entries passed over are never asked for again. A name read ahead from that very
    // file, unchanged since, comes with the access time the file had before this thread read it,
    // which `source` then takes: the read ahead moved it, the copy keeps the player's own.
    std::string nameOf(std::size_t index, int sourceFd, struct stat& source);

private:
    struct Slot {
        std::size_t index = 0;
        std::optional<std::string> name;  // none: the file could not be opened here
        struct stat file {};              // taken before the file was read
    };

    void work(const std::stop_token& stop);
    Slot read(std::size_t index);
    std::string readAtCopy(std::size_t index, int sourceFd);

    const std::vector<platform::FileManager::TreeEntry>& copyList_;
    const Open open_;
    std::mutex tagLib_;
    std::mutex mutex_;
    std::condition_variable named_;
    std::condition_variable_any room_;
    std::vector<Slot> slots_;
    std::size_t asked_ = 0;  // the copy is at this entry and asks for none before it
    std::size_t next_ = 0;   // the entries from `asked_` up to this one are in their slots
    bool copyWaits_ = false;
    bool namerWaits_ = false;
    std::jthread thread_;  // last: it starts once everything above is there
};

} // namespace recovery
