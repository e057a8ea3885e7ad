// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerImage.h"

#include "MountTable.h"
#include "TempTree.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto mountLimit = 20s;
// 64 shifted left by 20 bits is 67108864 bytes, or 64 MiB. `ftruncate` sets this length without
// writing the data.
constexpr off_t imageSize = off_t{64} << 20;

// Reads errno, so it has to be called before anything else can change it.
std::string failed(const std::string& what) { return what + ": " + std::strerror(errno); }

struct Tool {
    const char* program;
    const char* package;
};

// The tools each format needs: to make it, fill it, and mount it.
std::vector<Tool> tools(PlayerImage::Format format)
{
    if (format == PlayerImage::Format::Fat32)
        return {{"mkfs.vfat", "dosfstools"}, {"mcopy", "mtools"}, {"fusefat", "fusefat"}, {"setpriv", "util-linux"}};
    return {{"mkfs.exfat", "exfatprogs"}, {"mount.exfat-fuse", "exfat-fuse"}, {"cp", "coreutils"},
            {"setpriv", "util-linux"}};
}

// Reads the calling thread's own table, since threads may be in different mount namespaces. The
// comparison is exact, so `point` must be a resolved path.
bool mountedOn(const std::string& point)
{
    const std::vector<platform::Mount> mounts = platform::MountTable::read("/proc/thread-self/mountinfo");
    return std::any_of(mounts.begin(), mounts.end(), [&](const platform::Mount& m) { return m.mountPoint == point; });
}

} // namespace

// Gives the first thing that is missing, or an empty string when the player can be made.
std::string PlayerImage::unavailable(Format format)
{
    const char* name = format == Format::Fat32 ? "FAT32" : "exFAT";
    const std::string what = std::string("no ") + name + " player: ";
    if (::geteuid() != 0)
        return what + "its driver mounts as root only";
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0)
        return failed(what + "/dev/fuse cannot be used");
    ::close(fuse);
    for (const Tool& tool : tools(format))
        if (ChildProcess::programPath(tool.program).empty())
            return what + "no " + tool.program + " (Debian's " + tool.package + ")";
    // Only the exFAT driver is given a loop device; the FAT32 one reads the image file itself.
    if (format == Format::Exfat && ::access("/dev/loop-control", R_OK | W_OK) != 0)
        return failed(what + "no loop device for its driver to read: /dev/loop-control");
    return {};
}

// Makes and fills the image but leaves it unmounted. A step that fails puts its reason in
// `failure_`, which `mount` then returns in place of mounting. `device_` starts as the image file
// and becomes a loop device for exFAT alone.
PlayerImage::PlayerImage(Format format, const std::string& source, const std::string& folder)
    : format_(format), folder_(folder), image_(folder + "/player.img"), device_(image_)
{
    // O_EXCL makes an image that is already there an error, so nothing is written over it.
    const int image = ::open(image_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (image < 0 || ::ftruncate(image, imageSize) != 0) {
        failure_ = failed("cannot make " + image_);
        if (image >= 0)
            ::close(image);
        return;
    }
    ::close(image);
    std::error_code error;
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(source, error))
        entries.push_back(entry.path().string());
    // FAT32 needs no mount to be filled: mcopy writes straight into the image file.
    if (format_ == Format::Fat32) {
        if (ChildProcess::run({ChildProcess::programPath("mkfs.vfat"), "-F", "32", image_}, log()) != 0) {
            failure_ = "mkfs.vfat failed: " + readFile(log());
            return;
        }
        // mtools takes the long names in the locale's character set.
        std::vector<std::string> copy = {ChildProcess::programPath("env"), "LC_ALL=C.UTF-8", "MTOOLS_SKIP_CHECK=1",
                                         ChildProcess::programPath("mcopy"), "-s", "-m", "-i", image_};
        copy.insert(copy.end(), entries.begin(), entries.end());
        copy.push_back("::/");
        // An empty source leaves an empty volume; mcopy is not run without files to copy.
        if (!entries.empty() && ChildProcess::run(copy, log()) != 0)
            failure_ = "mcopy failed: " + readFile(log());
        return;
    }
    if (ChildProcess::run({ChildProcess::programPath("mkfs.exfat"), image_}, log()) != 0) {
        failure_ = "mkfs.exfat failed: " + readFile(log());
        return;
    }
    // This has to come before the driver starts, as it sets the `device_` that the driver is
    // given.
    if (const std::string why = attachLoopDevice(); !why.empty()) {
        failure_ = why;
        return;
    }
    // Filled through its own driver, then unmounted: the mount the test makes comes whole.
    const std::string staging = folder_ + "/staging";
    fs::create_directories(staging, error);
    if (const std::string why = startDriver(staging, true); !why.empty()) {
        failure_ = why;
        return;
    }
    std::vector<std::string> copy = {ChildProcess::programPath("cp"), "-R", "--preserve=timestamps"};
    copy.insert(copy.end(), entries.begin(), entries.end());
    copy.push_back(staging + "/");
    if (!entries.empty() && ChildProcess::run(copy, log()) != 0)
        failure_ = "cp onto the exFAT image failed: " + readFile(log());
    // Runs after a failed copy too, so the staging mount does not stay. The copy's reason is the
    // earlier one and is kept.
    if (const std::string why = unmount(); !why.empty() && failure_.empty())
        failure_ = why;
}

// The driver must end before the descriptor is closed, as both hold the loop device.
PlayerImage::~PlayerImage()
{
    unmount();
    // The loop device goes once its last holder, the driver included, lets go of it.
    if (loop_ >= 0)
        ::close(loop_);
}

std::string PlayerImage::log() const { return folder_ + "/player-image.log"; }

std::string PlayerImage::attachLoopDevice()
{
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0)
        return failed("cannot open /dev/loop-control");
    const int image = ::open(image_.c_str(), O_RDWR | O_CLOEXEC);
    std::string why;
    // Another test may take the free device first: take the next one then.
    for (int attempt = 0; attempt < 50 && loop_ < 0 && why.empty(); ++attempt) {
        // This only names a free device and does not reserve it. Another process can take it
        // before LOOP_CONFIGURE, which then fails with EBUSY; `why` stays empty and the loop asks
        // again, up to 50 times.
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            why = failed("no free loop device");
            break;
        }
        const std::string path = "/dev/loop" + std::to_string(number);
        const int device = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (device < 0)
            continue;
        loop_config config{};
        config.fd = static_cast<__u32>(image);
        // Let go of with its last holder, however the test ends.
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(device, LOOP_CONFIGURE, &config) == 0) {
            // The descriptor stays open for the life of the object. With autoclear the device
            // would otherwise lose its image as soon as the staging driver ended, before `mount`
            // starts the next one.
            loop_ = device;
            device_ = path;
        } else {
            if (errno != EBUSY)
                why = failed("cannot attach " + image_ + " to " + path);
            ::close(device);
        }
    }
    if (loop_ < 0 && why.empty())
        why = "no loop device could be had for " + image_;
    ::close(image);
    ::close(control);
    return why;
}

// Starts the driver and returns once its mount answers, or with the reason it does not. Only one
// driver runs at a time, so `unmount` must come before a second start.
std::string PlayerImage::startDriver(const std::string& point, bool writable)
{
    if (driver_.started())
        return "the image is mounted already, on " + point_;
    std::error_code error;
    // The mount table holds resolved paths, so a point reached through a link would never be found
    // there.
    const std::string canonical = fs::canonical(point, error).string();
    if (error)
        return "no mount point " + point + ": " + error.message();
    // In the foreground, as a child of this process that ends with it.
    std::vector<std::string> argv = {ChildProcess::programPath("setpriv"), "--pdeathsig", "TERM", "--"};
    if (format_ == Format::Fat32)
        argv.insert(argv.end(),
                    {ChildProcess::programPath("fusefat"), "-f", "-o", writable ? "rw+" : "ro", device_, canonical});
    else
        argv.insert(argv.end(),
                    {ChildProcess::programPath("mount.exfat-fuse"), "-d", "-o", writable ? "rw" : "ro", device_, canonical});
    // exfat-fuse stays in the foreground only when it debugs, which says every request.
    driver_ = ChildProcess(argv, format_ == Format::Fat32 ? log() : "/dev/null");
    if (!driver_.started())
        return failed("cannot start the driver");
    const auto end = std::chrono::steady_clock::now() + mountLimit;
    // The driver does not say when it is ready, so the table is polled every 5 ms. A driver that
    // has ended is forgotten at once, which allows another start; one that is merely late is left
    // for `unmount` to end.
    while (!mountedOn(canonical)) {
        if (!driver_.running()) {
            driver_ = ChildProcess();
            return "the driver did not mount " + canonical + ": " + readFile(log());
        }
        if (std::chrono::steady_clock::now() >= end)
            return "the driver did not mount " + canonical + " in time";
        std::this_thread::sleep_for(5ms);
    }
    // Set only now that the mount is in the table; `unmount` takes an empty `point_` to mean that
    // there is nothing to detach.
    point_ = canonical;
    // The first request waits for the driver's start; once it is answered, so is every other.
    struct stat info {};
    if (::stat(point_.c_str(), &info) != 0)
        return failed("the mount on " + point_ + " does not answer");
    return {};
}

// Mounted read-only, unlike the staging mount that filled the image.
std::string PlayerImage::mount(const std::string& mountPoint)
{
    if (!failure_.empty())
        return failure_;
    return startDriver(mountPoint, false);
}

// Tries an ordinary unmount first and detaches only if that fails, for instance because a file is
// still open. With nothing mounted it does no harm, so the destructor can call it after a test
// already has.
std::string PlayerImage::unmount()
{
    if (!point_.empty() && mountedOn(point_) && ::umount2(point_.c_str(), 0) != 0)
        ::umount2(point_.c_str(), MNT_DETACH);
    // Unmounted, the driver ends by itself.
    if (!driver_.waitForEnd(ChildProcess::stopLimit))
        driver_.kill();
    driver_ = ChildProcess();
    // `point_` is kept while the mount is still there, so that a later call tries again.
    if (!point_.empty() && mountedOn(point_))
        return "the player image is still mounted on " + point_;
    point_.clear();
    return {};
}

} // namespace testing_support
