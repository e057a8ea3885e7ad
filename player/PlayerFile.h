// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Status.h"
#include "UniqueFd.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace player {

// One file of a player, open for reading: a song, the database or a device file. Reads never
// change the player. Whoever opened it owns it; it closes when destroyed. One thread at a time.
class PlayerFile {
public:
    virtual ~PlayerFile() = default;

    // The file as it was when opened: its size, its times, its kind (always a regular file) and,
    // where the player has them, its identity (device and inode numbers), as fstat gives them.
    virtual const struct stat& state() const = 0;
    // Up to `into.size()` bytes from `offset`, fewer only at the end of the file, none at or past
    // it; none at all on failure, with `status` saying why (operation "read", the file's shown
    // path, the system's reason). Retried when a signal interrupts it.
    virtual std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> into,
                                              platform::Status& status) const = 0;
    // The descriptor of a file that lies on this machine's own file systems, for the copies the
    // kernel makes itself and the libraries that read a descriptor; -1 for a file that has none,
    // which is read through readAt alone. The file keeps it.
    virtual int descriptor() const = 0;
    // The descriptor, given up to the caller (FileHandle takes one); an invalid one for a file
    // that has none. The file is then read no more.
    virtual platform::UniqueFd releaseDescriptor() = 0;
    // How the file goes by in messages: its path on the player's volume, "/Volumes/NAME/...".
    virtual const std::string& shownPath() const = 0;

    // A range of the file's bytes.
    struct ByteRange {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        bool operator==(const ByteRange&) const = default;
    };
    // The ranges whose bytes read, but may not be the file's own: their place on the disk was
    // guessed, as where a file system's broken chain is continued on the clusters that follow. In
    // order, none touching another; none for a file whose every byte is where its file system
    // says (every kind of file but one read from an image's damaged file system).
    virtual std::vector<ByteRange> doubtfulRanges() const { return {}; }
};

} // namespace player
