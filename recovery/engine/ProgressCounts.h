// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace recovery {

// Where a recovery stands, in the files of its copy list and their bytes. A file counts with the
// size the listing found for it; a link or anything else that is no regular file counts no bytes.
struct ProgressCounts {
    std::uint64_t files = 0;          // the length of the copy list
    std::uint64_t filesInFolder = 0;  // copied, or already there
    std::uint64_t bytes = 0;          // the sizes of the listed files, summed
    // The bytes of the files in the folder, and those of the copy under way written so far.
    std::uint64_t bytesInFolder = 0;
    // The bytes of the files dealt with, whatever became of them, and those of the copy under way
    // written so far: the work done, against `bytes`.
    std::uint64_t bytesDone = 0;
    bool operator==(const ProgressCounts&) const = default;
};

} // namespace recovery
