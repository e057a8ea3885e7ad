// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileManager.h"
#include "PlayerReport.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class DesktopNotifications;
}

namespace diagnostic {

// What Tracebox, which has no window, tells on the desktop as notifications: that it waits for
// an iPod, that another Tracebox waits already, and how the report ended, with what to do about
// a failure. The notification of a report offers to show the report folder for as long as it
// stands, for a time at most. Without a notification service nothing is shown. Main thread;
// needs the application.
class ReportNotices : public QObject {
    Q_OBJECT
public:
    // What stands at the report folder's path when the folder cannot be written.
    using FolderEntry = platform::FileManager::PathEntry;

    // `folderPath` is the report folder, a path of the system, as the texts name it; the
    // notifications go to the service on `bus`, and a report's offer stands for `offerTime`: long
    // enough to come back to the desktop, as the folder was shown at once anyway.
    explicit ReportNotices(std::string folderPath, QDBusConnection bus = QDBusConnection::sessionBus(),
                           std::chrono::milliseconds offerTime = std::chrono::minutes(1));
    ~ReportNotices() override;

    // Tells that Tracebox waits for an iPod, and what to do first where the report folder cannot
    // be written, after `unwritable`, what stands at its path then; and, when `lockFailure` is not
    // empty, that no lock keeps a second Tracebox from waiting beside this one, and why.
    void waiting(std::optional<FolderEntry> unwritable = std::nullopt, const std::string& lockFailure = {});
    void alreadyWaiting();
    // Tells how the report on the player `playerName` (bytes) ended: written (where an earlier
    // report went, when `earlierFolder` names its folder inside the report folder), or its failure
    // and what to do, after `outcome` and, when the folder kept the report from being written,
    // after `entry`. Returns whether the notification offers to show the folder; if so, exactly
    // one of showFolder and finished follows.
    bool reportEnded(const PlayerReport::Outcome& outcome, const std::string& playerName, FolderEntry entry,
                     const std::string& earlierFolder = {});
    // What the user types into a terminal to make the report folder `folder` theirs, after
    // `entry`, what stands at its path: its owner changed for a folder, the folder made otherwise.
    static QString folderCommands(FolderEntry entry, const QString& folder);

signals:
    // The user asked the report's notification to show the folder.
    void showFolder();
    // The report's notification is gone, or has stood for the time it is offered (and is taken off).
    void finished();

private:
    void endOffer(bool show);

    QString folder_;
    std::unique_ptr<platform::DesktopNotifications> desktop_;
    quint32 waiting_ = 0;
    quint32 offer_ = 0;  // the report's notification while it offers to show the folder
    QTimer offerTime_;
};

} // namespace diagnostic
