// SPDX-License-Identifier: GPL-3.0-or-later
// Makes a sandbox that holds a sample player, for demonstrations and tests without an iPod:
//   ROOT/Volumes/Sample iPod, laid out as PlayerLayout says:
//     its music folder, F00..F09        short tones as real WAV files with tags
//     its database, iTunesDB            the player's database of them
//     its Play Counts                   the plays made on it since its last sync
//     its Device folder's SysInfo, SysInfoExtended  what it says it is
//   ROOT/home                           the home folder to run the programs with
// With --compressed the player keeps its database as a later iPod nano does, compressed in
// "iTunesCDB" and without "iTunesDB".
// The music tree has what real players have: names that occur in two folders, the same song
// twice, hidden resource files and an empty folder; and the tags they have: songs with only a
// title, one with none, a "/" and a title too long for a file name, two songs of one name; and
// what Tracebox's checks find: a song the database names whose file is missing, and a file in
// the music folder that it does not name. Its catalogue has what a library kept for years has:
// ratings, play and skip counts and the times of the last ones, an album of two discs, songs
// without an album or an artist, and plays, skips and ratings made on the player that no sync has
// merged yet.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CompressedDatabaseWriter.h"
#include "DatabaseWriter.h"
#include "PlayCountsWriter.h"
#include "PlayerLayout.h"
#include "SampleCatalogue.h"
#include "TagBytes.h"
#include "TrackLocation.h"

namespace fs = std::filesystem;

namespace {

void put16(std::string& out, std::uint16_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

// The samples of a fading sine tone, mono 16-bit at 8000 Hz.
std::string tone(double frequency, double seconds)
{
    constexpr std::uint32_t rate = 8000;
    const auto samples = static_cast<std::uint32_t>(seconds * rate);
    std::string audio;
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double fade = 1.0 - static_cast<double>(i) / samples;
        const double value = 12000.0 * fade * std::sin(2 * M_PI * frequency * i / rate);
        put16(audio, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
    }
    return audio;
}

// The song's WAV file: its tone, and after it an "id3 " chunk with its tags when it has any.
std::string songFile(const sample::Track& track)
{
    return tagbytes::wavFile(tone(track.frequency, track.seconds),
                             track.tagged ? tagbytes::riffChunk("id3 ", tagbytes::id3v2(track.tagTitle, track.tagArtist))
                                          : std::string());
}

void write(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The player's own database: one track per song file, with its real location, and playlists.
std::string database()
{
    dbwriter::Database db;
    db.layout = dbwriter::ItemLayout::Nested;
    std::uint32_t identifier = 100;
    const std::vector<sample::Track> songs = sample::catalogue();
    for (const sample::Track& song : songs) {
        dbwriter::Track track;
        track.identifier = identifier++;
        track.rating = song.rating;
        track.size = static_cast<std::uint32_t>(44 + song.seconds * 16000);
        track.length = static_cast<std::uint32_t>(song.seconds * 1000);
        track.trackNumber = song.trackNumber;
        track.trackCount = song.trackCount;
        track.discNumber = song.discNumber;
        track.discCount = song.discCount;
        track.year = song.year;
        track.bitRate = 128;
        track.playCount = song.plays;
        track.skipCount = song.skips;
        track.lastSkipped = song.lastSkipped;
        track.added = song.added;
        // Record offset 104, where players keep the time the song was added to them.
        track.modified = song.added;
        track.lastPlayed = song.lastPlayed;
        track.strings = {{1, song.title}, {2, player::TrackLocation::locationOfFile(song.folder + "/" + song.file)}};
        // A song without an album or an artist has no string record of it.
        if (!song.album.empty())
            track.strings.push_back({3, song.album});
        if (!song.artist.empty())
            track.strings.push_back({4, song.artist});
        track.strings.push_back({5, "Tones"});
        track.strings.push_back({6, "WAV audio file"});
        db.tracks.push_back(track);
    }
    db.playlists.push_back(dbwriter::DatabaseWriter::masterPlaylist(sample::volumeName, db.tracks));
    dbwriter::Playlist favourites;
    favourites.name = "Favourites";
    favourites.listIndex = 2;
    for (std::size_t i = 0; i < db.tracks.size(); i += 4)
        favourites.items.push_back(db.tracks[i].identifier);
    dbwriter::Playlist night;
    night.name = "Night Songs \u263E";
    night.listIndex = 3;
    for (std::size_t i = db.tracks.size(); i-- > 0;)
        if (songs[i].album.find("Night") != std::string::npos)
            night.items.push_back(db.tracks[i].identifier);
    db.playlists.push_back(favourites);
    db.playlists.push_back(night);
    // What Songlift's playlists must show: the two songs filed as KQRT.wav (the second arrives
    // as "KQRT 2.wav"), a song filed twice (its second file is passed over) listed twice over, a
    // smart playlist (its rules in records of types 50 and 51), a "/" in a name and a name of 300
    // characters, longer than any file name.
    dbwriter::Playlist twins;
    twins.name = "Twin Names";
    twins.listIndex = 4;
    twins.items = {db.tracks[36].identifier, db.tracks[37].identifier};
    dbwriter::Playlist twice;
    twice.name = "Paper Boats Twice";
    twice.listIndex = 5;
    twice.items = {db.tracks[5].identifier, db.tracks[38].identifier, db.tracks[5].identifier};
    dbwriter::Playlist smart;
    smart.name = "Recently Played";
    smart.listIndex = 6;
    smart.leadingStrings = {{50, {}, {}, {}, {}, std::string(72, '\1')}, {51, {}, {}, {}, {}, "SLst" + std::string(132, '\0')}};
    for (std::size_t i = 0; i < db.tracks.size(); ++i)
        if (db.tracks[i].lastPlayed != 0 && i % 5 == 0)
            smart.items.push_back(db.tracks[i].identifier);
    dbwriter::Playlist slash;
    slash.name = "Rock/Pop";
    slash.listIndex = 7;
    slash.items = {db.tracks[7].identifier, db.tracks[6].identifier, db.tracks[10].identifier};
    dbwriter::Playlist long300;
    long300.listIndex = 8;
    while (long300.name.size() < 300)
        long300.name += "A very long list ";
    long300.name.resize(300);
    long300.items = {db.tracks[1].identifier, db.tracks[2].identifier};
    for (const dbwriter::Playlist* list : {&twins, &twice, &smart, &slash, &long300})
        db.playlists.push_back(*list);
    return dbwriter::DatabaseWriter::write(db);
}

// The player's Play Counts: an entry for each track of the catalogue, in its order.
std::string playCounts()
{
    dbwriter::PlayCountsFile file;
    for (const sample::Track& song : sample::catalogue())
        file.entries.push_back({song.newPlays, song.newLastPlayed, 0, song.newRating, 0, song.newSkips, song.newLastSkipped, {}});
    return dbwriter::PlayCountsWriter::write(file);
}

} // namespace

int main(int argc, char** argv)
{
    const bool compressed = argc == 3 && std::string(argv[1]) == "--compressed";
    if (argc != 2 && !compressed) {
        std::fprintf(stderr, "usage: %s [--compressed] ROOT\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[argc - 1];
    const fs::path player = root / "Volumes" / sample::volumeName;
    using player::PlayerLayout;
    const fs::path music = player / PlayerLayout::musicFolder;
    for (int folder = 0; folder < 10; ++folder) {
        char name[8];
        std::snprintf(name, sizeof name, "F%02d", folder);
        fs::create_directories(music / name);
    }
    for (const sample::Track& track : sample::tracks())
        write(music / track.folder / track.file, songFile(track));
    write(music / "F02" / "._KQRT.wav", std::string("\0\5\26\7\0\2\0\0Mac OS X        ", 24));
    write(music / "F05" / ".hidden-note", "a hidden file is music to the recovery too\n");
    const sample::StrayFile stray = sample::strayFile();
    write(music / stray.folder / stray.file, stray.content);
    write(player / PlayerLayout::pathOf(PlayerLayout::ControlFile::SysInfo), sample::sysInfo());
    write(player / PlayerLayout::pathOf(PlayerLayout::ControlFile::SysInfoExtended), sample::sysInfoExtended());
    if (compressed)
        write(player / PlayerLayout::pathOf(PlayerLayout::ControlFile::CompressedDatabase),
              dbwriter::CompressedDatabaseWriter::compress(database()));
    else
        write(player / PlayerLayout::pathOf(PlayerLayout::ControlFile::Database), database());
    write(player / PlayerLayout::pathOf(PlayerLayout::ControlFile::PlayCounts), playCounts());
    fs::create_directories(root / "home");
    std::printf("%s\n", player.c_str());
    return 0;
}
