// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlaylistFiles.h"

#include "FileExtension.h"
#include "SongName.h"

namespace recovery {
namespace {

// `text` on one line: each control character (line breaks among them) a space.
std::string oneLine(std::string_view text)
{
    std::string line(text);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return line;
}

// What the "#EXTINF" line shows of a song: "ARTIST - TITLE", the title alone without an artist,
// and without a title the name in the folder less its extension.
std::string shownAs(const PlayerCatalogue::Track& track, std::string_view nameInFolder)
{
    if (track.title.empty())
        return oneLine(nameInFolder.substr(0, nameInFolder.size() - fileExtension(nameInFolder).size()));
    return oneLine(track.artist.empty() ? track.title : track.artist + " - " + track.title);
}

} // namespace

void PlaylistFiles::songInFolder(std::string_view path, const std::string& nameInFolder)
{
    if (const PlayerCatalogue::Track* track = catalogue_.trackOfFile(path))
        names_[track->identifier] = nameInFolder;
}

std::string PlaylistFiles::fileName(std::string_view name)
{
    return songFileName(SongTags{{}, std::string(name)}, "Playlist.m3u8");
}

std::string PlaylistFiles::contents(const PlayerCatalogue::Playlist& playlist, std::size_t& leftOut) const
{
    std::string text = "#EXTM3U\n";
    leftOut = 0;
    for (const std::uint32_t identifier : playlist.songs) {
        const auto name = names_.find(identifier);
        const PlayerCatalogue::Track* track = catalogue_.track(identifier);
        if (name == names_.end() || !track || name->second.find_first_of("\r\n") != std::string::npos) {
            ++leftOut;
            continue;
        }
        const long long seconds =
            track->milliseconds == 0 ? -1 : static_cast<long long>((track->milliseconds + 500) / 1000);
        text += "#EXTINF:" + std::to_string(seconds) + "," + shownAs(*track, name->second) + "\n";
        // A line that begins with "#" would be read as a comment.
        text += (name->second.front() == '#' ? "./" : "") + name->second + "\n";
    }
    return text;
}

PlaylistSummary PlaylistFiles::write(const FlatFolder& folder) const
{
    PlaylistSummary summary;
    for (const PlayerCatalogue::Playlist& playlist : catalogue_.playlists()) {
        std::size_t leftOut = 0;
        const std::string text = contents(playlist, leftOut);
        summary.songsLeftOut += leftOut;
        switch (folder.addBytes(text, fileName(playlist.name)).outcome) {
        case FlatFolder::Outcome::Copied: ++summary.written; break;
        case FlatFolder::Outcome::AlreadyThere: ++summary.alreadyThere; break;
        case FlatFolder::Outcome::Failed: ++summary.failed; break;
        }
    }
    return summary;
}

} // namespace recovery
