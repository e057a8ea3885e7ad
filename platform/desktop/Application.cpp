// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "Translations.h"

#include <QCoreApplication>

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

} // namespace

int Application::applicationMain(int argc, char** argv, const MainWindowFile& mainWindowFile)
{
    QCoreApplication application(argc, argv);
    const Translations translations;
    std::unique_ptr<ApplicationDelegate> controller = mainWindowFile();
    controller->awakeFromNib();
    return QCoreApplication::exec();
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

} // namespace platform
