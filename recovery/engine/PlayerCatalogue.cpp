// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerCatalogue.h"

#include "BadFileFormat.h"
#include "CompressedDatabase.h"
#include "FileHandle.h"
#include "FileReadError.h"
#include "PlayerDatabase.h"
#include "PlistValue.h"
#include "TrackLocation.h"
#include "UnnamedTemporaryFile.h"
#include "iTunesDBParser.h"
#include "iTunesDBPlaylistEnumerator.h"
#include "iTunesDBSongEnumerator.h"

#include <sys/stat.h>

#include <memory>
#include <utility>

namespace recovery {
namespace {

using platform::PlistValue;

// Loads the player's database into tracks and playlists in memory, and finds a track by its
// identifier or its file. `read` gets a handle on the database file, inflates it where it is
// compressed, walks the songs and then the playlists, and hands both lists to the constructor. The
// constructor builds three indexes that hold places in `tracks_`, not copies, so that vector must
// not be reordered or shortened afterwards. A failure on the way gives no catalogue at all, never
// a partial one.
std::string textOf(const PlistValue& entry, std::string_view key)
{
    const PlistValue* value = entry.find(key);
    return value && value->isString() ? std::string(value->string()) : std::string();
}

// A key that is missing or holds no integer gives 0, just as a stored 0 does, so callers cannot
// tell the two apart.
std::uint64_t numberOf(const PlistValue& entry, std::string_view key)
{
    const PlistValue* value = entry.find(key);
    return value && value->isInteger() ? value->integer() : 0;
}

// A reading handle on the catalogue's file `file`: on its own descriptor where it has one, and
// on a scratch copy made through its reads where it has none; none when that copy fails.
std::shared_ptr<platform::FileHandle> handleOf(player::PlayerFile& file)
{
    const std::string shown = file.shownPath();
    // `file` gives its descriptor up here; from then on the database is to be read through the
    // returned handle, not through `file`.
    if (file.descriptor() >= 0)
        return platform::FileHandle::fileHandleForReadingDescriptor(file.releaseDescriptor().release(), shown);
    platform::Status status;
    std::optional<platform::UnnamedTemporaryFile> copy = platform::UnnamedTemporaryFile::create(status);
    if (!copy)
        return nullptr;
    std::vector<std::byte> buffer(std::size_t{1} << 20);
    // Advances by what each read gave, so a short read does no harm; only a read of 0 bytes ends
    // the copy. With full reads, 2.5 MiB is read at offsets 0, 1048576 and 2097152, and the read
    // at 2621440 finds the end.
    for (std::uint64_t offset = 0;;) {
        const std::optional<std::size_t> got = file.readAt(offset, buffer, status);
        if (!got || (*got > 0 && !copy->append(std::span(buffer.data(), *got)).ok()))
            return nullptr;
        if (*got == 0)
            return copy->handleForReading(shown);
        offset += *got;
    }
}

} // namespace

PlayerCatalogue::PlayerCatalogue(std::vector<Track> tracks, std::vector<Playlist> playlists)
    : tracks_(std::move(tracks)), playlists_(std::move(playlists))
{
    byIdentifier_.reserve(tracks_.size());
    byFile_.reserve(tracks_.size());
    byFoldedFile_.reserve(tracks_.size());
    for (std::size_t index = 0; index < tracks_.size(); ++index) {
        // emplace leaves an existing key alone, so of tracks that share an identifier the first in
        // the database is the one found.
        byIdentifier_.emplace(tracks_[index].identifier, index);
        if (tracks_[index].file.empty())
            continue;
        byFile_.emplace(tracks_[index].file, index);
        // Names that differ only in ASCII case share one folded key, and the first track keeps it;
        // the others are still found by their exact names.
        byFoldedFile_.emplace(player::TrackLocation::folded(tracks_[index].file), index);
    }
}

std::optional<PlayerCatalogue> PlayerCatalogue::read(const player::PlayerFiles& player)
{
    platform::Status status;
    player::PlayerDatabase database = player::PlayerDatabase::open(player, status);
    if (!database.file)
        return std::nullopt;
    const std::string shown = database.file->shownPath();
    std::vector<Track> tracks;
    std::vector<Playlist> playlists;
    try {
        std::shared_ptr<platform::FileHandle> handle = handleOf(*database.file);
        if (!handle)
            return std::nullopt;
        // The inflated handle replaces the first one, so the parser below is the same for both
        // kinds of database.
        if (database.compressed)
            handle = itunesdb::CompressedDatabase::inflateFile(handle, shown);
        const std::unique_ptr<itunesdb::iTunesDBParser> parser = itunesdb::iTunesDBParser::initWithHandle(handle);
        if (!parser)
            return std::nullopt;
        const auto songs = parser->songEnumerator();
        while (const std::optional<PlistValue> song = songs->nextObject()) {
            Track track;
            track.identifier = static_cast<std::uint32_t>(numberOf(*song, "identifier"));
            track.title = textOf(*song, "t");
            track.artist = textOf(*song, "a");
            track.album = textOf(*song, "al");
            track.trackNumber = static_cast<std::uint32_t>(numberOf(*song, "ta"));
            track.milliseconds = numberOf(*song, "l");
            track.file = player::TrackLocation::fileOfLocation(textOf(*song, "p"));
            // Taken before the push_back below, so it equals the track's index in `tracks`.
            track.position = tracks.size();
            track.genre = textOf(*song, "g");
            // Asked for after nextObject in the same turn: figures() is given no song and goes by
            // where the enumerator stands.
            const itunesdb::TrackFigures& figures = songs->figures();
            track.albumArtist = figures.albumArtist;
            track.year = figures.year;
            track.discNumber = figures.discNumber;
            track.rating = figures.rating;
            track.plays = figures.plays;
            track.skips = figures.skips;
            track.lastPlayed = figures.lastPlayed;
            track.added = figures.added;
            tracks.push_back(std::move(track));
        }
        const auto lists = parser->playlistEnumerator();
        bool master = true;
        bool any = false;
        while (const std::optional<PlistValue> list = lists->nextObject()) {
            any = true;
            // The exchange yields true for the first list only, which is skipped. `any` is set
            // before that, so a database with just its master playlist gives a catalogue without
            // playlists, not a failure.
            if (std::exchange(master, false))
                continue;
            Playlist playlist;
            playlist.name = textOf(*list, "name");
            // A playlist without a song array is kept, empty; entries that are no integers are
            // passed over. Identifiers are narrowed to 32 bits as the tracks' are, so that the two
            // still match.
            if (const PlistValue* songsOf = list->find("songs"); songsOf && songsOf->isArray())
                for (const PlistValue& song : songsOf->array())
                    if (song.isInteger())
                        playlist.songs.push_back(static_cast<std::uint32_t>(song.integer()));
            playlists.push_back(std::move(playlist));
        }
        if (!any)
            return std::nullopt;
    } catch (const itunesdb::BadFileFormat&) {
        return std::nullopt;
    } catch (const platform::FileReadError&) {
        return std::nullopt;
    }
    return PlayerCatalogue(std::move(tracks), std::move(playlists));
}

const PlayerCatalogue::Track* PlayerCatalogue::trackOfFile(std::string_view path) const
{
    // With "F00/ABCD.mp3" and "F00/abcd.mp3" both in the catalogue, each path finds its own track
    // here, while "F00/Abcd.mp3" falls through to the folded index and gets whichever came first.
    if (const auto exact = byFile_.find(std::string(path)); exact != byFile_.end())
        return &tracks_[exact->second];
    const auto found = byFoldedFile_.find(player::TrackLocation::folded(path));
    return found == byFoldedFile_.end() ? nullptr : &tracks_[found->second];
}

// Null for an identifier no track has. The pointer leads into `tracks_`, so it must not outlive
// the catalogue.
const PlayerCatalogue::Track* PlayerCatalogue::track(std::uint32_t identifier) const
{
    const auto found = byIdentifier_.find(identifier);
    return found == byIdentifier_.end() ? nullptr : &tracks_[found->second];
}

} // namespace recovery
