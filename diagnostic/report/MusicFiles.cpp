// SPDX-License-Identifier: GPL-3.0-or-later
#include "MusicFiles.h"

#include "PlayerLayout.h"
#include "TrackLocation.h"

#include <algorithm>
#include <functional>

namespace diagnostic {
namespace {

using player::TrackLocation;

// Music folders hold F00..F49, each holding files; a file lies in a folder at most this deep, the
// music folder being the first.
constexpr std::size_t deepestFolder = 8;

// The music folder's compared path with the "/" after it: what a compared path of a file in it
// begins with.
const std::string& musicPrefix()
{
    // The closing "/" keeps out a sibling folder whose name merely begins with the music folder's.
    static const std::string prefix = TrackLocation::comparedPath(player::PlayerLayout::musicFolder) + "/";
    return prefix;
}

std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>()(key); }

} // namespace

std::optional<MusicFiles> MusicFiles::list(const player::PlayerFiles& player)
{
    platform::Status status;
    std::vector<player::PlayerFiles::UnlistedFolder> unlisted;
    std::optional<std::vector<player::PlayerFiles::MusicEntry>> entries = player.listMusic(status, unlisted);
    // None is distinct from an empty listing, which still yields a result with no files.
    if (!entries)
        return std::nullopt;
    std::vector<Number> files;
    // The bound keeps every file number below none, which marks an empty slot.
    for (std::size_t i = 0; i < entries->size() && files.size() < none - 1; ++i) {
        const player::PlayerFiles::MusicEntry& entry = (*entries)[i];
        // Entry paths start below the music folder, so the count of "/" is one less than the
        // folder's depth: "F00/a.mp3" has one and lies in the second folder, and seven is the most
        // a file in the eighth can have.
        if (entry.kind == player::PlayerFiles::EntryKind::File
            && static_cast<std::size_t>(std::count(entry.path.begin(), entry.path.end(), '/')) < deepestFolder)
            files.push_back(static_cast<Number>(i));
    }
    std::vector<std::string> unreadable;
    unreadable.reserve(unlisted.size());
    for (player::PlayerFiles::UnlistedFolder& folder : unlisted)
        unreadable.push_back(std::move(folder.path));
    MusicFiles result(std::move(*entries), std::move(files));
    result.unreadable_ = std::move(unreadable);
    return result;
}

MusicFiles::MusicFiles(std::vector<player::PlayerFiles::MusicEntry> entries, std::vector<Number> files)
    : entries_(std::move(entries)), files_(std::move(files))
{
    std::size_t slots = 16;
    // slotOf masks with the size less one, so the size must be a power of two. Twice the files
    // leaves empty slots to end a search: 100 files get 256 slots, as 128 is less than 200.
    while (slots < 2 * files_.size())
        slots *= 2;
    slots_.assign(slots, none);
    first_.reserve(files_.size());
    std::string key;
    for (Number i = 0; i < files_.size(); ++i) {
        // Compared byte by byte, not as a path: a ":" that begins the path is part of the name.
        key = pathOf(i);
        std::transform(key.begin(), key.end(), key.begin(), TrackLocation::compared);
        // slotOf gives either an empty slot, which this file takes, or the one held by an earlier
        // file of the same folded path. The later file gets no slot, only that file's number in
        // first_.
        Number& slot = slots_[slotOf(key)];
        if (slot == none)
            slot = i;
        first_.push_back(slot);
    }
}

std::size_t MusicFiles::slotOf(std::string_view key) const
{
    const std::size_t mask = slots_.size() - 1;
    // Linear probing that wraps at the end of the table; it stops because the table is never full.
    for (std::size_t at = hashOf(key) & mask;; at = (at + 1) & mask) {
        const Number held = slots_[at];
        if (held == none)
            return at;
        // Different keys can meet in one slot, so the path itself is compared. Only the stored
        // path is folded here: the key must come in folded already.
        const std::string& path = pathOf(held);
        if (path.size() == key.size()
            && std::equal(path.begin(), path.end(), key.begin(), [](char a, char b) { return TrackLocation::compared(a) == b; }))
            return at;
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
    // One buffer serves every lookup, so its memory can be reused from path to path.
    std::string key;
    for (const std::string_view path : paths)
        found.push_back(find(path, key));
    return found;
}

MusicFiles::Number MusicFiles::find(std::string_view path, std::string& key) const
{
    TrackLocation::comparedPath(path, key);
    // The table knows only paths below the music folder, so the prefix is checked here and cut off
    // before the lookup.
    if (!key.starts_with(musicPrefix()))
        return none;
    // An unknown path ends at an empty slot, whose content is already none.
    return slots_[slotOf(std::string_view(key).substr(musicPrefix().size()))];
}

std::string MusicFiles::playerPath(Number index) const { return TrackLocation::locationOfFile(pathOf(index)); }

} // namespace diagnostic
