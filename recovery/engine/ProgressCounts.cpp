// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressCounts.h"

#include <cmath>

namespace recovery {

// Scales the time spent copying by the ratio of bytes left to bytes done: 10000 ms elapsed with
// 2000 waited and 100 of 300 bytes done gives 8000 * 2 = 16000 ms.
std::optional<std::uint64_t> ProgressCounts::millisecondsLeft(std::uint64_t elapsed) const
{
    const std::uint64_t copying = elapsed > waitedMilliseconds ? elapsed - waitedMilliseconds : 0;
    if (waiting() || copying < estimateAfterMilliseconds || bytesDone == 0 || bytesDone >= bytes)
        return std::nullopt;
    const double left = static_cast<double>(bytes - bytesDone) / static_cast<double>(bytesDone);
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(copying) * left));
}

} // namespace recovery
