// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>

#include "UniqueFd.h"

#include <optional>
#include <string>
#include <vector>

namespace diagnostic {

// The entries of an open folder on the player, each with its type and, where asked for, what
// fstatat says of it, neither following a link.
class FolderEntries {
public:
    struct Entry {
        std::string name;
        mode_t type;       // the S_IFMT bits: S_IFREG, S_IFDIR, S_IFLNK, ...
        struct stat info;  // filled only when asked for
    };
    // The entries of the folder open as `folderFd`, "." and ".." left out; none when it cannot be
    // read. An entry that vanishes while listed is left out. With `withInfo` they come in byte
    // order of their names, each with what fstatat says; without, in the folder's own order, the
    // type being the folder's own word where it gives one and fstatat's only where it does not:
    // a walk of 100,000 files then costs about what `find` does.
    static std::optional<std::vector<Entry>> list(int folderFd, bool withInfo = true);
    // The folder `name` inside the folder open as `folderFd`, opened without following a link;
    // no descriptor when it is none.
    static platform::UniqueFd openFolder(int folderFd, const std::string& name);
};

} // namespace diagnostic
