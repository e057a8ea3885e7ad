// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ProgressCounts.h"

namespace recovery {

// Receives a recovery's progress, on the worker thread: the maximum once (the length of the copy
// list), then steps that add up to one per file, each file's step before its copy; and, from the
// moment the sizes of the listed files are known, where the copy stands each time that changes,
// down to the bytes of a copy under way.
class ProgressListener {
public:
    virtual ~ProgressListener() = default;
    virtual void setMaxValue(double maximum) = 0;
    virtual void incrementBy(double delta) = 0;
    // The counts as they stand now. They only grow, but for the bytes of a copy that fails, which
    // leave `bytesInFolder` again. A listener that shows only the steps leaves them alone.
    virtual void setCounts(const ProgressCounts& /*counts*/) {}
};

} // namespace recovery
