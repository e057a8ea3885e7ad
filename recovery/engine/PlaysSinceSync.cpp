// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlaysSinceSync.h"

#include "BadFileFormat.h"
#include "PlayCounts.h"
#include "PlayerLayout.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace recovery {

// Turns the bytes of a player's Play Counts file into one record per entry, in the file's order.
// Reading fetches the whole file into memory and passes it to the parser, and both give an empty
// list where there is nothing usable. Only a format error is caught here; other exceptions reach
// the caller.
std::vector<SongFigures::Unsynced> PlaysSinceSync::parse(std::span<const std::byte> bytes)
{
    std::vector<SongFigures::Unsynced> out;
    try {
        const itunesdb::PlayCounts counts = itunesdb::PlayCounts::read(bytes);
        out.reserve(counts.entries().size());
        for (const itunesdb::PlayCounts::Entry& entry : counts.entries())
            out.push_back({entry.plays, entry.skips, entry.lastPlayed, entry.lastSkipped, entry.rating});
    } catch (const itunesdb::BadFileFormat&) {
        return {};
    }
    return out;
}

std::vector<SongFigures::Unsynced> PlaysSinceSync::read(const player::PlayerFiles& player)
{
    platform::Status status;
    const std::unique_ptr<player::PlayerFile> file = player.openControlFile(player::PlayerLayout::ControlFile::PlayCounts, status);
    if (!file || !S_ISREG(file->state().st_mode))
        return {};
    // A negative size becomes 0, as the unsigned cast would wrap it to a huge one.
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(file->state().st_size, 0));
    // A file of a few bytes for each track: one past this is no Play Counts file.
    if (size > longest)
        return {};
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    // A read may return less than asked, so each goes on from what is filled.
    while (filled < bytes.size()) {
        const std::optional<std::size_t> got =
            file->readAt(filled, std::span(bytes).subspan(filled), status);
        if (!got)
            return {};
        if (*got == 0)
            break;
        filled += *got;
    }
    // A file that ended before its stated size leaves zeros at the end, which must not be parsed
    // as entries.
    bytes.resize(filled);
    return parse(bytes);
}

} // namespace recovery
