// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerCatalogue.h"

#include "BadFileFormat.h"
#include "CompressedDatabase.h"
#include "FileHandle.h"
#include "FileReadError.h"
#include "PlistValue.h"
#include "iTunesDBParser.h"
#include "iTunesDBPlaylistEnumerator.h"
#include "iTunesDBSongEnumerator.h"

#include <sys/stat.h>

#include <memory>
#include <utility>

namespace recovery {
namespace {

using platform::PlistValue;

// A missing key and a value of another type both give an empty string, so a song without a title
// or artist stays in the catalogue.
std::string textOf(const PlistValue& entry, std::string_view key)
{
    const PlistValue* value = entry.find(key);
    return value && value->isString() ? std::string(value->string()) : std::string();
}

// Gives 0 for a missing or non-integer value, which for a track's length means "not known".
std::uint64_t numberOf(const PlistValue& entry, std::string_view key)
{
    const PlistValue* value = entry.find(key);
    return value && value->isInteger() ? value->integer() : 0;
}

// The database file open beneath the player, and whether it is the compressed one.
struct DatabaseFile {
    platform::UniqueFd fd;
    bool compressed = false;
};

std::optional<DatabaseFile> openDatabase(const platform::OpenFolder& player)
{
    // The compressed database goes first. Whatever keeps it from opening, not just its absence,
    // leads on to the plain one, and `status` is dropped.
    for (const bool compressed : {true, false}) {
        struct stat info {};
        platform::Status status;
        platform::UniqueFd fd = player.openFileBeneath(compressed ? "iPod_Control/iTunes/iTunesCDB" : "iPod_Control/iTunes/iTunesDB",
                                                       true, info, status);
        if (fd.valid())
            return DatabaseFile{std::move(fd), compressed};
    }
    return std::nullopt;
}

} // namespace

PlayerCatalogue::PlayerCatalogue(std::vector<Track> tracks, std::vector<Playlist> playlists)
    : tracks_(std::move(tracks)), playlists_(std::move(playlists))
{
    // The maps hold indices into `tracks_`, not pointers, so they stay right when the catalogue is
    // moved out of `read`. `tracks_` must not be reordered or shortened afterwards.
    byIdentifier_.reserve(tracks_.size());
    byFile_.reserve(tracks_.size());
    byFoldedFile_.reserve(tracks_.size());
    for (std::size_t index = 0; index < tracks_.size(); ++index) {
        // `emplace` keeps the entry already there, so of tracks sharing an identifier or a file
        // name the first in the database wins.
        byIdentifier_.emplace(tracks_[index].identifier, index);
        // Without this, tracks that have no file would be entered under the empty name, and a
        // lookup of an empty path would find one.
        if (tracks_[index].file.empty())
            continue;
        byFile_.emplace(tracks_[index].file, index);
        byFoldedFile_.emplace(folded(tracks_[index].file), index);
    }
}

std::optional<PlayerCatalogue> PlayerCatalogue::read(const platform::OpenFolder& player)
{
    std::optional<DatabaseFile> file = openDatabase(player);
    if (!file)
        return std::nullopt;
    const std::string shown = player.path() + (file->compressed ? "/iPod_Control/iTunes/iTunesCDB" : "/iPod_Control/iTunes/iTunesDB");
    std::vector<Track> tracks;
    std::vector<Playlist> playlists;
    try {
        // `release` ends `file`'s ownership of the descriptor, so it is not closed when `file`
        // goes out of scope while the handle is still reading.
        std::shared_ptr<platform::FileHandle> handle = platform::FileHandle::fileHandleForReadingDescriptor(file->fd.release(), shown);
        if (file->compressed)
            handle = itunesdb::CompressedDatabase::inflateFile(handle, shown);
        const std::unique_ptr<itunesdb::iTunesDBParser> parser = itunesdb::iTunesDBParser::initWithHandle(handle);
        if (!parser)
            return std::nullopt;
        const auto songs = parser->songEnumerator();
        while (const std::optional<PlistValue> song = songs->nextObject()) {
            Track track;
            // Cut to 32 bits just as the playlists' song identifiers are below, so that the two
            // still match.
            track.identifier = static_cast<std::uint32_t>(numberOf(*song, "identifier"));
            track.title = textOf(*song, "t");
            track.artist = textOf(*song, "a");
            track.milliseconds = numberOf(*song, "l");
            track.file = fileOfLocation(textOf(*song, "p"));
            tracks.push_back(std::move(track));
        }
        const auto lists = parser->playlistEnumerator();
        bool master = true;
        bool any = false;
        while (const std::optional<PlistValue> list = lists->nextObject()) {
            // Set before the master playlist is skipped: a database with that one alone gives a
            // catalogue without playlists, while one with no list at all gives none.
            any = true;
            if (std::exchange(master, false))
                continue;
            Playlist playlist;
            playlist.name = textOf(*list, "name");
            // A list without a "songs" array is kept, empty. Identifiers are not checked against
            // the tracks here; `track` gives null for one that is unknown.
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
    // With "F00/a.mp3" at index 0 and "F00/A.mp3" at 1, the folded map holds only 0. Asking for
    // "F00/A.mp3" must therefore try the exact map first to get 1; "f00/A.MP3" falls through to 0.
    if (const auto exact = byFile_.find(std::string(path)); exact != byFile_.end())
        return &tracks_[exact->second];
    const auto found = byFoldedFile_.find(folded(path));
    return found == byFoldedFile_.end() ? nullptr : &tracks_[found->second];
}

const PlayerCatalogue::Track* PlayerCatalogue::track(std::uint32_t identifier) const
{
    const auto found = byIdentifier_.find(identifier);
    return found == byIdentifier_.end() ? nullptr : &tracks_[found->second];
}

std::string PlayerCatalogue::fileOfLocation(std::string_view location)
{
    constexpr std::string_view music = ":ipod_control:music:";
    // The prefix is 20 characters long and compared in lower case; a location of the prefix alone
    // names no file and gives empty. The rest keeps its case, which the exact lookup in
    // `trackOfFile` relies on.
    if (location.size() <= music.size() || folded(location.substr(0, music.size())) != music)
        return {};
    std::string file(location.substr(music.size()));
    for (char& c : file)
        if (c == ':')
            c = '/';
    return file;
}

std::string PlayerCatalogue::folded(std::string_view path)
{
    std::string lower(path);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

} // namespace recovery
