// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RecordHeader.h"

#include <cstdint>

namespace itunesdb {

// Where a walk over the records stands: a header and the file offset at which it was read.
// A plain value, copied freely.
struct RecordCursor {
    RecordHeader header;
    std::uint64_t offset = 0;
};

} // namespace itunesdb
