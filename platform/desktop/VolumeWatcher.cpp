// SPDX-License-Identifier: GPL-3.0-or-later
#include "VolumeWatcher.h"

#include "Host.h"
#include "VolumeMonitor.h"

#include <QSocketNotifier>

namespace platform {

VolumeWatcher::VolumeWatcher(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)), monitor_(Host::current().monitorVolumes())
{
    if (monitor_->fd() < 0)
        return;
    notifier_ = new QSocketNotifier(monitor_->fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        if (monitor_->takeChanges())
            changed_();
    });
}

// The notifier, a child, goes before the monitor whose descriptor it watches.
VolumeWatcher::~VolumeWatcher()
{
    delete notifier_;
}

} // namespace platform
