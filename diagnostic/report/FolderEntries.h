// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>

#include "UniqueFd.h"

#include <optional>
#include <string>
#include <vector>

namespace diagnostic {

// The entries of an open folder on the player, each with what fstatat says of it, not following
// a link.
class FolderEntries {
public:
    struct Entry {
        std::string name;
        mode_t type;  // the S_IFMT bits: S_IFREG, S_IFDIR, S_IFLNK, ...
        struct stat info;
    };
    // The entries of the folder open as `folderFd`, "." and ".." left out, in byte order of their
    // names; none when it cannot be read. An entry that vanishes while listed is left out.
    static std::optional<std::vector<Entry>> list(int folderFd);
    // The folder `name` inside the folder open as `folderFd`, opened without following a link;
    // no descriptor when it is none.
    static platform::UniqueFd openFolder(int folderFd, const std::string& name);
};

} // namespace diagnostic
