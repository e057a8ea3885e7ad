// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowAdditions.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace recovery {
namespace {

void place(QWidget& window)
{
    QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    // The area the desktop leaves to windows: the screen without its panels.
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    const Frame screenFrame{0, 0, static_cast<float>(area.width()), static_cast<float>(area.height())};
    const Frame windowFrame{0, 0, static_cast<float>(frame.width()), static_cast<float>(frame.height())};
    const Origin origin = centeredOrigin(screenFrame, windowFrame);
    // Qt's y axis points down from the top: the lower-left corner at y is the top at
    // screen height - (y + window height).
    const float top = screenFrame.height - (origin.y + windowFrame.height);
    // A window larger than the area keeps its upper-left corner, and so its title bar, inside it.
    const int x = std::max(0, static_cast<int>(std::floor(origin.x)));
    const int y = std::max(0, static_cast<int>(std::floor(top)));
    window.move(area.x() + x, area.y() + y);
}

// A window not yet shown has no frame: once it is shown and its frame is known, it is placed
// again with the frame's real size.
class PlaceWhenShown : public QObject {
public:
    explicit PlaceWhenShown(QWidget& window) : QObject(&window), window_(window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            window_.removeEventFilter(this);
            QTimer::singleShot(0, &window_, [window = &window_] { place(*window); });
            deleteLater();
        }
        return false;
    }

private:
    QWidget& window_;
};

} // namespace

Origin centeredOrigin(const Frame& screen, const Frame& window)
{
    constexpr float half = 0.5F;
    return {(screen.width - window.width) * half, (screen.height - window.height) * half};
}

void centerWindow(QWidget& window)
{
    place(window);
    if (!window.isVisible())
        new PlaceWhenShown(window);
}

} // namespace recovery
