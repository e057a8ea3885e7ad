// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

class VolumeMonitor;

// Wakes the event loop when the mounted volumes change, and calls `changed` then: the current
// host's watch of its media, waited on by the event loop. No polling.
class VolumeWatcher : public QObject {
    Q_OBJECT
public:
    VolumeWatcher(std::function<void()> changed, QObject* parent);
    ~VolumeWatcher() override;

private:
    std::function<void()> changed_;
    std::unique_ptr<VolumeMonitor> monitor_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform
