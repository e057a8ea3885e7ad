// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstanceLock.h"

#include "Status.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {
namespace {

std::string failed(std::string_view operation, const std::string& path, int code)
{
    return std::string(operation) + " " + path + ": " + Status::reasonOf(code);
}

} // namespace

UniqueFd InstanceLock::openFolder(const char* runtimeFolder, std::string_view program, std::string& path,
                                  std::string& failure)
{
    const uid_t user = ::geteuid();
    const bool ownFolder = runtimeFolder == nullptr || runtimeFolder[0] != '/';
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!ownFolder) {
        // The session's own folder, which the desktop made for this user alone.
        path = runtimeFolder;
    } else {
        // Without one, a folder that only this user may enter; /tmp is everyone's, so a folder or
        // link that someone else put there first is refused rather than used.
        path = "/tmp/" + std::string(program) + "-" + std::to_string(user);
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            failure = failed("make folder", path, errno);
            return UniqueFd();
        }
        flags |= O_NOFOLLOW;
    }
    UniqueFd folder(::open(path.c_str(), flags));
    struct stat info {};
    // Whoever else may write into the folder could take the lock's name away, so either folder
    // must be the user's alone.
    if (!folder.valid()) {
        failure = ownFolder && (errno == ENOTDIR || errno == ELOOP) ? path + " is a link or a file, not a folder"
                                                                   : failed("open folder", path, errno);
    } else if (::fstat(folder.get(), &info) != 0) {
        failure = failed("look at folder", path, errno);
    } else if (info.st_uid != user) {
        failure = "folder " + path + " belongs to another user";
    } else if ((info.st_mode & 077) != 0) {
        failure = "folder " + path + " is open to other users";
    } else {
        return folder;
    }
    return UniqueFd();
}

InstanceLock InstanceLock::take(const char* runtimeFolder, std::string_view program, std::string_view name)
{
    InstanceLock lock;
    lock.name_ = name;
    std::string folderPath;
    lock.folder_ = openFolder(runtimeFolder, program, folderPath, lock.failure_);
    lock.path_ = folderPath + "/" + lock.name_;
    if (!lock.folder_.valid())
        return lock;
    // A holder that lets go removes the file: a lock taken on a file no longer at its name is no
    // lock, so take the one there now. Each round needs a holder to let go within it.
    for (int round = 0; round < 16; ++round) {
        UniqueFd file(::openat(lock.folder_.get(), lock.name_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid()) {
            lock.failure_ = failed("open lock", lock.path_, errno);
            return lock;
        }
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                lock.state_ = State::HeldElsewhere;
                lock.folder_.reset();
            } else {
                lock.failure_ = failed("lock", lock.path_, errno);
            }
            return lock;
        }
        struct stat locked {};
        struct stat named {};
        if (::fstat(file.get(), &locked) != 0) {
            lock.failure_ = failed("look at lock", lock.path_, errno);
            return lock;
        }
        if (::fstatat(lock.folder_.get(), lock.name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
            lock.file_ = std::move(file);
            lock.state_ = State::Held;
            return lock;
        }
    }
    lock.failure_ = "lock " + lock.path_ + ": taken and let go again and again";
    return lock;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : folder_(std::move(other.folder_)), file_(std::move(other.file_)), name_(std::move(other.name_)),
      path_(std::move(other.path_)), failure_(std::move(other.failure_)),
      state_(std::exchange(other.state_, State::Unavailable))
{
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept
{
    if (this != &other) {
        release();
        folder_ = std::move(other.folder_);
        file_ = std::move(other.file_);
        name_ = std::move(other.name_);
        path_ = std::move(other.path_);
        failure_ = std::move(other.failure_);
        state_ = std::exchange(other.state_, State::Unavailable);
    }
    return *this;
}

InstanceLock::~InstanceLock() { release(); }

void InstanceLock::release()
{
    if (state_ != State::Held)
        return;
    // Removed while still locked: whoever opens the name from now on gets a new file.
    ::unlinkat(folder_.get(), name_.c_str(), 0);
    file_.reset();
    folder_.reset();
    state_ = State::Unavailable;
}

} // namespace platform
