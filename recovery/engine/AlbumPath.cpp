// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlbumPath.h"

#include "FileExtension.h"
#include "SongName.h"

#include <cstdio>

namespace recovery {
namespace {

// Builds a song's artist folder, album folder and file name from its tags, and takes the joined
// path apart again. AlbumPath::of cleans both folder names through folderName and the title
// through songName, falling back wherever cleaning leaves nothing. Limits count bytes, and what a
// cut exposes at the end is trimmed once more. The trimming helper returns a view into its
// argument, so the cleaned strings are kept in named variables while views of them are in use.
std::string_view trimmed(std::string_view text, std::string_view dropped)
{
    const std::size_t first = text.find_first_not_of(dropped);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(dropped) - first + 1);
}

std::string numberPrefix(const SongTags& tags)
{
    // Track 0 stands for no track number; the disc number is then left out too.
    if (tags.track == 0)
        return {};
    char text[32];
    const bool severalDiscs = tags.discs > 1 || tags.disc > 1;
    // Track 7 gives "07 " on a single disc and "2-07 " on disc 2. With two discs but disc 0, it
    // counts as disc 1: "1-07 ".
    if (severalDiscs)
        std::snprintf(text, sizeof text, "%u-%02u ", tags.disc == 0 ? 1U : tags.disc, tags.track);
    else
        std::snprintf(text, sizeof text, "%02u ", tags.track);
    return text;
}

// "NN TITLE.EXT", or `ownName` where the title leaves nothing.
std::string songName(const SongTags& tags, std::string_view ownName, std::size_t limit)
{
    const std::string prefix = numberPrefix(tags);
    const std::string_view extension = fileExtension(ownName);
    const std::string safe = nameSafeText(tags.title);
    // Without a number before it, a leading dot would hide the file.
    const std::string_view title = prefix.empty() ? trimmed(safe, ". ") : trimmed(safe, " ");
    // Checked before the subtraction below, which is unsigned and would wrap to a huge limit if
    // the number and extension were longer than `limit`.
    if (title.empty() || prefix.size() + extension.size() >= limit)
        return std::string(ownName);
    const std::string_view kept = trimmed(cutOnCharacterBoundary(title, limit - prefix.size() - extension.size()), " ");
    if (kept.empty())
        return std::string(ownName);
    return prefix + std::string(kept) + std::string(extension);
}

} // namespace

std::string AlbumPath::folderName(std::string_view text, std::size_t limit)
{
    const std::string safe = nameSafeText(text);
    // The second trim handles what the cut exposes: "Live at" cut to 5 bytes is "Live ", which
    // becomes "Live".
    return std::string(trimmed(cutOnCharacterBoundary(trimmed(safe, ". "), limit), ". "));
}

AlbumPath AlbumPath::of(const std::optional<SongTags>& tags, std::string_view ownName, std::size_t limit)
{
    const SongTags none;
    const SongTags& song = tags ? *tags : none;
    AlbumPath path;
    path.artist = folderName(song.albumArtist, limit);
    // Tested after cleaning, so an album artist of dots alone also falls back to the artist.
    if (path.artist.empty())
        path.artist = folderName(song.artist, limit);
    if (path.artist.empty())
        path.artist = unknownArtist;
    path.album = folderName(song.album, limit);
    if (path.album.empty())
        path.album = unknownAlbum;
    path.file = songName(song, ownName, limit);
    return path;
}

std::optional<AlbumPath> AlbumPath::parse(std::string_view text)
{
    const std::size_t first = text.find('/');
    if (first == std::string_view::npos)
        return std::nullopt;
    const std::size_t second = text.find('/', first + 1);
    // Exactly two slashes are accepted: "A/B" and "A/B/C/D" are both refused.
    if (second == std::string_view::npos || text.find('/', second + 1) != std::string_view::npos)
        return std::nullopt;
    AlbumPath path{std::string(text.substr(0, first)), std::string(text.substr(first + 1, second - first - 1)),
                   std::string(text.substr(second + 1))};
    if (path.artist.empty() || path.album.empty() || path.file.empty())
        return std::nullopt;
    return path;
}

} // namespace recovery
