// SPDX-License-Identifier: GPL-3.0-or-later
#include "First.h"

#include "Application.h"
#include "FileManager.h"
#include "Host.h"
#include "PlayerReport.h"
#include "MountedPlayers.h"
#include "ReportNotices.h"
#include "Workspace.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace diagnostic {
namespace {

constexpr const char* reportPath = "/Tracebox";

// The lock of the report folder where the host puts it: the machine's own folder has a lock of a
// fixed name, and each sandbox's folder a lock of its own, so that Tracebox in a sandbox waits
// beside the one of the machine and beside those of other sandboxes.
std::string lockName()
{
    const std::string folder = platform::Host::current().resolve(reportPath);
    if (folder == reportPath)
        return "tracebox.lock";
    std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
    for (const char c : folder)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    char name[40];
    std::snprintf(name, sizeof name, "tracebox-%016llx.lock", static_cast<unsigned long long>(hash));
    return name;
}

ReportNotices::FolderEntry entryAt(const char* path)
{
    struct stat info {};
    if (::lstat(platform::Host::current().resolve(path).c_str(), &info) != 0)
        return ReportNotices::FolderEntry::Missing;
    return S_ISDIR(info.st_mode) ? ReportNotices::FolderEntry::Folder : ReportNotices::FolderEntry::Other;
}

} // namespace

First::First() : notices_(std::make_unique<ReportNotices>(reportPath)) {}

First::~First()
{
    if (observer_ != 0)
        platform::Workspace::sharedWorkspace().removeObserver(observer_);
}

void First::awakeFromNib()
{
    // Without a folder for the lock Tracebox goes on as it always has: a second one is not noticed.
    lock_ = platform::InstanceLock::take(std::getenv("XDG_RUNTIME_DIR"), "tracebox", lockName());
    if (lock_->state() == platform::InstanceLock::State::HeldElsewhere) {
        // Standard error is for logs: in English whatever the user's language.
        std::fputs("tracebox: Tracebox is already waiting for an iPod; only the one started first writes the report\n",
                   stderr);
        notices_->alreadyWaiting();
        platform::Application::terminate(0);
        return;
    }
    observer_ = platform::Workspace::sharedWorkspace().addObserver([this] { trigger(); });
    trigger();
    if (!started_)
        notices_->waiting();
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
    const PlayerReport::Outcome outcome = PlayerReport::write(platform::Host::current(), reportPath, podName());
    std::fputs(outcome.message.c_str(), stderr);
    platform::Workspace::sharedWorkspace().openFile(reportPath, "Finder");
    // The report is there: another Tracebox may wait for the next player.
    lock_.reset();
    const int status = outcome.status;
    if (!notices_->reportEnded(outcome, podName(), entryAt(reportPath))) {
        platform::Application::terminate(status);
        return;
    }
    QObject::connect(notices_.get(), &ReportNotices::showFolder, notices_.get(), [status] {
        platform::Workspace::sharedWorkspace().openFile(reportPath, "Finder");
        platform::Application::terminate(status);
    });
    QObject::connect(notices_.get(), &ReportNotices::finished, notices_.get(),
                     [status] { platform::Application::terminate(status); });
}

} // namespace diagnostic
