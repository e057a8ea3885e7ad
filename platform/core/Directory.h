#pragma once

#include "Status.h"

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

namespace platform {

// An open folder, and the writes the programs make inside it. Every name is one component
// resolved relative to the open folder without following a symbolic link, so a link placed in
// the folder, or one that replaces the folder after it was opened, cannot redirect a write.
class Directory {
public:
    // Opens the folder at `path` (a path of this machine). With `followLink` false, a symbolic
    // link at `path` itself is refused.
    static std::optional<Directory> open(const std::string& path, Status& status, bool followLink = true);

    Directory(Directory&& other) noexcept;
    Directory& operator=(Directory&& other) noexcept;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory();

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // Writes a new file under a unique hidden temporary name with `fill`, then renames it over
    // `name`. When anything fails the temporary is removed and `name` stays as it was.
    Status writeAtomically(const std::string& name, const std::function<Status(int fd)>& fill) const;
    // Creates a new empty file with a unique name that begins with `prefix`; `name` receives it.
    Status createTemporary(const std::string& prefix, std::string& name, int& fd) const;
    // Gives the file `from` the name `to` without ever replacing an existing `to` (EEXIST then).
    Status renameWithoutReplacing(const std::string& from, const std::string& to) const;
    Status remove(const std::string& name) const;
    // Whether an entry, a link included, has this name.
    bool contains(const std::string& name) const;
    // Opens the regular file at `relative` below this folder for reading and fills `info`; -1
    // on failure with `status` saying why. With `followLinks`, symbolic links are followed as
    // long as they lead to entries below this folder (EXDEV for one that leads out of it);
    // without, no link is followed at all (ELOOP). Anything but a regular file is refused
    // without being opened for reading: EISDIR for a folder, EINVAL for a device or a pipe.
    int openFileBeneath(const std::string& relative, bool followLinks, struct stat& info, Status& status) const;

private:
    Directory(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    std::string path_;
};

} // namespace platform
