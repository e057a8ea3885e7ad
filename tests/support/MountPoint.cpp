// SPDX-License-Identifier: GPL-3.0-or-later
#include "MountPoint.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace testing_support {
namespace {

// Makes one folder, stacks mounts on it and takes them down again. The constructor settles error_:
// unless it is 0, mounting answers with failure() and the destructor touches nothing. mounts_
// counts the successful mounts not yet undone, which tells the destructor how many to detach.
std::string failed(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

} // namespace

MountPoint::MountPoint(std::string path) : path_(std::move(path))
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
    // Unlike create_directories, mkdir fails on an existing folder, so 0 proves this object made
    // it. A parent that could not be made shows up here too, as ENOENT for example.
    error_ = ::mkdir(path_.c_str(), 0755) == 0 ? 0 : errno;
}

MountPoint::~MountPoint()
{
    if (error_ != 0)
        return;
    // Each call takes off only the topmost mount, so a tmpfs with a bind over it needs two rounds;
    // rmdir fails while one remains.
    for (; mounts_ > 0; --mounts_)
        ::umount2(path_.c_str(), MNT_DETACH);
    ::rmdir(path_.c_str());
}

std::string MountPoint::failure() const
{
    if (error_ == 0)
        return {};
    return "cannot make " + path_ + ": " + std::strerror(error_);
}

std::string MountPoint::mountTmpfs(const std::string& size)
{
    if (error_ != 0)
        return failure();
    // The owner's alone, as a folder of the mounting user is, not open to all as a tmpfs's top is.
    const std::string options = "size=" + size + ",mode=0755";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return failed("cannot mount a tmpfs on", path_);
    ++mounts_;
    return {};
}

std::string MountPoint::bind(const std::string& source)
{
    if (error_ != 0)
        return failure();
    if (::mount(source.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return failed("cannot bind " + source + " to", path_);
    ++mounts_;
    return {};
}

std::string MountPoint::unmount()
{
    if (mounts_ == 0)
        return "nothing is mounted on " + path_;
    // Fails with EBUSY while the mount is in use; the count then stays, leaving it to the
    // destructor.
    if (::umount(path_.c_str()) != 0)
        return failed("cannot unmount", path_);
    --mounts_;
    return {};
}

} // namespace testing_support
