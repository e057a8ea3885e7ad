// SPDX-License-Identifier: GPL-3.0-or-later
#include "Workspace.h"

#include "FolderShower.h"
#include "Host.h"
#include "VolumeWatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <memory>
#include <utility>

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

FolderShower* Workspace::shower()
{
    if (shower_ == nullptr) {
        shower_ = new FolderShower(QCoreApplication::instance());
        QObject::connect(shower_, &QObject::destroyed, [this] { shower_ = nullptr; });
    }
    return shower_;
}

bool Workspace::openFile(std::string_view path, std::string_view application, NotShown notShown)
{
    // The desktop's opener shows a folder in the user's file browser. Qt hands the path on as
    // UTF-8: the folders shown are "/Tracebox" and folders on the desktop folder Qt itself named.
    return Host::current().openFolder(path, application, [this, notShown](const std::string& folder) {
        const QString shown = QFile::decodeName(QByteArray::fromStdString(folder));
        const auto show = [this, shown, notShown] {
            shower()->show(shown, notShown ? std::function<void()>([shown, notShown] { notShown(shown); })
                                           : std::function<void()>());
        };
        QCoreApplication* program = QCoreApplication::instance();
        if (QThread::currentThread() == program->thread())
            show();
        else
            QMetaObject::invokeMethod(program, show, Qt::QueuedConnection);
        return true;
    });
}

void Workspace::whenOpenersEnded(std::function<void()> then)
{
    if (shower_ == nullptr || !shower_->busy()) {
        then();
        return;
    }
    // One call of `then`, whichever comes first.
    auto pending = std::make_shared<std::function<void()>>(std::move(then));
    const auto once = [pending] {
        if (*pending)
            std::exchange(*pending, nullptr)();
    };
    QObject::connect(shower_, &FolderShower::idle, shower_, once, Qt::SingleShotConnection);
    QTimer::singleShot(std::chrono::seconds(10), shower_, once);
}

} // namespace platform
