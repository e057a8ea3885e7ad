#pragma once

#include <QObject>

#include <functional>
#include <string>

class QFileSystemWatcher;
class QSocketNotifier;

namespace platform {

// Wakes the event loop when the mounted volumes change, and calls `changed` then. In a sandbox it
// watches the entries of ROOT/Volumes; on this machine, the kernel's mount table, which flags
// every mount and unmount as an exceptional condition on /proc/self/mountinfo. No polling.
class VolumeWatcher : public QObject {
    Q_OBJECT
public:
    VolumeWatcher(std::function<void()> changed, QObject* parent);
    ~VolumeWatcher() override;

private:
    void watchSandbox(const std::string& root);
    void watchMountTable();

    std::function<void()> changed_;
    QFileSystemWatcher* folders_ = nullptr;
    QSocketNotifier* mounts_ = nullptr;
    int mountTable_ = -1;
};

} // namespace platform
