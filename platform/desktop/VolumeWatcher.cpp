#include "VolumeWatcher.h"

#include "Host.h"
#include "MountTable.h"

#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

VolumeWatcher::VolumeWatcher(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed))
{
    if (const auto root = Host::current().sandboxRoot())
        watchSandbox(*root);
    else
        watchMountTable();
}

VolumeWatcher::~VolumeWatcher()
{
    if (mountTable_ >= 0)
        ::close(mountTable_);
}

void VolumeWatcher::watchSandbox(const std::string& root)
{
    folders_ = new QFileSystemWatcher(this);
    // The root too, so that a Volumes folder made after the start is noticed and watched.
    folders_->addPath(QString::fromStdString(root));
    const QString volumes = QString::fromStdString(root + "/Volumes");
    folders_->addPath(volumes);
    connect(folders_, &QFileSystemWatcher::directoryChanged, this, [this, volumes] {
        if (!folders_->directories().contains(volumes))
            folders_->addPath(volumes);
        changed_();
    });
}

void VolumeWatcher::watchMountTable()
{
    mountTable_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (mountTable_ < 0)
        return;
    MountTable::acknowledgeChange(mountTable_);  // the first read arms the notification
    mounts_ = new QSocketNotifier(mountTable_, QSocketNotifier::Exception, this);
    connect(mounts_, &QSocketNotifier::activated, this, [this] {
        MountTable::acknowledgeChange(mountTable_);
        changed_();
    });
}

} // namespace platform
