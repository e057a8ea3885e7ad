// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "VolumeMonitor.h"

struct libmnt_monitor;

namespace platform {

// The kernel's notification of every mount and unmount in this process's mount namespace,
// through libmount's monitor. Changes from the moment it is made are signalled.
class MountTableMonitor final : public VolumeMonitor {
public:
    MountTableMonitor();
    ~MountTableMonitor() override;
    MountTableMonitor(const MountTableMonitor&) = delete;
    MountTableMonitor& operator=(const MountTableMonitor&) = delete;

    int fd() const override { return fd_; }
    bool takeChanges() override;

private:
    libmnt_monitor* monitor_ = nullptr;
    int fd_ = -1;
};

} // namespace platform
