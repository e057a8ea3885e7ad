// SPDX-License-Identifier: GPL-3.0-or-later
#include "LastWindowWatcher.h"

#include "Application.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace platform {

// An event filter on the whole application reduces a burst of window hides to one deferred
// check(), which asks the delegate only when no top-level widget is visible.
LastWindowWatcher::LastWindowWatcher(ApplicationDelegate& delegate) : delegate_(delegate)
{
    qApp->installEventFilter(this);
}

LastWindowWatcher::~LastWindowWatcher()
{
    // qApp is null once the application is gone.
    if (qApp != nullptr)
        qApp->removeEventFilter(this);
}

bool LastWindowWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()
        && !pending_) {
        pending_ = true;
        QTimer::singleShot(0, this, &LastWindowWatcher::check);
    }
    return false;
}

void LastWindowWatcher::check()
{
    // Cleared before the delegate is asked, so that a window hidden while it answers schedules
    // another check.
    pending_ = false;
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            return;
    if (delegate_.applicationShouldTerminateAfterLastWindowClosed())
        Application::terminate(0);
}

} // namespace platform
