// SPDX-License-Identifier: GPL-3.0-or-later
#include "MusicFiles.h"

#include "PlayerLayout.h"
#include "TrackLocation.h"

#include <algorithm>

namespace diagnostic {
namespace {

// Music folders hold F00..F49, each holding files; a file lies in a folder at most this deep, the
// music folder being the first.
constexpr std::size_t deepestFolder = 8;

// The music folder's compared path with the "/" after it: what a compared path of a file in it
// begins with.
const std::string& musicPrefix()
{
    static const std::string prefix = player::TrackLocation::comparedPath(player::PlayerLayout::musicFolder) + "/";
    return prefix;
}

} // namespace

std::optional<MusicFiles> MusicFiles::list(const player::PlayerFiles& player)
{
    platform::Status status;
    std::optional<std::vector<player::PlayerFiles::MusicEntry>> entries = player.listMusic(status);
    if (!entries)
        return std::nullopt;
    std::vector<std::string> files;
    files.reserve(entries->size());
    for (player::PlayerFiles::MusicEntry& entry : *entries)
        if (entry.kind == player::PlayerFiles::EntryKind::File
            && static_cast<std::size_t>(std::count(entry.path.begin(), entry.path.end(), '/')) < deepestFolder)
            files.push_back(std::move(entry.path));
    if (files.size() >= none)
        files.resize(none - 1);
    return MusicFiles(std::move(files));
}

MusicFiles::MusicFiles(std::vector<std::string> files) : files_(std::move(files))
{
    first_.reserve(files_.size());
    index_.reserve(files_.size());
    // Each file's compared path made after a "/", so that a ":" that begins its path is kept.
    std::string path = "/";
    std::string key;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        path.resize(1);
        path += files_[i];
        player::TrackLocation::comparedPath(path, key);
        const auto [at, added] = index_.try_emplace(key.substr(1), static_cast<Number>(i));
        first_.push_back(at->second);
    }
}

MusicFiles::Number MusicFiles::find(std::string_view path) const
{
    std::string key;
    return find(path, key);
}

std::vector<MusicFiles::Number> MusicFiles::findEach(const std::vector<std::string_view>& paths) const
{
    std::vector<Number> found;
    found.reserve(paths.size());
    std::string key;
    for (const std::string_view path : paths)
        found.push_back(find(path, key));
    return found;
}

MusicFiles::Number MusicFiles::find(std::string_view path, std::string& key) const
{
    player::TrackLocation::comparedPath(path, key);
    if (!key.starts_with(musicPrefix()))
        return none;
    const auto found = index_.find(std::string_view(key).substr(musicPrefix().size()));
    return found == index_.end() ? none : found->second;
}

std::string MusicFiles::playerPath(Number index) const { return player::TrackLocation::locationOfFile(files_[index]); }

} // namespace diagnostic
