// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FlatFolder.h"
#include "PlayerCatalogue.h"
#include "PlayerFiles.h"
#include "RecoverySummary.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace recovery {

// The player's playlists as extended M3U files in UTF-8 in the flat folder, one "NAME.m3u8" per
// playlist of the catalogue: "#EXTM3U", then for each song that is in the folder an
// "#EXTINF:SECONDS,ARTIST - TITLE" line and the song's path in the folder, relative to it (its
// name, or "ARTIST/ALBUM/NAME" in a sorted folder), so that the folder can be moved and its lists
// still find their songs. The "#EXTINF" text has a
// space for each character that some reader takes as a line break. A song that is not in the
// folder is left out and counted, by why: its file is not on the player, or its copy failed or
// was not tried (a file in a folder that could not be listed among them: it may well be on the
// player); so is one whose name in the folder holds such a character, which no list line can
// carry.
class PlaylistFiles {
public:
    using CopyList = std::vector<player::PlayerFiles::MusicEntry>;

    // `catalogue` must outlive this; `copyList` is what the recovery found on the player, and
    // tells a song whose file is missing from one whose copy failed; a song whose file lies in
    // one of `unlisted`, the folders that could not be listed, counts as one not copied.
    PlaylistFiles(const PlayerCatalogue& catalogue, const CopyList& copyList,
                  const std::vector<player::PlayerFiles::UnlistedFolder>& unlisted = {});

    // The file of entry `entry` of the copy list given at the construction is in the output
    // folder under `nameInFolder`. The catalogue's track of each entry is looked up before the
    // copy, so that this costs the copy no look-up.
    void songInFolder(std::size_t entry, const std::string& nameInFolder);

    // Writes every playlist into `folder` (each complete before it is named, a name taken by
    // other content giving " 2", a list already there with the same content passed over,
    // nothing replaced) and says what became of them.
    PlaylistSummary write(const FlatFolder& folder) const;

    // The file's contents for `playlist`; the songs it leaves out are added to the counts of
    // `leftOut` (its `songsLeftOut` and the reasons'), the rest of which stays as it is.
    std::string contents(const PlayerCatalogue::Playlist& playlist, PlaylistSummary& leftOut) const;
    // The file name for the playlist named `name`, by the rules of song names (`nameSafeText`,
    // no leading dot, at most `fileNameLimit` bytes cut on a character boundary), with
    // ".m3u8"; "Playlist.m3u8" for a name that leaves nothing.
    static std::string fileName(std::string_view name);
    // Whether `text` (UTF-8) holds a character that some reader of lists takes as a line break:
    // U+000A to U+000D, U+001C to U+001E, the C1 controls U+0080 to U+009F (U+0085 among them),
    // U+2028 and U+2029.
    static bool holdsLineBreak(std::string_view text);

private:
    // The place among the catalogue's tracks of `track`, one of them.
    std::size_t placeOf(const PlayerCatalogue::Track& track) const;
    // The place of the track that the playlists mean by the identifier of `track`, one of the
    // catalogue's: a list names its songs by identifier alone.
    std::size_t slotOf(const PlayerCatalogue::Track& track) const { return placeOf(*catalogue_.track(track.identifier)); }

    static constexpr std::size_t noSlot = static_cast<std::size_t>(-1);

    const PlayerCatalogue& catalogue_;
    std::vector<std::size_t> entrySlots_;  // by entry of the copy list: its track's slot, noSlot for none
    std::vector<std::string> names_;  // by slot; empty for a song not in the folder
    // By slot: whether the track's file is in the copy list, or in a folder that could not be listed.
    std::vector<bool> onPlayer_;
};

} // namespace recovery
