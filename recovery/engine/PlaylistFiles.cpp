// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlaylistFiles.h"

#include "FileExtension.h"
#include "SongName.h"

#include <array>
#include <charconv>

namespace recovery {
namespace {

// The length in bytes of the character that begins `text` when some reader of lists takes it as
// a line break (see holdsLineBreak); 0 when it is another one or `text` is empty.
std::size_t lineBreakAt(std::string_view text)
{
    const auto byte = [text](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    if (text.empty())
        return 0;
    if ((byte(0) >= 0x0A && byte(0) <= 0x0D) || (byte(0) >= 0x1C && byte(0) <= 0x1E))
        return 1;
    if (text.size() >= 2 && byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F)
        return 2;  // U+0080 to U+009F
    if (text.size() >= 3 && byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9))
        return 3;  // U+2028, U+2029
    return 0;
}

// `text` on one line, appended to `line`: each line break and each other control character a space.
void appendOneLine(std::string& line, std::string_view text)
{
    for (std::size_t index = 0; index < text.size();) {
        if (const std::size_t length = lineBreakAt(text.substr(index)); length > 0) {
            line += ' ';
            index += length;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[index++]);
        line += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
    }
}

// What the "#EXTINF" line shows of a song, appended to `line`: "ARTIST - TITLE", the title alone
// without an artist, and without a title the name in the folder less its extension. No line
// break begins in a part and ends in the next, so each part goes on one line alone.
void appendShownAs(std::string& line, const PlayerCatalogue::Track& track, std::string_view nameInFolder)
{
    if (track.title.empty()) {
        appendOneLine(line, nameInFolder.substr(0, nameInFolder.size() - fileExtension(nameInFolder).size()));
        return;
    }
    if (!track.artist.empty()) {
        appendOneLine(line, track.artist);
        line += " - ";
    }
    appendOneLine(line, track.title);
}

// Whether `file` lies somewhere below `folder` (both below the music folder), with ASCII letters
// of either case alike, as the players' file systems compare names.
bool liesBelow(std::string_view file, std::string_view folder)
{
    if (folder.empty() || file.size() <= folder.size() || file[folder.size()] != '/')
        return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < folder.size(); ++i)
        if (lower(file[i]) != lower(folder[i]))
            return false;
    return true;
}

} // namespace

PlaylistFiles::PlaylistFiles(const PlayerCatalogue& catalogue, const CopyList& copyList,
                             const std::vector<player::PlayerFiles::UnlistedFolder>& unlisted)
    : catalogue_(catalogue), names_(catalogue.tracks().size()), onPlayer_(catalogue.tracks().size())
{
    entrySlots_.reserve(copyList.size());
    for (const player::PlayerFiles::MusicEntry& entry : copyList) {
        const PlayerCatalogue::Track* track = catalogue_.trackOfFile(entry.path);
        entrySlots_.push_back(track ? slotOf(*track) : noSlot);
        if (track)
            onPlayer_[entrySlots_.back()] = true;
    }
    if (unlisted.empty())
        return;
    for (const PlayerCatalogue::Playlist& playlist : catalogue_.playlists())
        for (const std::uint32_t identifier : playlist.songs)
            if (const PlayerCatalogue::Track* track = catalogue_.track(identifier))
                for (const player::PlayerFiles::UnlistedFolder& folder : unlisted)
                    if (liesBelow(track->file, folder.path))
                        onPlayer_[placeOf(*track)] = true;
}

std::size_t PlaylistFiles::placeOf(const PlayerCatalogue::Track& track) const
{
    return static_cast<std::size_t>(&track - catalogue_.tracks().data());
}

void PlaylistFiles::songInFolder(std::size_t entry, const std::string& nameInFolder)
{
    if (entry < entrySlots_.size() && entrySlots_[entry] != noSlot)
        names_[entrySlots_[entry]] = nameInFolder;
}

std::string PlaylistFiles::fileName(std::string_view name)
{
    return songFileName(SongTags{{}, std::string(name)}, "Playlist.m3u8");
}

bool PlaylistFiles::holdsLineBreak(std::string_view text)
{
    for (std::size_t index = 0; index < text.size(); ++index)
        if (lineBreakAt(text.substr(index)) > 0)
            return true;
    return false;
}

std::string PlaylistFiles::contents(const PlayerCatalogue::Playlist& playlist, PlaylistSummary& leftOut) const
{
    std::string text = "#EXTM3U\n";
    text.reserve(playlist.songs.size() * 96);
    for (const std::uint32_t identifier : playlist.songs) {
        const PlayerCatalogue::Track* track = catalogue_.track(identifier);
        const std::string* name = track ? &names_[placeOf(*track)] : nullptr;
        if (!name || name->empty() || holdsLineBreak(*name)) {
            ++leftOut.songsLeftOut;
            // A song the catalogue does not know has no file on the player either.
            if (!track || !onPlayer_[placeOf(*track)])
                ++leftOut.songsNotOnPlayer;
            else if (!name->empty())
                ++leftOut.songsWithUnlistableNames;
            continue;
        }
        const long long seconds =
            track->milliseconds == 0 ? -1 : static_cast<long long>((track->milliseconds + 500) / 1000);
        std::array<char, 24> digits{};
        text += "#EXTINF:";
        text.append(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), seconds).ptr);
        text += ',';
        appendShownAs(text, *track, *name);
        text += '\n';
        // A line that begins with "#" would be read as a comment.
        if (name->front() == '#')
            text += "./";
        text += *name;
        text += '\n';
    }
    return text;
}

PlaylistSummary PlaylistFiles::write(const FlatFolder& folder) const
{
    PlaylistSummary summary;
    for (const PlayerCatalogue::Playlist& playlist : catalogue_.playlists()) {
        const std::string text = contents(playlist, summary);
        switch (folder.addBytes(text, fileName(playlist.name)).outcome) {
        case FlatFolder::Outcome::Copied: ++summary.written; break;
        case FlatFolder::Outcome::AlreadyThere: ++summary.alreadyThere; break;
        case FlatFolder::Outcome::Failed: ++summary.failed; break;
        }
    }
    return summary;
}

} // namespace recovery
