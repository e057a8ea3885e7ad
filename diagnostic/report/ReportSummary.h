// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceReport.h"
#include "LibraryChecks.h"

#include <cstdint>
#include <string>

namespace diagnostic {

// The report's "Summary": a few lines of plain UTF-8 text for a person to paste into a forum,
// each "Topic: facts" ending "OK", or saying in plain words what is wrong or unknown.
class ReportSummary {
public:
    static std::string text(const DeviceReport& device, const LibraryChecks& checks, std::uint64_t tracks,
                            std::uint64_t playlists);
    // "1.5 GB", "820 KB": bytes in units of 1000, one decimal below ten.
    static std::string size(std::uint64_t bytes);
};

} // namespace diagnostic
