// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowedApplication.h"

#include "Host.h"
#include "Translations.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QStandardPaths>

#include <cstdio>

namespace platform {
namespace {

bool hasDisplay()
{
    const QByteArray platformName = qgetenv("QT_QPA_PLATFORM");
    if (!platformName.isEmpty() && !platformName.startsWith("xcb") && !platformName.startsWith("wayland"))
        return true;
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

} // namespace

int WindowedApplication::applicationMain(int argc, char** argv, const char* applicationId,
                                         const Application::MainWindowFile& mainWindowFile)
{
    if (!hasDisplay()) {
        std::fprintf(stderr, "%s: no display to show windows on (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n",
                     argc > 0 ? argv[0] : "program");
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const Translations translations;
    // The desktop finds the program's entry by this name; the windows take the icon theme's icon
    // of the name once the program is installed, and the drawing built into the program before.
    const QString id = QString::fromLatin1(applicationId);
    QGuiApplication::setDesktopFileName(id);
    QApplication::setWindowIcon(QIcon::fromTheme(id, QIcon(QStringLiteral(":/icons/") + id + QStringLiteral(".svg"))));
    // "~/Desktop" is the desktop folder the user's desktop has set (XDG user dirs), which is
    // ~/Desktop only where nothing else is set.
    Host::useDesktopFolder(
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).toStdString());
    std::unique_ptr<ApplicationDelegate> controller = mainWindowFile();
    // Made after the controller, so that it goes first.
    const std::unique_ptr<LastWindowWatcher> watcher = watchLastWindow(*controller);
    controller->awakeFromNib();
    return QApplication::exec();
}

std::unique_ptr<LastWindowWatcher> WindowedApplication::watchLastWindow(ApplicationDelegate& delegate)
{
    return std::make_unique<LastWindowWatcher>(delegate);
}

} // namespace platform
