#pragma once

#include "Status.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The file operations both programs call. Every path is a path of the system and is resolved
// through the current Host before use; results never change the file system beyond what the
// operation names. Thread-safe.
class FileManager {
public:
    static FileManager& defaultManager();

    // Names of one folder's entries in byte order, "." and ".." left out; none when the folder
    // cannot be read.
    std::optional<std::vector<std::string>> directoryContentsAtPath(std::string_view path) const;
    // The path, relative to `path`, of every entry at every depth, hidden ones included: depth
    // first, each folder's entries in byte order of their names. Symbolic links are listed but
    // never descended; a subfolder that cannot be read is listed but not descended. None when
    // `path` itself cannot be listed.
    std::optional<std::vector<std::string>> subpathsAtPath(std::string_view path) const;
    enum class EntryKind { File, Link, Other };  // Other: a device, a pipe, a socket
    struct TreeEntry {
        std::string path;
        EntryKind kind;
    };
    // The entries of subpathsAtPath that are not folders, in the same order, each with its kind
    // as the listing found it (a link to a folder is a link). Asks the file system about an
    // entry only when the folder listing does not give its kind.
    std::optional<std::vector<TreeEntry>> filesBelowPath(std::string_view path) const;
    // Whether a file or folder exists at `path` (links followed), and whether it is a folder.
    bool fileExistsAtPath(std::string_view path) const;
    bool fileExistsAtPath(std::string_view path, bool& isDirectory) const;
    // Makes one folder (fails when it exists), or with `intermediates` the folder and every
    // missing parent (an existing folder is then no failure).
    Status createDirectoryAtPath(std::string_view path, bool intermediates = false) const;
    // Copies a file, a symbolic link (as a link) or a folder with everything in it to
    // `destination`, which must not exist yet; an existing destination is never replaced.
    Status copyPath(std::string_view source, std::string_view destination) const;

    // Helpers on paths of this machine, for the other platform services.
    static std::optional<std::vector<std::string>> directoryContentsAtRealPath(const std::string& path);
    static bool isRealDirectoryNoFollow(const std::string& path);
    // Copies everything from `in`'s position to `out`: the kernel's in-place copy where the two
    // files allow it, a read and write loop with a 128 KiB buffer where they do not (another
    // file system, say). `inPath` names the source in a failure; `readFailed`, when given, tells
    // whether the failure came from reading `in` rather than from writing `out`.
    static Status copyContents(int in, int out, std::string_view inPath, bool* readFailed = nullptr);
    // copyContents, then gives `out` the access and modification times of `source`, the
    // description of the regular file open at `in`.
    static Status copyWithTimes(int in, const struct stat& source, int out, std::string_view inPath,
                                bool* readFailed = nullptr);
    // Copies one regular file or symbolic link at `source` to a new `destinationName` in the
    // folder `folderFd`; fails without touching anything there when that name exists.
    static Status copyEntryInto(const std::string& source, int folderFd, const std::string& destinationName);
};

} // namespace platform
