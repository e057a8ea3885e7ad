// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ProgressCounts.h"
#include "RecoverySummary.h"
#include "RecoveryWorker.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <thread>

namespace recovery {

// One recovery on its worker thread, seen from the window thread as signals. The worker knows
// only this object, never a widget or the controller; the main window file connects the signals
// (queued: they arrive on the window thread in the order sent). Steps and counts come in batches,
// at most about 30 a second, the steps adding up to one per file, a change of what the copy waits
// on at once. Destroying the run stops the worker before its next read and waits for it; the
// program itself ends without waiting for it (Application::terminate).
class RecoveryRun : public QObject {
    Q_OBJECT
public:
    RecoveryRun();
    ~RecoveryRun() override;

    // Starts the recovery of the volume `volumeName` (its name's bytes), the files named as
    // `naming` says. Once per run.
    void start(const std::string& volumeName, RecoveryWorker::Naming naming = RecoveryWorker::Naming::OwnNames,
               RecoveryWorker::Playlists playlists = RecoveryWorker::Playlists::Leave,
               RecoveryWorker::Folders folders = RecoveryWorker::Folders::Flat,
               RecoveryWorker::Ratings ratings = RecoveryWorker::Ratings::Leave);
    // Starts the recovery of `player`, already opened (a disk image's), which the run keeps
    // until its worker ends. Once per run, as above.
    void start(std::shared_ptr<const player::PlayerFiles> player, RecoveryWorker::Naming naming,
               RecoveryWorker::Playlists playlists, RecoveryWorker::Folders folders = RecoveryWorker::Folders::Flat,
               RecoveryWorker::Ratings ratings = RecoveryWorker::Ratings::Leave);

signals:
    void maxValueSet(double maximum);
    void advanced(double steps);
    // Where the copy stands: the files and bytes in the folder, and the work done.
    void counted(const recovery::ProgressCounts& counts);
    // After the desktop was asked to show the output folder.
    void finished(const recovery::RecoverySummary& summary);
    // The desktop could not show the output folder, `folder` on this machine; before or after
    // finished.
    void folderNotShown(const QString& folder);

private:
    // Recovers `player`, or without one the mounted player of `volumeName`.
    void work(const player::PlayerFiles* player, const std::string& volumeName, RecoveryWorker::Naming naming,
              RecoveryWorker::Playlists playlists, RecoveryWorker::Folders folders, RecoveryWorker::Ratings ratings,
              std::stop_token stop);

    QPointer<RecoveryRun> self_{this};  // for the desktop's answer, which may come after the run
    std::jthread worker_;  // last: it goes first, while what it reaches is there
};

} // namespace recovery
