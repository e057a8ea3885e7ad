// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrackLocation.h"

#include "PlayerLayout.h"

#include <algorithm>

namespace player {
namespace {

// ":iPod_Control:Music:", the music folder in the database's form.
std::string musicPrefix()
{
    std::string prefix = ":" + std::string(PlayerLayout::musicFolder) + ":";
    std::replace(prefix.begin(), prefix.end(), '/', ':');
    return prefix;
}

} // namespace

std::string TrackLocation::fileOfLocation(std::string_view location)
{
    // Folded once, at the first call. Folding keeps the length, so this size also measures the
    // prefix of an unfolded location.
    static const std::string music = folded(musicPrefix());
    // The prefix ends in ":", so a folder such as "Music2" does not match; "<=" turns away the
    // bare prefix, which names no file.
    if (location.size() <= music.size() || folded(location.substr(0, music.size())) != music)
        return {};
    // Cut from the location as given, not from its folded copy, so the file keeps its letter case.
    std::string file(location.substr(music.size()));
    std::replace(file.begin(), file.end(), ':', '/');
    return file;
}

std::string TrackLocation::locationOfFile(std::string_view file)
{
    std::string location = musicPrefix() + std::string(file);
    std::replace(location.begin(), location.end(), '/', ':');
    return location;
}

std::string TrackLocation::comparedPath(std::string_view path)
{
    std::string key;
    comparedPath(path, key);
    return key;
}

void TrackLocation::comparedPath(std::string_view path, std::string& key)
{
    // Only one leading ":" is dropped; a leading "/" stays and gives a different key.
    key.assign(path.substr(path.starts_with(':') ? 1 : 0));
    for (char& c : key)
        c = compared(c);
}

std::string TrackLocation::folded(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower)
        c = folded(c);
    return lower;
}

} // namespace player
