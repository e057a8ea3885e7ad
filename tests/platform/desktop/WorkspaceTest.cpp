// SPDX-License-Identifier: GPL-3.0-or-later
// The workspace shows a folder of this machine with the desktop's opener, xdg-open, on the main
// thread whichever thread asks, and tells its caller when the opener could not show it; the
// program can wait for the openers' end before it ends.
#include "Host.h"
#include "RealHost.h"
#include "TempTree.h"
#include "Workspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace platform {
namespace {

using testing_support::TempTree;

// Runs the event loop until `condition` holds, a minute at most; whether it holds.
bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

TEST(Workspace, ShowsAFolderWithTheDesktopsOpenerOnTheMainThreadAndTellsWhenItCannot)
{
    TempTree tree;
    tree.write("mountinfo", "42 22 0:51 / /run/media/ann/My\\040Pod rw - tmpfs tmpfs rw\n");
    tree.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (tree / "opened") + "'\n");
    ::chmod((tree / "bin/xdg-open").c_str(), 0755);
    tree.write("plain/xdg-open", "not executable");
    Host::install(std::make_unique<RealHost>(tree / "mountinfo", tree / "sys"));
    const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    Workspace& workspace = Workspace::sharedWorkspace();

    ::setenv("PATH", (tree / "bin").c_str(), 1);
    bool opened = false;
    QStringList notShown;
    const auto tell = [&](const QString& folder) { notShown << folder; };
    // The recovery asks from its worker thread.
    std::thread([&] { opened = workspace.openFile("/Volumes/My Pod/Control", "Finder", tell); }).join();
    EXPECT_TRUE(opened);
    bool ended = false;
    EXPECT_TRUE(waitFor([&] { return !tree.read("opened").empty(); }));
    EXPECT_EQ(tree.read("opened"), "/run/media/ann/My Pod/Control\n");
    workspace.whenOpenersEnded([&] { ended = true; });
    EXPECT_TRUE(waitFor([&] { return ended; }));
    EXPECT_EQ(notShown, QStringList{});

    for (const char* folder : {"plain", "missing"}) {
        SCOPED_TRACE(folder);
        ::setenv("PATH", (tree / folder).c_str(), 1);
        notShown.clear();
        ended = false;
        // Asked on the main thread, the request is under way at once: the end waits for it.
        EXPECT_TRUE(workspace.openFile("/Tracebox", "Finder", tell));
        workspace.whenOpenersEnded([&] { ended = true; });
        EXPECT_TRUE(waitFor([&] { return ended; }));
        EXPECT_EQ(notShown, QStringList{"/Tracebox"});
    }
    ::setenv("PATH", savedPath.c_str(), 1);
    Host::install(nullptr);
}
} // namespace
} // namespace platform
