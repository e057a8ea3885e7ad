// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CopyNote.h"
#include "FlatFolder.h"
#include "PlayerFiles.h"

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace recovery {

// Tells which files of a copy list the output folder holds already by the quick check, before
// the copy opens them: each regular file's size and modification time as the look at the player
// before the copy found them (PlayerFiles::lookAtMusic; the file is not opened at all), and the
// file is there when the name it would take, or a variant of it, holds it by its note
// (FlatFolder::findByNote). For files under their own names only: a name after the tags needs
// the tags. The entries are checked a block at a time as the copy reaches them, on a few threads
// that end with the block, so that a re-run over an unchanged player takes about as long as
// listing the player with the sizes of its files.
class QuickCheck {
public:
    using CopyList = std::vector<player::PlayerFiles::MusicEntry>;
    using States = std::vector<std::optional<struct stat>>;

    // `folder`, `states` (the look at each file of `copyList`) and `copyList` must outlive the
    // check; `volume` is the player's volume name.
    // Where `rated` is given (one flag for each entry of the copy list; it must outlive the
    // check), a flagged entry is there only as a rated copy (CopyNote).
    QuickCheck(const FlatFolder& folder, const States& states, const CopyList& copyList, std::string volume,
               const std::vector<bool>* rated = nullptr);

    // The name that entry `index` of the copy list has in the folder, where it is there; none
    // where it is not. Asked in increasing order of index.
    std::optional<std::string> nameThere(std::size_t index);

private:
    void checkBlockFrom(std::size_t first);

    const FlatFolder& folder_;
    const States& states_;
    const CopyList& copyList_;
    const std::string volume_;
    const std::vector<bool>* rated_;
    std::size_t blockStart_ = 0;
    std::vector<std::optional<std::string>> there_;  // the names of the entries from blockStart_ on
    std::size_t nextBlockSize_;
};

} // namespace recovery
