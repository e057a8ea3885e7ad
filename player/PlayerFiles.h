// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MountTable.h"
#include "PlayerFile.h"
#include "PlayerLayout.h"
#include "Status.h"

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace player {

// A player's files, wherever they lie: the one way both programs reach a player. The first kind
// is a mounted volume (MountedPlayer); every kind keeps the same rules: nothing is ever written,
// no link is followed off the player, a link on the player is followed only where the operation
// says so, and a failure keeps the system's reason. Every operation is safe on any thread.
class PlayerFiles {
public:
    enum class EntryKind { File, Link, Other };  // Other: a device, a pipe, a socket
    // An entry below the music folder that is not a folder.
    struct MusicEntry {
        std::string path;  // below the music folder, "F00/ABCD.mp3"
        EntryKind kind;    // as the listing found it: a link to a folder is a link
        bool operator==(const MusicEntry&) const = default;
    };
    // A folder below the music folder that could not be listed: nothing below it is in the
    // listing, and no folder below it is named.
    struct UnlistedFolder {
        std::string path;  // below the music folder, "F03"
        int code;          // the system's reason (an errno value): EIO for a damaged folder
        bool operator==(const UnlistedFolder&) const = default;
    };
    // An entry of one of the player's folders, with its state as the folder holds it: a link's
    // own, never that of what it leads to.
    struct FolderEntry {
        std::string name;
        struct stat state;
    };
    // What the file system that holds the player says of itself; each fact none where it cannot
    // be had.
    struct FileSystem {
        std::optional<platform::Mount> mount;  // in the kernel's table; none for a player mounted nowhere
        std::optional<std::uint64_t> capacity;   // bytes
        std::optional<std::uint64_t> freeSpace;  // bytes an ordinary user may still fill
        std::optional<std::uint64_t> blockSize;  // bytes
    };

    virtual ~PlayerFiles() = default;

    // The player's volume name: NAME of "/Volumes/NAME", its bytes.
    virtual const std::string& volumeName() const = 0;
    // Where the player lies, as messages name it: "/Volumes/NAME".
    virtual const std::string& shownPath() const = 0;

    // Every entry below the music folder that is not a folder, at any depth, hidden ones
    // included: depth first, each folder's entries in byte order of their names. Links are listed
    // but never descended; a subfolder that cannot be opened or listed is passed over, and
    // `unlisted` is left holding each such folder, in the order of the listing. None when the
    // music folder cannot be opened or listed, or is reached through a link, with `status` saying
    // why (ENOENT, ENOTDIR, ELOOP or EXDEV where there is no music folder to list) and
    // `unlisted` empty.
    virtual std::optional<std::vector<MusicEntry>> listMusic(platform::Status& status,
                                                             std::vector<UnlistedFolder>& unlisted) const = 0;
    // The listing alone, for those to whom a folder that could not be listed is none.
    std::optional<std::vector<MusicEntry>> listMusic(platform::Status& status) const
    {
        std::vector<UnlistedFolder> unlisted;
        return listMusic(status, unlisted);
    }
    // The state (size and times, as PlayerFile::state gives them) of each regular file among
    // `entries`, a listing of listMusic, without opening any: none for anything else and for a
    // file that could not be looked at. Gives up, the rest having no state, once `stop` is
    // requested or a look fails as it does on a player that no longer answers.
    virtual std::vector<std::optional<struct stat>> lookAtMusic(const std::vector<MusicEntry>& entries,
                                                                std::stop_token stop) const = 0;
    // Opens `entry` of the listing for reading: a link only when it leads to a regular file on the
    // player and `entry.kind` is Link. No file on failure, with `status` saying why: EXDEV for a
    // link that leads off the player, ELOOP for a link met where none is followed, EISDIR for a
    // folder, EINVAL for a device or a pipe, ENOENT for an entry no longer there.
    virtual std::unique_ptr<PlayerFile> openMusic(const MusicEntry& entry, platform::Status& status) const = 0;
    // Opens one of the player's other files, links followed as long as they stay on the player;
    // failures as for openMusic.
    virtual std::unique_ptr<PlayerFile> openControlFile(PlayerLayout::ControlFile file,
                                                        platform::Status& status) const = 0;
    // The entries of `folder` (a folder below the top of the volume, "iPod_Control/iTunes",
    // reached through no link), but "." and "..", in byte order of their names; an entry that
    // vanishes while listed is left out. None when the folder cannot be opened or read.
    virtual std::optional<std::vector<FolderEntry>> listFolder(std::string_view folder) const = 0;
    // The file system that holds the player, as it is now.
    virtual FileSystem fileSystem() const = 0;
    // Whether the player still answers: its top can still be looked at and read, which a player
    // pulled out, or a file system that ended, no longer allows.
    virtual bool answers() const = 0;
};

} // namespace player
