// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

namespace recovery {

// Shows a folder of this machine in the desktop's file browser (xdg-open) and tells when it could
// not: where no file manager is set, or none could be started. What the opener says goes to a
// scratch file, not to standard error, which gets one line of why the folder was not shown.
class FolderShower : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks the desktop to show `folder`; notShown follows when it cannot. An opener still running
    // when this goes (it waits for a browser it started) is ended; what it started stays. Window
    // thread.
    void show(const QString& folder);

signals:
    void notShown(const QString& folder);
};

} // namespace recovery
