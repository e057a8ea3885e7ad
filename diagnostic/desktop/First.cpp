// SPDX-License-Identifier: GPL-3.0-or-later
#include "First.h"

#include "Application.h"
#include "EarlierReport.h"
#include "FileManager.h"
#include "Host.h"
#include "ImageSubject.h"
#include "PlayerReport.h"
#include "MountedPlayers.h"
#include "ReadableName.h"
#include "ReportFolder.h"
#include "ReportNotices.h"
#include "Workspace.h"

#include <QTimer>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace diagnostic {
namespace {

constexpr const char* reportPath = "/Tracebox";
using FolderEntry = ReportNotices::FolderEntry;

// The lock of the report folder where the host puts it: the machine's own folder has a lock of a
// fixed name, and each sandbox's folder a lock of its own, so that Tracebox in a sandbox waits
// beside the one of the machine and beside those of other sandboxes.
std::string lockName()
{
    const std::string place = platform::Host::current().placeName(reportPath);
    return place.empty() ? "tracebox.lock" : "tracebox-" + place + ".lock";
}

// The lock held while a report is written into the report folder, by a Tracebox that waited for
// its player and by one given an image alike, so that no two write it at once.
std::string writingLockName()
{
    const std::string place = platform::Host::current().placeName(reportPath);
    return place.empty() ? "tracebox-writing.lock" : "tracebox-" + place + "-writing.lock";
}

// How often a report waiting for another's to end looks whether it has.
constexpr int writingLookMilliseconds = 100;

// Standard error is for logs: in English whatever the user's language.
void tell(const std::string& line)
{
    std::fputs(("tracebox: " + line + "\n").c_str(), stderr);
}

// What stands at the report folder's path when the report could not be written there; none when
// it can be written, or made.
std::optional<FolderEntry> unwritableFolder()
{
    const platform::FileManager& files = platform::FileManager::defaultManager();
    if (files.mayWriteAtPath(reportPath))
        return std::nullopt;
    return files.entryAtPath(reportPath);
}

// Why the report folder, as it stands, is not this user's alone (another user owns it, or others
// may write into it), judged on the folder opened as the report opens it; empty when it is, or
// when there is no folder to judge.
std::string untrustedFolder()
{
    platform::Status status;
    const std::optional<platform::OpenFolder> folder =
        platform::FileManager::defaultManager().openFolderNamedAtPath(reportPath, status);
    struct stat state;
    if (!folder || ::fstat(folder->fd(), &state) != 0)
        return {};
    return ReportFolder::untrusted(state);
}

// The line for standard error that says what to do about the report folder before the iPod
// comes, after what stands at its path.
std::string folderAdvice(FolderEntry entry)
{
    const std::string folder = reportPath;
    const std::string commands = ReportNotices::folderCommands(entry, QString::fromLatin1(reportPath)).toStdString();
    switch (entry) {
    case FolderEntry::Folder:
        return "the report folder " + folder + " cannot be written by this user; before the iPod is connected, make it yours: "
               + commands;
    case FolderEntry::Missing:
        return "the report folder " + folder + " cannot be made by this user; before the iPod is connected, make it yours: "
               + commands;
    default:
        return "a file or a link stands at " + folder + ", where the report folder goes; before the iPod is connected, "
               "move it out of the way and make the folder yours: " + commands;
    }
}

// Moves what an earlier report left in the report folder into a folder of its own there. A path
// that is no folder holds no earlier report, and the report itself tells why it cannot be written.
EarlierReport::Outcome moveEarlierReport()
{
    platform::Status status;
    const std::optional<platform::OpenFolder> folder =
        platform::FileManager::defaultManager().openFolderNamedAtPath(reportPath, status);
    // Nothing is touched in a folder that another user could write: the report refuses it too.
    struct stat state;
    if (!folder || ::fstat(folder->fd(), &state) != 0 || !ReportFolder::untrusted(state).empty())
        return EarlierReport::Outcome();
    return EarlierReport::moveAside(*folder);
}

} // namespace

First::First(std::shared_ptr<const ImageSubject> image)
    : notices_(std::make_unique<ReportNotices>(reportPath)), image_(std::move(image))
{
    if (image_)
        iPodName_ = image_->player().volumeName();
}

First::~First()
{
    if (observer_ != 0)
        platform::Workspace::sharedWorkspace().removeObserver(observer_);
}

void First::awakeFromNib()
{
    // A Tracebox given an image waits for no player: it reports beside one that waits.
    if (image_) {
        startProcess();
        return;
    }
    lock_ = platform::InstanceLock::take(std::getenv("XDG_RUNTIME_DIR"), "tracebox", lockName());
    if (lock_->state() == platform::InstanceLock::State::HeldElsewhere) {
        tell("Tracebox is already waiting for an iPod; only the one started first writes the report");
        notices_->alreadyWaiting();
        platform::Application::terminate(0);
        return;
    }
    // Without a folder for the lock Tracebox goes on, and says that a second one is not noticed.
    const std::string lockFailure = lock_->failure();
    if (lock_->state() == platform::InstanceLock::State::Unavailable)
        tell("nothing keeps a second Tracebox from waiting beside this one: " + platform::readableName(lockFailure));
    observer_ = platform::Workspace::sharedWorkspace().addObserver([this] { trigger(); });
    trigger();
    if (started_)
        return;
    // Told at once, so that the folder is ready when the iPod comes; Tracebox waits all the same.
    std::optional<FolderEntry> unwritable = unwritableFolder();
    const std::string untrusted = unwritable ? std::string() : untrustedFolder();
    if (unwritable) {
        tell(folderAdvice(*unwritable));
    } else if (!untrusted.empty()) {
        // Another user could plant files among the report's: refused as one not writable is.
        unwritable = FolderEntry::Folder;
        tell("the report folder " + std::string(reportPath) + " is not this user's alone (" + untrusted
             + "), so the report is not written there; before the iPod is connected, make it yours: "
             + ReportNotices::folderCommands(FolderEntry::Folder, QString::fromLatin1(reportPath)).toStdString());
    }
    notices_->waiting(unwritable, lockFailure);
}

std::string First::podName() const { return iPodName_.value_or(std::string()); }

void First::trigger()
{
    if (started_)
        return;
    const auto entries = platform::FileManager::defaultManager().directoryContentsAtPath("/Volumes");
    const auto count = static_cast<std::int32_t>(entries ? entries->size() : 0);
    if (count == numOfItems_)
        return;
    numOfItems_ = count;

    const std::vector<player::MountedPlayers::Volume> players = player::MountedPlayers::mounted(platform::Host::current());
    if (players.empty())
        return;
    iPodName_ = players.front().name;
    startProcess();
}

void First::startProcess()
{
    started_ = true;
    writeWhenFolderFree();
}

void First::writeWhenFolderFree()
{
    writing_ = platform::InstanceLock::take(std::getenv("XDG_RUNTIME_DIR"), "tracebox", writingLockName());
    if (writing_->state() == platform::InstanceLock::State::HeldElsewhere) {
        if (!toldWriting_)
            tell("another Tracebox is writing its report into " + std::string(reportPath)
                 + "; this one writes its own once that one is done");
        toldWriting_ = true;
        QTimer::singleShot(writingLookMilliseconds, notices_.get(), [this] { writeWhenFolderFree(); });
        return;
    }
    // Without a lock a Tracebox that waits has said so; one given an image says it here.
    if (image_ && writing_->state() == platform::InstanceLock::State::Unavailable)
        tell("nothing keeps another Tracebox from writing its report beside this one: "
             + platform::readableName(writing_->failure()));
    writeReport();
}

void First::writeReport()
{
    const EarlierReport::Outcome earlier = moveEarlierReport();
    PlayerReport::Outcome outcome = image_ ? PlayerReport::write(platform::Host::current(), reportPath, *image_)
                                           : PlayerReport::write(platform::Host::current(), reportPath, podName());
    if (earlier.failure)
        outcome.message.insert(0, "tracebox: files of an earlier report stay beside this one in " + std::string(reportPath)
                                      + ": " + platform::readableName(earlier.failure->message()) + "\n");
    std::fputs(outcome.message.c_str(), stderr);
    // Only a folder is shown: never a path where the report could not make one, nor a link's end.
    const FolderEntry entry = platform::FileManager::defaultManager().entryAtPath(reportPath);
    if (entry == FolderEntry::Folder)
        platform::Workspace::sharedWorkspace().openFile(reportPath, "Finder");
    // The report is there: another Tracebox may wait for the next player, or write its own.
    lock_.reset();
    writing_.reset();
    const int status = outcome.status;
    // The program ends once the desktop has answered the requests to show the folder, so that
    // a folder it could not show is told.
    const auto end = [status] {
        platform::Workspace::sharedWorkspace().whenOpenersEnded([status] { platform::Application::terminate(status); });
    };
    if (!notices_->reportEnded(outcome, podName(), entry, earlier.folder)) {
        end();
        return;
    }
    QObject::connect(notices_.get(), &ReportNotices::showFolder, notices_.get(), [end] {
        platform::Workspace::sharedWorkspace().openFile(reportPath, "Finder");
        end();
    });
    QObject::connect(notices_.get(), &ReportNotices::finished, notices_.get(), end);
}

} // namespace diagnostic
