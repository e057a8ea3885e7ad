// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace platform {

// Shows a folder of this machine in the desktop's file browser (xdg-open) and tells when it could
// not: where no file manager is set, none could be started, or there is no xdg-open. What the
// opener says goes to a scratch file, not to standard error, which gets one line of why the folder
// was not shown, in English, after the program's name ("tracebox: the folder /Tracebox could not
// be shown: ..."). Both programs show their folders through the workspace's one shower.
class FolderShower : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks the desktop to show `folder`; when it cannot, `whenNotShown` (where given) is called,
    // then notShown is emitted. An opener still running when this goes (it waits for a browser it
    // started) is ended; what it started stays. Main thread.
    void show(const QString& folder, std::function<void()> whenNotShown = {});
    // Whether an opener that show started still runs.
    bool busy() const { return running_ > 0; }

signals:
    void notShown(const QString& folder);
    // The last opener running has ended, the folder shown or not (after notShown).
    void idle();

private:
    void ended();

    int running_ = 0;
};

} // namespace platform
