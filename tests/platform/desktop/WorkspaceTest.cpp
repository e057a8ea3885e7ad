// SPDX-License-Identifier: GPL-3.0-or-later
// The workspace shows a folder of this machine with the desktop's opener, xdg-open, started so
// that it outlives the program and is never its child to wait for.
#include "Host.h"
#include "RealHost.h"
#include "TempTree.h"
#include "Workspace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace platform {
namespace {

using testing_support::TempTree;

// The file the opener writes, once it holds something (within two seconds).
std::string readOnceWritten(const TempTree& tree, const std::string& name)
{
    for (int i = 0; i < 200 && tree.read(name).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return tree.read(name);
}

TEST(Workspace, ShowsAFolderWithTheDesktopsOpenerStartedApartFromAnyThread)
{
    TempTree tree;
    tree.write("mountinfo", "42 22 0:51 / /run/media/ann/My\\040Pod rw - tmpfs tmpfs rw\n");
    tree.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (tree / "opened") + "'\n");
    ::chmod((tree / "bin/xdg-open").c_str(), 0755);
    tree.write("plain/xdg-open", "not executable");
    Host::install(std::make_unique<RealHost>(tree / "mountinfo", tree / "sys"));
    const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";

    ::setenv("PATH", (tree / "bin").c_str(), 1);
    bool opened = false;
    // The recovery asks from its worker thread.
    std::thread([&] { opened = Workspace::sharedWorkspace().openFile("/Volumes/My Pod/Control", "Finder"); }).join();
    EXPECT_TRUE(opened);
    EXPECT_EQ(readOnceWritten(tree, "opened"), "/run/media/ann/My Pod/Control\n");
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "the opener was left as a child to wait for";
    EXPECT_EQ(errno, ECHILD);

    for (const char* folder : {"plain", "missing"}) {
        ::setenv("PATH", (tree / folder).c_str(), 1);
        EXPECT_FALSE(Workspace::sharedWorkspace().openFile("/Tracebox", "Finder")) << "an opener in " << folder;
    }
    ::setenv("PATH", savedPath.c_str(), 1);
    Host::install(nullptr);
}

} // namespace
} // namespace platform
