// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecoveryRun.h"

#include "Host.h"
#include "ProgressBatcher.h"
#include "ReadableName.h"
#include "Workspace.h"

#include <QFile>

#include <cstdio>

namespace recovery {
namespace {

using namespace std::chrono_literals;

// At most about 30 updates of the window a second.
constexpr auto batchInterval = 33ms;

// Turns the worker's progress into the run's signals.
class SignalProgress final : public ProgressListener {
public:
    explicit SignalProgress(RecoveryRun& run) : run_(run) {}
    void setMaxValue(double maximum) override { emit run_.maxValueSet(maximum); }
    void incrementBy(double delta) override { emit run_.advanced(delta); }
    void setCounts(const ProgressCounts& counts) override { emit run_.counted(counts); }

private:
    RecoveryRun& run_;
};

} // namespace

RecoveryRun::RecoveryRun()
{
    qRegisterMetaType<RecoverySummary>();
    qRegisterMetaType<ProgressCounts>();
}

// Destroying the worker's thread asks it to stop and waits for it.
RecoveryRun::~RecoveryRun() = default;

void RecoveryRun::start(const std::string& volumeName, RecoveryWorker::Naming naming, RecoveryWorker::Playlists playlists,
                        RecoveryWorker::Folders folders, RecoveryWorker::Ratings ratings)
{
    if (worker_.joinable())
        return;
    worker_ = std::jthread([this, volumeName, naming, playlists, folders, ratings](std::stop_token stop) {
        work(nullptr, volumeName, naming, playlists, folders, ratings, std::move(stop));
    });
}

void RecoveryRun::start(std::shared_ptr<const player::PlayerFiles> player, RecoveryWorker::Naming naming,
                        RecoveryWorker::Playlists playlists, RecoveryWorker::Folders folders,
                        RecoveryWorker::Ratings ratings)
{
    if (worker_.joinable() || !player)
        return;
    worker_ = std::jthread([this, player = std::move(player), naming, playlists, folders, ratings](std::stop_token stop) {
        work(player.get(), player->volumeName(), naming, playlists, folders, ratings, std::move(stop));
    });
}

void RecoveryRun::work(const player::PlayerFiles* player, const std::string& volumeName, RecoveryWorker::Naming naming,
                       RecoveryWorker::Playlists playlists, RecoveryWorker::Folders folders,
                       RecoveryWorker::Ratings ratings, std::stop_token stop)
{
    SignalProgress toSignals(*this);
    ProgressBatcher batches(toSignals, batchInterval);
    const platform::Host& host = platform::Host::current();
    const RecoverySummary summary =
        player ? RecoveryWorker::run(host, *player, batches, stop, naming, playlists, folders, ratings)
               : RecoveryWorker::run(host, volumeName, batches, stop, naming, playlists, folders, ratings);
    batches.flush();
    if (stop.stop_requested())
        return;
    // Standard error is for logs: in English whatever the user's language, once for the folder.
    if (const platform::Status& failure = summary.outputFolderFailure; !failure.ok())
        std::fputs(("songlift: the folder " + platform::readableName(summary.outputFolder) + " could not be made: "
                    + platform::Status::reasonOf(failure.code()) + "\n")
                       .c_str(),
                   stderr);
    // A folder that could not be made is not shown: what lies at its path is no folder of ours.
    // This machine's workspace tells on the window thread when the desktop could not show it; a
    // sandbox's host records the request at once.
    const QPointer<RecoveryRun> run = self_;
    if (summary.outputFolderMade
        && !platform::Workspace::sharedWorkspace().openFile(RecoveryWorker::outputFolder, "Finder", [run](const QString& folder) {
               if (run)
                   emit run->folderNotShown(folder);
           }))
        emit folderNotShown(QFile::decodeName(QByteArray::fromStdString(summary.outputFolder)));
    emit finished(summary);
}

} // namespace recovery
