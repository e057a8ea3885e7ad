// SPDX-License-Identifier: GPL-3.0-or-later
#include "MountNamespace.h"

#include "MountTable.h"
#include "PathString.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace testing_support {
namespace {

std::string failed(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Whether the programs would present the mount as a volume: removable, and with a name.
bool presented(const platform::Mount& mount)
{
    const std::string name = platform::lastPathComponent(mount.mountPoint);
    return platform::MountTable::isRemovable(mount) && !name.empty() && name != "/";
}

// Whether `path` lies in the folder `top` or is that folder.
bool isWithin(const std::string& path, const std::string& top)
{
    return path == top || (path.starts_with(top) && (top.ends_with('/') || path[top.size()] == '/'));
}

} // namespace

std::string MountNamespace::enterPrivate()
{
    if (::gettid() != ::getpid())
        return "the mount namespace is entered by the main thread alone";
    if (::unshare(CLONE_NEWNS) != 0)
        return failed("cannot make a mount namespace");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("cannot make the mounts private");
    return {};
}

std::string MountNamespace::detachRemovableMedia()
{
    std::error_code error;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    const auto keep = [&](const platform::Mount& mount) {
        return !presented(mount) || (!program.empty() && isWithin(program, mount.mountPoint));
    };
    // Innermost first: the table lists a mount after the one it lies on.
    const std::vector<platform::Mount> mounts = platform::MountTable::read();
    for (auto mount = mounts.rbegin(); mount != mounts.rend(); ++mount)
        if (!keep(*mount))
            ::umount2(mount->mountPoint.c_str(), MNT_DETACH);
    for (const platform::Mount& mount : platform::MountTable::read())
        if (!keep(mount))
            return "cannot detach " + mount.mountPoint;
    return {};
}

} // namespace testing_support
