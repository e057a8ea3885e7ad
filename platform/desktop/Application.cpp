#include "Application.h"

#include "LastWindowWatcher.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

std::mutex handlerMutex;
std::function<void(int)>& terminateHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

bool hasDisplay()
{
    const QByteArray platformName = qgetenv("QT_QPA_PLATFORM");
    if (!platformName.isEmpty() && !platformName.startsWith("xcb") && !platformName.startsWith("wayland"))
        return true;
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

} // namespace

int Application::applicationMain(int argc, char** argv, const MainWindowFile& mainWindowFile, Windows windows)
{
    if (!hasDisplay() && windows == Windows::None)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!hasDisplay()) {
        std::fprintf(stderr, "%s: no display to show windows on (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n",
                     argc > 0 ? argv[0] : "program");
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    std::unique_ptr<ApplicationDelegate> controller = mainWindowFile();
    watchLastWindow(*controller);
    controller->awakeFromNib();
    return QApplication::exec();
}

void Application::terminate(int status)
{
    std::function<void(int)> handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = terminateHandler();
    }
    if (handler) {
        handler(status);
        return;
    }
    // The worker thread of a program may be in the middle of a copy: end everything now, without
    // running the destructors of objects it may still be using.
    std::fflush(nullptr);
    std::_Exit(status);
}

void Application::setTerminateHandler(std::function<void(int status)> handler)
{
    std::lock_guard lock(handlerMutex);
    terminateHandler() = std::move(handler);
}

void Application::watchLastWindow(ApplicationDelegate& delegate)
{
    new LastWindowWatcher(delegate, qApp);
}

} // namespace platform
