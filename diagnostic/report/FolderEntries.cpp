// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace diagnostic {

// Lists a folder and opens folders inside it, working from open descriptors instead of paths, so
// that both stay within the folder the caller holds.
std::optional<std::vector<FolderEntries::Entry>> FolderEntries::list(int folderFd)
{
    // A second descriptor of the same folder: closedir closes the one it is given, and reading
    // moves its position, while the caller's must stay open and unmoved.
    const int own = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return std::nullopt;
    DIR* folder = ::fdopendir(own);
    // Until fdopendir succeeds, `own` has to be closed by hand; after that it belongs to `folder`.
    if (folder == nullptr) {
        ::close(own);
        return std::nullopt;
    }
    std::vector<Entry> entries;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        Entry found{entry->d_name, 0, {}};
        // A link is described as itself, not as its target.
        if (::fstatat(own, entry->d_name, &found.info, AT_SYMLINK_NOFOLLOW) == 0) {
            found.type = found.info.st_mode & S_IFMT;
            entries.push_back(std::move(found));
        }
    }
    ::closedir(folder);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

platform::UniqueFd FolderEntries::openFolder(int folderFd, const std::string& name)
{
    // A link or a file makes openat fail, and the -1 becomes a UniqueFd that is not valid.
    return platform::UniqueFd(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

} // namespace diagnostic
