// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryChecks.h"

#include <algorithm>
#include <cstdint>

namespace diagnostic {

// Compares the tracks' locations with the files listed in the music folder, in both directions,
// and turns the result into a property list. The overload taking a player makes the listing and
// hands it to the other run, which marks the file each location resolves to: a location that
// resolves to none is missing, a file left unmarked is extra. findUnrescued is a separate pass
// over the same locations that adds what a rescue map tells, so it has to come before plist for
// that part to appear.
LibraryChecks LibraryChecks::run(const player::PlayerFiles* player, const std::vector<std::string_view>& locations)
{
    if (player == nullptr)
        return run(std::optional<MusicFiles>(), locations);
    return run(MusicFiles::list(*player), locations);
}

LibraryChecks LibraryChecks::run(const std::optional<MusicFiles>& files, const std::vector<std::string_view>& locations)
{
    LibraryChecks checks;
    // Counted before the listing is looked at, so the number of tracks is reported even when
    // nothing could be checked.
    for (const std::string_view location : locations)
        checks.tracks += location.empty() ? 0 : 1;
    if (!files)
        return checks;
    checks.checked = true;
    checks.files = files->size();
    checks.unreadable = files->unreadableFolders();
    // Indexed by file number, but marked only at the first file of a name: with "F00/A.mp3" as
    // file 0 and "F00/a.mp3" as file 1, either location finds 0, and first(1) is 0, so neither
    // becomes extra.
    std::vector<bool> named(files->size(), false);
    const std::vector<MusicFiles::Number> found = files->findEach(locations);
    for (std::size_t i = 0; i < locations.size(); ++i) {
        if (locations[i].empty())
            continue;
        if (found[i] != MusicFiles::none)
            named[found[i]] = true;
        else
            checks.missing.emplace_back(locations[i]);
    }
    // Files of one name but for case are one file to the player: each of them is named then.
    for (MusicFiles::Number file = 0; file < files->size(); ++file)
        if (!named[files->first(file)])
            checks.extra.push_back(files->playerPath(file));
    // The loop above yields listing order; sorting makes the report independent of it.
    std::sort(checks.extra.begin(), checks.extra.end());
    return checks;
}

void LibraryChecks::findUnrescued(const image::ImagePlayer& player, const MusicFiles& listed,
                                  const std::vector<std::string_view>& locations)
{
    // Leaves unrescued unset, which plist shows by omitting its keys; a map with nothing lost
    // gives zero counts instead.
    if (player.rescueMap() == nullptr)
        return;
    Unrescued found;
    const std::vector<MusicFiles::Number> numbers = listed.findEach(locations);
    for (std::size_t i = 0; i < locations.size(); ++i) {
        if (locations[i].empty() || numbers[i] == MusicFiles::none)
            continue;
        const std::optional<image::ImagePlayer::Rescue> rescue = player.rescueOfMusic(listed.musicPath(numbers[i]));
        if (rescue && rescue->unrescued > 0) {
            found.tracks.emplace_back(locations[i]);
            found.bytes += rescue->unrescued;
        }
    }
    // The databases are not in the music listing, so they are looked up by their role instead of
    // by path.
    for (const player::PlayerLayout::ControlFile file :
         {player::PlayerLayout::ControlFile::Database, player::PlayerLayout::ControlFile::CompressedDatabase})
        if (const std::optional<image::ImagePlayer::Rescue> rescue = player.rescueOf(file); rescue && rescue->unrescued > 0)
            found.databases.emplace_back(player::PlayerLayout::nameOf(file));
    // Assigned whole at the end, so a second call replaces the earlier result instead of adding to
    // it.
    unrescued = std::move(found);
}

platform::PlistValue LibraryChecks::plist() const
{
    platform::PlistValue result;
    result.append("tracks", tracks);
    // Left out when unchecked, since a 0 would read as an empty music folder.
    if (checked)
        result.append("files", files);
    if (checked) {
        result.append("missing count", std::uint64_t{missing.size()});
        platform::PlistValue::Array missingFiles(missing.begin(), missing.end());
        result.append("missing", std::move(missingFiles));
        result.append("extra count", std::uint64_t{extra.size()});
        platform::PlistValue::Array extraFiles(extra.begin(), extra.end());
        result.append("extra", std::move(extraFiles));
        if (!unreadable.empty()) {
            platform::PlistValue::Array folders(unreadable.begin(), unreadable.end());
            result.append("unreadable folders", std::move(folders));
        }
    }
    if (unrescued) {
        // The tracks and database files that meet areas the image's rescue did not read.
        result.append("unrescued count", std::uint64_t{unrescued->tracks.size()});
        result.append("unrescued bytes", unrescued->bytes);
        platform::PlistValue::Array tracksThere(unrescued->tracks.begin(), unrescued->tracks.end());
        result.append("unrescued", std::move(tracksThere));
        platform::PlistValue::Array databasesThere(unrescued->databases.begin(), unrescued->databases.end());
        result.append("unrescued databases", std::move(databasesThere));
    }
    return result;
}

} // namespace diagnostic
