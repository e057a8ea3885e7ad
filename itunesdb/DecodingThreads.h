// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace itunesdb {

// How many threads decode a database's records besides the caller's (RecordBatchDecoder): the
// one rule for every caller. One for each whole MiB, so that a database under 1 MiB is decoded on
// the caller's thread alone; at most six, where more gain nothing; and one core left for the
// caller, which takes the batches and writes them out.
class DecodingThreads {
public:
    // For a database of `databaseLength` bytes on this machine.
    static unsigned forDatabase(std::uint64_t databaseLength);
    // The same on a machine of `cores` cores; 0 (unknown, as the system may say) gives none.
    static unsigned forDatabase(std::uint64_t databaseLength, unsigned cores);
};

} // namespace itunesdb
