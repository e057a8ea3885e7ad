// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Status.h"
#include "UniqueFd.h"

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// An open folder, and the writes the programs make inside it. Every name is one component
// resolved relative to the open folder without following a symbolic link, so a link placed in
// the folder, or one that replaces the folder after it was opened, cannot redirect a write.
class OpenFolder {
public:
    // Opens the folder at `path` (a path of this machine). With `followLink` false, a symbolic
    // link at `path` itself is refused. `shownPath`, where given, is the name the folder goes by in
    // messages (the system's own path of a folder that lies elsewhere on this machine).
    static std::optional<OpenFolder> open(const std::string& path, Status& status, bool followLink = true,
                                          const std::string& shownPath = {});

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }

    // Writes a new file under a unique hidden temporary name with `fill`, then renames it over
    // `name`. When anything fails the temporary is removed and `name` stays as it was.
    Status writeAtomically(const std::string& name, const std::function<Status(int fd)>& fill) const;
    // Gives the file `from` the name `to` without ever replacing an existing `to` (EEXIST then).
    Status renameWithoutReplacing(const std::string& from, const std::string& to) const;
    // Moves the entry `from` of this folder, whatever it is (a link is moved, not followed), to
    // the name `to` in the open folder `into`, never replacing an existing `to` (EEXIST then). A
    // folder is moved only where the file system can refuse to replace.
    Status moveWithoutReplacing(const std::string& from, const OpenFolder& into, const std::string& to) const;
    Status remove(const std::string& name) const;
    // Whether an entry, a link included, has this name.
    bool contains(const std::string& name) const;
    // Opens the regular file at `relative` below this folder for reading and fills `info`; no
    // descriptor on failure, with `status` saying why. With `followLinks`, symbolic links are
    // followed as long as they lead to entries below this folder (EXDEV for one that leads out
    // of it); without, no link is followed at all (ELOOP). Anything but a regular file is refused
    // without being opened for reading: EISDIR for a folder, EINVAL for a device or a pipe.
    // Here and in openFolderBeneath, a lookup that a rename or a mount anywhere on the machine
    // raced is made again, a bounded number of times, rather than failed.
    UniqueFd openFileBeneath(const std::string& relative, bool followLinks, struct stat& info, Status& status) const;
    // Opens the folder at `relative` below this folder, reached without following any symbolic
    // link and without leaving this folder: ELOOP for a link on the way, EXDEV for "..".
    std::optional<OpenFolder> openFolderBeneath(const std::string& relative, Status& status) const;
    // Creates a new file in this folder with the access mode `accessMode` and the permission
    // bits `mode`, named `prefix` and what `suffix` makes of a random number; `name` receives the
    // name. A name that is taken, or a file that `keep` (where given) refuses, is given up for
    // another suffix, a hundred times at most (EEXIST then). No descriptor on failure, with
    // `status` saying why.
    UniqueFd createUniquelyNamed(const std::string& prefix, const std::function<std::string(std::uint64_t)>& suffix,
                                 int accessMode, mode_t mode, std::string& name, Status& status,
                                 const std::function<bool(int fd)>& keep = {}) const;

private:
    OpenFolder(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

    UniqueFd fd_;
    std::string path_;
};

} // namespace platform
