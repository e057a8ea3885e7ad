// SPDX-License-Identifier: GPL-3.0-or-later
// This machine's own mounts: a small volume mounted under /run/media/<user>/<label> must appear
// among the removable media, and its mount and unmount must each wake the workspace's observers.
// The test mounts in a mount namespace of its own, so that nothing else mounted on the machine,
// before or during the test, counts. Needs root and a kernel that lets it mount a tmpfs; skipped
// otherwise.
#include "Host.h"
#include "MountNamespace.h"
#include "MountPoint.h"
#include "RealHost.h"
#include "Workspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::MountNamespace;
using testing_support::MountPoint;

bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

// This machine's host, installed with an observer of the workspace until the end of the test.
class WatchedRealHost {
public:
    explicit WatchedRealHost(Workspace::Observer observer)
    {
        Host::install(std::make_unique<RealHost>());
        observer_ = Workspace::sharedWorkspace().addObserver(std::move(observer));
    }
    ~WatchedRealHost()
    {
        Workspace::sharedWorkspace().removeObserver(observer_);
        Host::install(nullptr);
    }
    WatchedRealHost(const WatchedRealHost&) = delete;
    WatchedRealHost& operator=(const WatchedRealHost&) = delete;

private:
    int observer_ = 0;
};

TEST(RealMount, MountedPlayerIsPresentedAndEachChangeNotifies)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    if (const std::string why = MountNamespace::enterPrivate(); !why.empty())
        GTEST_SKIP() << why;
    const std::string label = "Test Pod " + std::to_string(::getpid());
    MountPoint point("/run/media/tester/" + label);
    if (point.error() != 0)
        GTEST_SKIP() << point.failure();
    if (const std::string why = point.mountTmpfs("1m"); !why.empty())
        GTEST_SKIP() << why;
    // The watch starts on a mounted table; unmount it again to begin from a table without it.
    ASSERT_EQ(point.unmount(), "");

    const std::string presented = "/Volumes/" + label;
    const auto isPresented = [&] {
        const std::vector<std::string> media = Host::current().mountedRemovableMedia();
        return std::find(media.begin(), media.end(), presented) != media.end();
    };
    // Whether the volume was presented at each notification, as the observer found it.
    std::vector<bool> notifications;
    const WatchedRealHost host([&] { notifications.push_back(isPresented()); });
    EXPECT_FALSE(isPresented());

    ASSERT_EQ(point.mountTmpfs("1m"), "");
    fs::create_directory(point.path() + "/Control");
    EXPECT_TRUE(waitFor([&] { return !notifications.empty() && notifications.back(); }))
        << "the mount posted no notification that finds the volume";
    EXPECT_TRUE(isPresented());
    EXPECT_TRUE(fs::is_directory(Host::current().resolve(presented + "/Control")));

    notifications.clear();
    ASSERT_EQ(point.unmount(), "");
    EXPECT_TRUE(waitFor([&] { return !notifications.empty() && !notifications.back(); }))
        << "the unmount posted no notification that misses the volume";
    EXPECT_FALSE(isPresented());
}

} // namespace
} // namespace platform
