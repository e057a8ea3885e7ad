#include "WindowAdditions.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace recovery {

Origin centeredOrigin(const Frame& screen, const Frame& window)
{
    constexpr float half = 0.5F;
    return {(screen.width - window.width) * half, (screen.height - window.height) * half};
}

void centerWindow(QWidget& window)
{
    QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->geometry();
    const QRect frame = window.frameGeometry();
    const Frame screenFrame{0, 0, static_cast<float>(area.width()), static_cast<float>(area.height())};
    const Frame windowFrame{0, 0, static_cast<float>(frame.width()), static_cast<float>(frame.height())};
    const Origin origin = centeredOrigin(screenFrame, windowFrame);
    // Qt's y axis points down from the top: the lower-left corner at y is the top at
    // screen height - (y + window height).
    const float top = screenFrame.height - (origin.y + windowFrame.height);
    window.move(static_cast<int>(std::floor(origin.x)), static_cast<int>(std::floor(top)));
}

} // namespace recovery
