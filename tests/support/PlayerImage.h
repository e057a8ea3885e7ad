// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChildProcess.h"

#include <string>

namespace testing_support {

// A player's own file system, as real players carry it, for the life of the object: an image of
// FAT32 or exFAT holding a copy of a folder, mounted through its FUSE driver (fusefat; exfat-fuse
// on a loop device, as it reads only block devices), since this kernel may have no module for
// either. The mount is taken down, the driver stopped and the loop device let go with the object
// however the test ends, and by the driver itself when the test's process ends without that.
//
// Needs root (the drivers mount as root, the loop device is root's). Mount it in a mount
// namespace of the test's own (MountNamespace), below /run/media, to show the programs a
// removable player without a sandbox.
//
//     if (const std::string why = PlayerImage::unavailable(PlayerImage::Format::Fat32); !why.empty())
//         GTEST_SKIP() << why;
//     PlayerImage image(PlayerImage::Format::Fat32, tree / "source", tree.path());
//     ASSERT_EQ(image.failure(), "");
//     MountPoint point("/run/media/tester/Pod " + std::to_string(::getpid()));
//     ASSERT_EQ(image.mount(point.path()), "");
class PlayerImage {
public:
    enum class Format { Fat32, Exfat };

    // Why an image of `format` cannot be made and mounted here (not root, no /dev/fuse, a tool
    // missing, with the Debian package that has it); empty when it can.
    static std::string unavailable(Format format);

    // Makes an image of 64 MiB in the folder `folder` holding a copy of everything in the folder
    // `source`, with the modification times; failure() tells why it could not.
    PlayerImage(Format format, const std::string& source, const std::string& folder);
    ~PlayerImage();
    PlayerImage(const PlayerImage&) = delete;
    PlayerImage& operator=(const PlayerImage&) = delete;

    // Why the image could not be made, with what the tools said; empty when it was.
    const std::string& failure() const { return failure_; }
    // The image file, which the programs may also read unmounted.
    const std::string& path() const { return image_; }

    // Mounts the image read-only on the folder `mountPoint` and waits until it answers; why it
    // could not, empty when it did. One mount at a time.
    std::string mount(const std::string& mountPoint);
    // Takes the mount down and stops its driver; why the mount is still there, empty when it is
    // gone (or was never made).
    std::string unmount();

private:
    // Starts the driver on `point` (`writable` or read-only) and waits for its mount.
    std::string startDriver(const std::string& point, bool writable);
    std::string attachLoopDevice();
    std::string log() const;

    Format format_;
    std::string folder_;
    std::string image_;
    std::string device_;  // what the driver reads: the image, or its loop device
    std::string failure_;
    std::string point_;   // where it is mounted, as /proc/self/mountinfo shows it; empty when not
    ChildProcess driver_;  // none while it is not mounted
    int loop_ = -1;       // the loop device, held open for the object's life
};

} // namespace testing_support
