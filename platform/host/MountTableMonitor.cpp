// SPDX-License-Identifier: GPL-3.0-or-later
#include "MountTableMonitor.h"

#include <libmount/libmount.h>

namespace platform {

MountTableMonitor::MountTableMonitor() : monitor_(mnt_new_monitor())
{
    if (monitor_ == nullptr || mnt_monitor_enable_kernel(monitor_, 1) != 0)
        return;
    // Making the descriptor also drains the event its first registration reports.
    const int fd = mnt_monitor_get_fd(monitor_);
    fd_ = fd >= 0 ? fd : -1;
}

MountTableMonitor::~MountTableMonitor()
{
    if (monitor_ != nullptr)
        mnt_unref_monitor(monitor_);
}

bool MountTableMonitor::takeChanges()
{
    if (fd_ < 0)
        return false;
    bool changed = false;
    while (mnt_monitor_next_change(monitor_, nullptr, nullptr) == 0)
        changed = true;
    return changed;
}

} // namespace platform
