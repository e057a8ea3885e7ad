// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Status.h"
#include "UniqueFd.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Operations on paths and open descriptors of this machine, beneath the hosts and the file
// manager: nothing here knows the system's paths or which host maps them. Thread-safe.
class MachineFiles {
public:
    struct Entry {
        std::string name;
        unsigned char type;  // DT_DIR, DT_LNK, DT_REG or another DT_ type, never DT_UNKNOWN
        bool folder() const { return type == DT_DIR; }  // a real folder, not a link to one
    };

    // The entries of the folder open at `folderFd` in byte order of their names, "." and ".."
    // left out; `folderFd` stays open and keeps its position. None when it cannot be read, errno
    // saying why (a folder whose listing fails part of the way is one that cannot be read).
    static std::optional<std::vector<Entry>> listOpenFolder(int folderFd);
    // The names of the entries of the folder at `path`, as listOpenFolder.
    static std::optional<std::vector<std::string>> listFolder(const std::string& path);
    // Whether `path` itself is a folder, a link to one not counting.
    static bool isFolderNoFollow(const std::string& path);
    // The operation of the Status of a copy that failed reading its source; any other failure
    // of a copy is one of writing it.
    static constexpr std::string_view readOperation = "read";
    // Told the bytes of each piece of a copy once they are written, on the copying thread.
    using CopyProgress = std::function<void(std::size_t bytes)>;
    // Copies everything from `in`'s position to `out`: the kernel's in-place copy where the two
    // files allow it, a read and write loop with a 128 KiB buffer where they do not (another
    // file system, say). `inPath` names the source in a failure; `progress`, where given, hears
    // of each piece written.
    static Status copyContents(int in, int out, std::string_view inPath, const CopyProgress& progress = {});
    // copyContents, then gives `out` the access and modification times of `source`, the
    // description of the regular file open at `in`.
    static Status copyWithTimes(int in, const struct stat& source, int out, std::string_view inPath,
                                const CopyProgress& progress = {});
    // Copies everything from `in`'s position into a new file `name` in the folder `folderFd`,
    // made with `mode` (less the umask) and never through a symbolic link: when an entry of that
    // name exists, a link included, it fails with EEXIST and touches nothing. A copy that fails
    // is removed again. `inPath` names the source in a failure, `shownName` the new file.
    static Status copyIntoNewFile(int in, std::string_view inPath, int folderFd, const std::string& name, mode_t mode,
                                  std::string_view shownName);
    // Makes a new regular file that has no name, in the folder `folder` (relative to the folder
    // open at `folderFd`, or a path of this machine with AT_FDCWD), open for `access` (O_RDWR or
    // O_WRONLY) with the permission bits `mode`. No descriptor, with errno set, when it fails;
    // unnamedFilesUnsupported(errno) then tells whether that folder's file system just makes no
    // unnamed files.
    static UniqueFd createUnnamedFile(int folderFd, const char* folder, int access, mode_t mode);
    static bool unnamedFilesUnsupported(int code);
    // Writes all of `bytes` to `fd`, again after a signal and after a short write; a failure is
    // `operation` on `name`.
    static Status writeAll(int fd, std::string_view bytes, std::string_view operation, std::string_view name);
    // The same at `offset`, the descriptor's own offset left where it was.
    static Status writeAllAt(int fd, std::string_view bytes, off_t offset, std::string_view operation,
                             std::string_view name);
    // Reads up to `length` bytes at `offset` of `fd` into `into`, again after a signal and after
    // a short read, without moving the descriptor's position: how many arrived, fewer than
    // `length` only at the end of the file or when a read fails.
    static std::size_t readAt(int fd, char* into, std::size_t length, off_t offset);
    // The same into `into` from `offset`, telling a failure from the end of the file: how many
    // bytes arrived, fewer than asked only at the end; none when a read fails, with `status`
    // naming the operation "read", the file's name `name` and the system's reason.
    static std::optional<std::size_t> readAt(int fd, std::span<std::byte> into, std::uint64_t offset, std::string_view name,
                                             Status& status);
};

} // namespace platform
