// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FolderShower;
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
    // Called on the main thread with the folder's path on this machine.
    using NotShown = std::function<void(const QString& folder)>;
    // Asks the desktop to open the folder at `path` (a path of the system) with `application`
    // ("Finder": the desktop's file browser); returns whether the request was made. On this
    // machine the request goes to the shower (see FolderShower) on the main thread, at once when
    // made there: when the desktop cannot show the folder, standard error gets one line of why and
    // `notShown`, where given, is called. Any thread; needs the application.
    bool openFile(std::string_view path, std::string_view application, NotShown notShown = {});
    // Calls `then` once no opener that openFile started runs any more, so that the program can
    // end without cutting short what the desktop says: at once when none runs, else when the last
    // has ended, or after ten seconds, for an opener that waits for the browser it started.
    // Main thread.
    void whenOpenersEnded(std::function<void()> then);

    // Calls every observer (the watcher's notification). Main thread.
    void postNotification();

private:
    Workspace() = default;

    std::vector<std::pair<int, Observer>> observers_;
    int nextId_ = 1;
    VolumeWatcher* watcher_ = nullptr;
    // The one shower of the program's folders, made on first use; it goes with the application.
    FolderShower* shower();
    FolderShower* shower_ = nullptr;
};

} // namespace platform
