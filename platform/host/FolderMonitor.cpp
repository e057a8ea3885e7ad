// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderMonitor.h"

#include "PathString.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// What a file browser notices in a folder: entries made, removed, renamed or changed in it, and
// the folder itself going away.
constexpr uint32_t folderEvents = IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVE | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

FolderMonitor::FolderMonitor(std::string folder) : folder_(std::move(folder))
{
    fd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd_.valid())
        return;
    ::inotify_add_watch(fd_.get(), stringByDeletingLastPathComponent(folder_).c_str(), folderEvents | IN_ONLYDIR);
    watchFolder();
}

void FolderMonitor::watchFolder()
{
    // Watching a folder already watched changes nothing; a folder made anew gets a watch of its own.
    ::inotify_add_watch(fd_.get(), folder_.c_str(), folderEvents | IN_ONLYDIR);
}

bool FolderMonitor::takeChanges()
{
    if (!fd_.valid())
        return false;
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
        if (got > 0) {
            changed = true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    if (changed)
        watchFolder();
    return changed;
}

} // namespace platform
