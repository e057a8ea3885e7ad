// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceReport.h"
#include "LibraryChecks.h"
#include "UnsyncedPlays.h"

#include <cstdint>
#include <string>
#include <vector>

namespace diagnostic {

// The report's "Summary": a few lines of plain UTF-8 text for a person to paste into a forum,
// each "Topic: facts" ending "OK", or saying in plain words what is wrong or unknown.
class ReportSummary {
public:
    // `damage`: what went wrong with the database, a line each, told first; the library is then
    // no longer "OK". `plays`: what the player's Play Counts holds, told after the library.
    static std::string text(const DeviceReport& device, const LibraryChecks& checks, std::uint64_t tracks,
                            std::uint64_t playlists, const std::vector<std::string>& damage = {},
                            const UnsyncedPlays& plays = {});
    // "1.5 GB", "820 KB": bytes in units of 1000, one decimal below ten.
    static std::string size(std::uint64_t bytes);
};

} // namespace diagnostic
