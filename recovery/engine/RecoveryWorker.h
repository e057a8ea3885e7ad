// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Naming.h"
#include "PlayerFiles.h"
#include "PlayerWatch.h"
#include "ProgressListener.h"
#include "RecoverySummary.h"

#include <chrono>
#include <stop_token>
#include <string>

namespace platform {
class Host;
}

namespace recovery {

// The copy of one player's music into the flat output folder: every entry that is not a folder,
// at any depth below the player's music folder, hidden ones included, read in the order of their
// places on the disk where the player tells them (PlayerFiles::placesOnDisk, DiskOrder), each
// named, and the summary's files and the playlists given, as in listing order; a music folder
// reached through a link is taken for a missing one. The player is reached only through
// its PlayerFiles, whatever kind it is.
// The output folder holds only regular files: a link on the player is copied as the content of
// the file it leads to when that is a regular file on the same player, and is otherwise a
// failure; no link is ever followed out of the player. Plain file-system work, run on the
// worker thread; when the files are named after their tags, the tags are read ahead on one
// thread more, which ends with the run.
class RecoveryWorker {
public:
    static constexpr const char* outputFolder = "~/Desktop/Songlift";

    using Naming = recovery::Naming;
    // Whether the player's playlists are written into the output folder after the copy.
    enum class Playlists { Leave, Write };
    // Whether the songs go into the output folder itself or into its artist and album folders
    // (SortedFolder), each there as "NN TITLE.EXT" (AlbumPath), whatever the naming.
    enum class Folders { Flat, ByArtistAndAlbum };
    // Whether the player's ratings and play counts are kept: in the songs' tags, in the library
    // table and, for the plays since the last sync, in the scrobbling log.
    enum class Ratings { Leave, Keep };

    // Copies the music of the mounted player of the volume `volumeName` (its name's bytes, as
    // `host` lists it) into the output folder of `host`, reporting progress to `listener`, and
    // says what became of each file. A player whose folder is gone, no longer answers, or no
    // longer holds the player's control folder (the empty mount point of a file system that
    // ended) is no longer connected: nothing is made, not even the output folder. A folder that
    // cannot be opened for another reason (one this user may not read) is a music folder that
    // could not be read, as below.
    static RecoverySummary run(const platform::Host& host, const std::string& volumeName, ProgressListener& listener,
                               std::stop_token stop = {}, Naming naming = Naming::OwnNames,
                               Playlists playlists = Playlists::Leave, Folders folders = Folders::Flat,
                               Ratings ratings = Ratings::Leave,
                               std::chrono::milliseconds silence = PlayerWatch::longestSilence);
    // Copies the music of `player`, already opened, into the output folder of `host`, as above.
    // Each file is given, before any variant for a name that is taken, its own name, or with
    // `Naming::AfterTags` its `nameAfterTags` (SongName.h). A stop request ends the copy before
    // the next read. A player whose music cannot be listed and that no longer answers gets
    // nothing made; nor does one whose music folder is there but cannot be read, which the
    // summary's musicFolderFailure tells. A player without a music folder holds no music. The
    // folders below the music folder that cannot be listed are passed over and named in the
    // summary. One that stops answering during the copy (a file fails, and the player no longer
    // answers: PlayerWatch) is waited for, up to `silence` (PlayerWatch::longestSilence but in
    // tests), and the copy goes on where it was once it answers (the read that failed read
    // again, the file that could not be opened opened again); one that is gone, or still silent
    // after that, ends the copy there, the rest not tried. A file that fails on a player that
    // still answers is that file's failure, and the copy goes on; a read of its that fails is its
    // damage, which the counts tell while it is read.
    // With `Naming::AfterTags` or `Playlists::Write` the player's catalogue (PlayerCatalogue) is
    // read once before the copy: a song the catalogue has a title for is named after the
    // catalogue's title and artist, which is what the player showed, before its tags are looked
    // at. With `Playlists::Write` each playlist is then written (PlaylistFiles), unless the copy
    // was stopped; a player whose catalogue cannot be read gets its songs as without it, and no
    // playlists. With `Folders::ByArtistAndAlbum` the catalogue is read as well, and each song's
    // place comes from the catalogue's title, artist, album and track number first and from its
    // tags for what the catalogue lacks (the album artist and disc among them); the playlists
    // then name the songs by their paths below the output folder, where the lists stay.
    // With `Ratings::Keep` the catalogue is read too, and the player's Play Counts file: each
    // song the catalogue knows gets its rating, plays, skips and last play (SongFigures) written
    // into its copy before the copy takes its name (RatingTags; a song that cannot take them
    // arrives as it is, and is counted), and only a copy so made counts as there. Unless the copy
    // was stopped or cut short, the folder then gets the library table of the songs of this
    // recovery (LibraryTable) and, where the player holds plays since its last sync, the
    // scrobbling log (ScrobblerLog), each replacing only the one an earlier recovery wrote.
    static RecoverySummary run(const platform::Host& host, const player::PlayerFiles& player,
                               ProgressListener& listener, std::stop_token stop = {}, Naming naming = Naming::OwnNames,
                               Playlists playlists = Playlists::Leave, Folders folders = Folders::Flat,
                               Ratings ratings = Ratings::Leave,
                               std::chrono::milliseconds silence = PlayerWatch::longestSilence);
};

} // namespace recovery
