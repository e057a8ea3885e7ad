// SPDX-License-Identifier: GPL-3.0-or-later
#include "Workspace.h"

#include "Host.h"
#include "VolumeWatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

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
    // The desktop's opener shows a folder in the user's file browser. Qt hands the path on as
    // UTF-8: the folders shown are "/Tracebox" and folders on the desktop folder Qt itself named.
    return Host::current().openFolder(path, application, [](const std::string& folder) {
        return QProcess::startDetached(QStringLiteral("xdg-open"), {QFile::decodeName(QByteArray::fromStdString(folder))});
    });
}

} // namespace platform
