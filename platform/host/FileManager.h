// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OpenFolder.h"
#include "Status.h"
#include "UniqueFd.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Host;

// The file operations both programs call. Every path is a path of the system and is resolved
// through the manager's Host before use; results never change the file system beyond what the
// operation names. Thread-safe.
class FileManager {
public:
    // The manager of the host of this process (Host::current), for the programs' entry points.
    static FileManager& defaultManager();
    // A manager on `host`, which must outlive it.
    explicit FileManager(const Host& host) : host_(&host) {}

    // The host whose paths the manager takes.
    const Host& host() const;

    // Names of one folder's entries in byte order, "." and ".." left out; none when the folder
    // cannot be read.
    std::optional<std::vector<std::string>> directoryContentsAtPath(std::string_view path) const;
    // The path, relative to `path`, of every entry at every depth, hidden ones included: depth
    // first, each folder's entries in byte order of their names. Symbolic links are listed but
    // never descended; a subfolder that cannot be read is listed but not descended. None when
    // `path` itself cannot be listed. The system's own listing of a tree; the recovery lists
    // with filesBelowFolder, so only the tests call it.
    std::optional<std::vector<std::string>> subpathsAtPath(std::string_view path) const;
    enum class EntryKind { File, Link, Other };  // Other: a device, a pipe, a socket
    struct TreeEntry {
        std::string path;
        EntryKind kind;
        bool operator==(const TreeEntry&) const = default;
    };
    // A subfolder that could not be opened or listed, and the system's reason.
    struct UnreadFolder {
        std::string path;  // relative to the folder walked
        int code;
        bool operator==(const UnreadFolder&) const = default;
    };
    // The entries below the open `folder` that are not folders, in the order of subpathsAtPath,
    // each with its kind as the listing found it (a link to a folder is a link). Asks the file
    // system about an entry only when the folder listing does not give its kind. The walk starts
    // from the folder itself, so no link that now stands at its path is followed. Each subfolder
    // that could not be read is added to `unread`, where there is one, in the order of the walk.
    std::optional<std::vector<TreeEntry>> filesBelowFolder(const OpenFolder& folder,
                                                           std::vector<UnreadFolder>* unread = nullptr) const;
    // Whether a file or folder exists at `path` (links followed), and whether it is a folder.
    bool fileExistsAtPath(std::string_view path) const;
    bool fileExistsAtPath(std::string_view path, bool& isDirectory) const;
    // What stands at `path` itself, a symbolic link there not followed: nothing (nothing that can
    // be looked at, too), a folder, a link, or another entry (a file, a device).
    enum class PathEntry { Missing, Folder, Link, Other };
    PathEntry entryAtPath(std::string_view path) const;
    // Whether this process may write at `path`, as the permissions and read-only mounts say: make
    // entries in the folder that stands there, or, where nothing does, make it in the folder that
    // would hold it. False for anything else there; a link at `path` is not followed.
    bool mayWriteAtPath(std::string_view path) const;
    // Makes one folder (fails when it exists), or with `intermediates` the folder and every
    // missing parent (an existing folder is then no failure). `permissions` are those of every
    // folder made, less the process's umask.
    Status createDirectoryAtPath(std::string_view path, bool intermediates = false, mode_t permissions = 0777) const;
    // Opens the folder at `path` for the writes of OpenFolder; see OpenFolder::open. The folder's
    // own path() is where it lies on this machine.
    std::optional<OpenFolder> openFolderAtPath(std::string_view path, Status& status, bool followLink = true) const;
    // Opens the folder at `path` as openFolderAtPath does without following a link, but the
    // folder goes by `path` itself, the system's own path, in its path() and in every message. A
    // symbolic link standing at `path` fails with ELOOP, whatever the system's refusal said.
    std::optional<OpenFolder> openFolderNamedAtPath(std::string_view path, Status& status) const;

private:
    FileManager() = default;

    const Host* host_ = nullptr;  // none: the host of this process, whichever it is at each use
};

} // namespace platform
