#include "Workspace.h"

#include "Host.h"
#include "PathString.h"
#include "VolumeWatcher.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

Workspace& Workspace::sharedWorkspace()
{
    static Workspace workspace;
    return workspace;
}

std::vector<std::string> Workspace::mountedRemovableMedia() const
{
    return Host::current().mountedRemovableMedia();
}

int Workspace::addObserver(Observer observer)
{
    const int id = nextId_++;
    observers_.emplace_back(id, std::move(observer));
    if (watcher_ == nullptr) {
        watcher_ = new VolumeWatcher([this] { postNotification(); }, QCoreApplication::instance());
        QObject::connect(watcher_, &QObject::destroyed, [this] { watcher_ = nullptr; });
    }
    return id;
}

void Workspace::removeObserver(int id)
{
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
    if (observers_.empty() && watcher_ != nullptr) {
        delete watcher_;
        watcher_ = nullptr;
    }
}

void Workspace::postNotification()
{
    // An observer may add or remove observers: call a copy of the list.
    const auto observers = observers_;
    for (const auto& entry : observers)
        entry.second();
}

bool Workspace::openFile(std::string_view path, std::string_view application)
{
    const Host& host = Host::current();
    if (const auto root = host.sandboxRoot()) {
        // In a sandbox nothing is opened: the request is recorded, one line each, "~" expanded.
        const std::string line = std::string(application) + "\t" + stringByExpandingTildeInPath(path) + "\n";
        const int fd = ::open((*root + "/opened.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        return written;
    }
    // Every application name opens the desktop's file browser on this machine, "Finder" among
    // them. Starting the desktop's opener needs no windowing system and works from any thread.
    const QString folder = QString::fromStdString(host.resolve(path));
    return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

} // namespace platform
