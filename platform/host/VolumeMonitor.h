// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// A watch on the mounted removable media that an event loop can wait on: its descriptor becomes
// readable after a change, and takeChanges() consumes what made it so.
class VolumeMonitor {
public:
    virtual ~VolumeMonitor() = default;

    // The descriptor to wait on for reading; -1 when nothing can be watched. It stays owned by
    // the monitor.
    virtual int fd() const = 0;
    // Consumes every pending change without waiting; returns whether there was any.
    virtual bool takeChanges() = 0;
};

} // namespace platform
