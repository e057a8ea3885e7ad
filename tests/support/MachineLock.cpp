// SPDX-License-Identifier: GPL-3.0-or-later
#include "MachineLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testing_support {

MachineLock::MachineLock(const std::string& name)
{
    struct stat info {};
    const std::string folder = ::stat("/run/lock", &info) == 0 && S_ISDIR(info.st_mode) ? "/run/lock" : "/tmp";
    const std::string path = folder + "/" + name;
    // O_CLOEXEC keeps the descriptor, and the lock with it, from programs started later.
    // O_NOFOLLOW refuses a link in the file's place.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        failure_ = "cannot open the lock " + path + ": " + std::strerror(errno);
        return;
    }
    int taken = -1;
    // Blocks until the holder lets go; a signal may interrupt the wait, which then starts over.
    do
        taken = ::flock(fd_, LOCK_EX);
    while (taken != 0 && errno == EINTR);
    if (taken != 0) {
        failure_ = "cannot take the lock " + path + ": " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
    }
}

// Closing releases the lock. The file stays, so that all who wait lock the same one.
MachineLock::~MachineLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace testing_support
