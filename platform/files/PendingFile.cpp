// SPDX-License-Identifier: GPL-3.0-or-later
#include "PendingFile.h"

#include "MachineFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace platform {
namespace {

constexpr std::size_t hexDigits = 16;

// An unnamed file is named through its /proc/self/fd entry; without /proc it cannot be.
bool canNameUnnamedFiles()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

std::string hexadecimalDigits(std::uint64_t random)
{
    char text[hexDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random));
    return text;
}

// Between the creation and the lock another run may have taken the file for abandoned and
// removed it: a file without a name is given up for a new one.
bool lockedAndNamed(int fd)
{
    struct stat info {};
    return ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink != 0;
}

} // namespace

std::optional<PendingFile> PendingFile::create(const OpenFolder& folder, const std::string& temporaryPrefix,
                                               mode_t mode, Status& status, Form form)
{
    if (form == Form::Unnamed && canNameUnnamedFiles()) {
        // Readable too, so that a complete file can be read and amended before it is named.
        UniqueFd fd = MachineFiles::createUnnamedFile(folder.fd(), ".", O_RDWR, mode);
        if (fd.valid()) {
            status = Status::success();
            return PendingFile(folder, std::move(fd), std::string());
        }
        if (!MachineFiles::unnamedFilesUnsupported(errno)) {
            status = Status::fromErrno("create a file in", folder.path());
            return std::nullopt;
        }
    }
    std::string name;
    UniqueFd fd = folder.createUniquelyNamed(temporaryPrefix, hexadecimalDigits, O_RDWR, mode, name, status, lockedAndNamed);
    if (!fd.valid())
        return std::nullopt;
    return PendingFile(folder, std::move(fd), std::move(name));
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : folder_(other.folder_), fd_(std::move(other.fd_)), temporary_(std::move(other.temporary_)),
      published_(other.published_)
{
    other.temporary_.clear();
}

PendingFile::~PendingFile()
{
    // The temporary goes while its lock is still held, so nobody else removes a file of ours.
    if (!published_ && !temporary_.empty())
        ::unlinkat(folder_.fd(), temporary_.c_str(), 0);
}

Status PendingFile::publish(const std::string& name)
{
    if (published_)
        return Status::failure("name", folder_.path() + "/" + name, EINVAL);
    if (!temporary_.empty()) {
        Status status = folder_.renameWithoutReplacing(temporary_, name);
        published_ = status.ok();
        return status;
    }
    // linkat never replaces an existing name. Naming the descriptor itself spares the walk
    // through /proc, where the kernel allows it (Linux 6.10 for the file's own creator, earlier
    // only with CAP_DAC_READ_SEARCH); following the /proc link needs no privilege.
    static std::atomic<bool> byDescriptor{true};
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(fd_.get(), "", folder_.fd(), name.c_str(), AT_EMPTY_PATH) == 0) {
            published_ = true;
            return Status::success();
        }
        // Refused (ENOENT, or EPERM) it is tried through /proc, and only where that works is
        // the descriptor's naming given up.
        if (errno != ENOENT && errno != EPERM)
            return Status::fromErrno("name", folder_.path() + "/" + name);
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    if (::linkat(AT_FDCWD, self.c_str(), folder_.fd(), name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return Status::fromErrno("name", folder_.path() + "/" + name);
    byDescriptor.store(false, std::memory_order_relaxed);
    published_ = true;
    return Status::success();
}

bool PendingFile::isTemporaryName(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix) || name.size() != prefix.size() + hexDigits)
        return false;
    for (const char c : name.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

void PendingFile::removeAbandoned(const OpenFolder& folder, const std::string& temporaryPrefix)
{
    const auto entries = MachineFiles::listOpenFolder(folder.fd());
    if (!entries)
        return;
    for (const MachineFiles::Entry& entry : *entries) {
        if (!isTemporaryName(entry.name, temporaryPrefix))
            continue;
        const char* name = entry.name.c_str();
        const UniqueFd fd(::openat(folder.fd(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.valid())
            continue;
        struct stat held {};
        struct stat named {};
        // Only a regular file that no writer holds, and still the file under that name.
        if (::fstat(fd.get(), &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0
            && ::fstatat(folder.fd(), name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev
            && named.st_ino == held.st_ino)
            ::unlinkat(folder.fd(), name, 0);
    }
}

} // namespace platform
