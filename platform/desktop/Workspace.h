// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class VolumeWatcher;

// The shared workspace: the mounted removable media, a notification centre that tells when they
// change, and the desktop's file browser.
class Workspace {
public:
    using Observer = std::function<void()>;

    static Workspace& sharedWorkspace();

    // The mount paths of the mounted removable volumes, each "/Volumes/NAME". Any thread.
    std::vector<std::string> mountedRemovableMedia() const;
    // Calls `observer` on the main thread after every workspace notification, among them every
    // change of the mounted volumes, until it is removed. The first observer starts the watch of
    // the current host; needs the application. Main thread.
    int addObserver(Observer observer);
    // Stops calling an observer; the watch stops with the last one.
    void removeObserver(int id);
    // Asks the desktop to open the folder at `path` (a path of the system) with `application`
    // ("Finder": the desktop's file browser). Any thread; returns whether the request was made.
    bool openFile(std::string_view path, std::string_view application);

    // Calls every observer (the watcher's notification). Main thread.
    void postNotification();

private:
    Workspace() = default;

    std::vector<std::pair<int, Observer>> observers_;
    int nextId_ = 1;
    VolumeWatcher* watcher_ = nullptr;
};

} // namespace platform
