// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFiles.h"
#include "RatingTags.h"

#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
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
// names wait for the copy at a time, and the read-ahead, once it has them all, goes on when the
// copy has taken half of them. A name read ahead counts only for the very file the copy
// opened, in the state it was read in (the same inode, size, modification and change times);
// for any other file, for one this thread could not open, and for all of them when the thread
// could not be started, the copy's own file is read instead, so the names are those a tag read at
// the copy would give. Where asked, the read-ahead also prepares the bytes that write the
// player's ratings into each song's copy (RatingTags::prepare), from the same read.
// TagLib is only ever used under TagLibLock, by one thread at a time.
class TagNamer {
public:
    using MusicEntry = player::PlayerFiles::MusicEntry;
    // Opens `entry`, entry `index` of the copy list, for the read-ahead; none where it cannot be
    // opened, or where the copy will not ask for it.
    using Open = std::function<std::unique_ptr<player::PlayerFile>(const MusicEntry& entry, std::size_t index)>;
    // What is read of a song: its name, and the bytes that write its ratings into its copy
    // (RatingTags::prepare), none where the copy takes none or writes its own.
    struct Named {
        std::string name;
        std::optional<RatingTags::Prepared> prepared = std::nullopt;
    };
    // What `song`, entry `index` of the copy list, is named after its tags, and its prepared
    // ratings; called under TagLibLock, on one thread at a time.
    using Name = std::function<Named(const player::PlayerFile& song, std::size_t index)>;
    static constexpr std::size_t lookAhead = 64;

    // `copyList` must outlive the namer, and so must what `open` and `name` use. Without `name`,
    // a song's name is the `nameAfterTags` of the file with its own name, and none is prepared.
    TagNamer(const std::vector<MusicEntry>& copyList, Open open, Name name = {});
    TagNamer(const TagNamer&) = delete;
    TagNamer& operator=(const TagNamer&) = delete;

    // The name of entry `index`, which the copy opened as `song` and found to be `state`: what
    // the namer's `Name` gives. Asked in increasing order of index;
    // entries passed over are never asked for again. A name read ahead from that very file,
    // unchanged since, comes with the access time the file had before this thread read it, which
    // `state` then takes: the read ahead moved it, the copy keeps the player's own.
    Named nameOf(std::size_t index, const player::PlayerFile& song, struct stat& state);
    // Whether the names are read ahead: false when no thread could be started for it.
    bool readsAhead() const { return thread_.joinable(); }

private:
    struct Slot {
        std::size_t index = 0;
        std::optional<Named> named;  // none: the file could not be opened here
        struct stat file {};         // as it was opened, before it was read
    };

    void work(const std::stop_token& stop);
    Slot readAhead(std::size_t index);
    Named readAtCopy(std::size_t index, const player::PlayerFile& song);

    const std::vector<MusicEntry>& copyList_;
    const Open open_;
    const Name name_;
    // Guards the slots and the two positions; both sides wait on `changed_` for the other.
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<Slot> slots_;  // a ring: entry i waits in slot i % lookAhead
    std::size_t asked_ = 0;    // the copy is at this entry and asks for none before it
    std::size_t next_ = 0;     // the entries from `asked_` up to this one are in their slots
    std::jthread thread_;      // last: it starts once everything above is there
};

} // namespace recovery
