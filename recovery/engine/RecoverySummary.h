// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFiles.h"
#include "Status.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace recovery {

// Why one file of the copy list is not in the output folder.
enum class CopyFailure {
    NoSpace,                  // the output disk is full
    UnreadableOnPlayer,       // the file could not be opened or read on the player
    LinkOutsidePlayer,        // a link that leads out of the player's volume
    LinkToFolder,
    LinkToNothing,            // a link whose target does not exist
    NotARegularFile,          // a device, a pipe or a socket
    TooLargeForTheDisk,       // larger than the output file system allows
    CouldNotWrite,            // any other failure to write the output folder
};

struct FailedCopy {
    std::string path;  // below the music folder, as the listing gave it (bytes, not text)
    CopyFailure reason;
    bool operator==(const FailedCopy&) const = default;
};

// A song copied with bytes that could not be read on the player (zeros in its copy) or that were
// read from a place its file system's damage made a guess (kept, but doubtful): its copy is named
// as damaged.
struct DamagedCopy {
    std::string path;  // below the music folder, as the listing gave it (bytes, not text)
    std::string name;  // the copy's name in the output folder, "KEMU (damaged).mp3"
    std::uint64_t unreadable = 0;  // bytes
    std::uint64_t size = 0;        // bytes of the copy
    std::uint64_t guessed = 0;     // bytes read from a guessed place
    bool operator==(const DamagedCopy&) const = default;
};

// What a recovery did with the player's playlists.
struct PlaylistSummary {
    bool catalogueRead = true;  // false: the player's database is missing or damaged
    std::size_t written = 0;
    std::size_t alreadyThere = 0;  // the same list was in the output folder before
    std::size_t failed = 0;        // lists that could not be written
    std::size_t songsLeftOut = 0;  // songs of the lists left out of them, for any of the reasons below
    // Of those: songs that the catalogue names but whose file is not on the player.
    std::size_t songsNotOnPlayer = 0;
    // Of those: songs in the folder under a name with a line break, which no list line can hold.
    std::size_t songsWithUnlistableNames = 0;
    bool operator==(const PlaylistSummary&) const = default;

    // The songs left out because their copy failed or was not tried.
    std::size_t songsNotCopied() const { return songsLeftOut - songsNotOnPlayer - songsWithUnlistableNames; }
};

// What a recovery that keeps the player's ratings and play counts did with them.
struct RatingSummary {
    // Songs copied that could not take them in their tags (of a kind or a state that cannot be
    // written), and arrived as they were on the player.
    std::size_t refused = 0;
    // Why the library table could not be written; success where it was, or had no song.
    platform::Status libraryFailure;
    // The plays made on the player since its last sync that the scrobbling log keeps.
    std::uint64_t unsyncedPlays = 0;
    // The player's Play Counts, which held plays, skips or ratings made since the last sync, has
    // not one entry for each track of the catalogue: it belongs to another database, and none of
    // it was added to the songs or kept in the scrobbling log.
    bool unsyncedUnmatched = false;
    // Why the scrobbling log could not be written; success where it was, or had no play.
    platform::Status logFailure;
};

// What one recovery did with the files of the copy list.
struct RecoverySummary {
    std::size_t files = 0;  // the length of the copy list
    std::size_t copied = 0;
    std::size_t alreadyThere = 0;  // an identical file was in the output folder before
    std::vector<FailedCopy> failed;
    // Of the copied: the songs some of whose bytes could not be read, in the copy list's order.
    std::vector<DamagedCopy> damaged;
    // The output folder's disk filled up once this many files of the copy list were dealt with:
    // the file being written then is in `failed` (NoSpace), the rest were not tried.
    std::optional<std::size_t> diskFullAfter;
    bool outputFolderMade = true;  // false: there is no output folder to show
    // Why the output folder could not be made or opened (the call, its path and the system's
    // reason): no file of the copy list was tried, and none is in `failed`. Success otherwise.
    platform::Status outputFolderFailure;
    // The output folder's path on this machine.
    std::string outputFolder;
    std::string player;  // the volume's name (bytes), as the recovery was asked for it
    // The player was no longer connected when the recovery began: there is no copy list, and
    // nothing was made.
    bool playerGone = false;
    // Why the player's music folder, which is there, could not be read (the call, its path and
    // the system's reason): there is no copy list. Success otherwise, and for a player without a
    // music folder, which holds no music.
    platform::Status musicFolderFailure;
    // The folders below the music folder that could not be listed, in the order of the listing:
    // whatever they hold is not in the copy list, and the recovery is not whole.
    std::vector<player::PlayerFiles::UnlistedFolder> unlistedFolders;
    // The player stopped answering once this many files of the copy list were dealt with: the
    // rest were not tried, or failed only because of that, and are not in `failed`.
    std::optional<std::size_t> stoppedAnsweringAfter;
    // The playlists, when the recovery was asked to write them and was not stopped.
    std::optional<PlaylistSummary> playlists;
    // The ratings and play counts, when the recovery was asked to keep them.
    std::optional<RatingSummary> ratings;

    // The files that the player's silence, or an output folder that could not be made, kept out
    // of the folder.
    std::size_t notTried() const
    {
        if (!outputFolderFailure.ok())
            return files;
        if (stoppedAnsweringAfter)
            return files - *stoppedAnsweringAfter;
        // The file the full disk failed is in `failed`.
        return diskFullAfter ? files - *diskFullAfter - 1 : 0;
    }
};

} // namespace recovery
