// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SongTags.h"
#include "Utf8Cut.h"

#include <optional>
#include <string>
#include <string_view>

namespace recovery {

// Where a song goes in an output folder sorted into artist and album folders:
// "ARTIST/ALBUM/NN TITLE.EXT". ARTIST is the album artist where the song has one and its
// artist otherwise; NN is the track number of two digits at least, "D-NN" with the disc number
// where the album has several discs (a disc count above one, or a disc past the first); a song
// without a track number is "TITLE.EXT", and one without a title keeps its own name. Artist and
// album are outside input: each is made safe as a name (nameSafeText), loses its dots and spaces
// at either end (a name of dots alone would mean the folder itself or its parent, a leading dot
// hides it, FAT and NTFS refuse trailing ones) and is cut on a character boundary to the
// folder's limit; one that leaves nothing is "Unknown Artist" or "Unknown Album". These two are
// names on disk, the same in every language, so that a re-run under another language finds its
// folders again.
struct AlbumPath {
    static constexpr std::string_view unknownArtist = "Unknown Artist";
    static constexpr std::string_view unknownAlbum = "Unknown Album";

    std::string artist;  // the folder below the output folder
    std::string album;   // the folder below the artist's
    std::string file;    // the song's name in the album's folder

    // The place of the song of `tags` whose own name is `ownName`, every part at most `limit`
    // bytes; the song's name is cut as SongName cuts it.
    static AlbumPath of(const std::optional<SongTags>& tags, std::string_view ownName, std::size_t limit = fileNameLimit);
    // `text` as a folder name by the rules above: empty where it leaves nothing.
    static std::string folderName(std::string_view text, std::size_t limit = fileNameLimit);

    // "ARTIST/ALBUM/FILE", the song's path relative to the output folder; `parse` takes it
    // apart again (none for a text of any other form), since no part holds a "/".
    std::string text() const { return artist + '/' + album + '/' + file; }
    static std::optional<AlbumPath> parse(std::string_view text);

    bool operator==(const AlbumPath&) const = default;
};

} // namespace recovery
