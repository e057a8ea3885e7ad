// This machine's own mounts: a small volume mounted under /run/media/<user>/<label> must appear
// among the removable media, and its mount and unmount must each wake the workspace's observers.
// Needs root and a kernel that lets it mount a tmpfs; skipped otherwise.
#include "Host.h"
#include "RealHost.h"
#include "TempTree.h"
#include "Workspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace platform {
namespace {

namespace fs = std::filesystem;

bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

TEST(RealMount, MountedPlayerIsPresentedAndEachChangeNotifies)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    const std::string label = "Test Pod " + std::to_string(::getpid());
    const fs::path point = fs::path("/run/media/tester") / label;
    std::error_code error;
    fs::create_directories(point, error);
    if (error)
        GTEST_SKIP() << "cannot make " << point << ": " << error.message();
    if (::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=1m") != 0) {
        fs::remove(point, error);
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    }
    // The watch starts on a mounted table; unmount it again to begin from a table without it.
    ASSERT_EQ(::umount(point.c_str()), 0);

    Host::install(std::make_unique<RealHost>());
    int notifications = 0;
    const int observer = Workspace::sharedWorkspace().addObserver([&] { ++notifications; });
    const std::string presented = "/Volumes/" + label;
    const auto media = [] { return Host::current().mountedRemovableMedia(); };
    EXPECT_EQ(std::count(media().begin(), media().end(), presented), 0);

    ASSERT_EQ(::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=1m"), 0);
    fs::create_directory(point / "iPod_Control");
    EXPECT_TRUE(waitFor([&] { return notifications >= 1; })) << "the mount posted no notification";
    const auto afterMount = media();
    EXPECT_NE(std::find(afterMount.begin(), afterMount.end(), presented), afterMount.end());
    EXPECT_TRUE(fs::is_directory(Host::current().resolve(presented + "/iPod_Control")));

    const int beforeUnmount = notifications;
    ASSERT_EQ(::umount(point.c_str()), 0);
    EXPECT_TRUE(waitFor([&] { return notifications > beforeUnmount; })) << "the unmount posted no notification";
    const auto afterUnmount = media();
    EXPECT_EQ(std::find(afterUnmount.begin(), afterUnmount.end(), presented), afterUnmount.end());
    fs::remove(point, error);
    Workspace::sharedWorkspace().removeObserver(observer);
    Host::install(nullptr);
}

} // namespace
} // namespace platform
