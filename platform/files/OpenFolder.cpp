// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenFolder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

namespace platform {
namespace {

// The suffix of an atomic write's temporary: this process, a count of its temporaries, a random
// number.
std::string temporarySuffix(std::uint64_t random)
{
    static std::atomic<unsigned> counter{0};
    char text[48];
    std::snprintf(text, sizeof text, "%d.%u.%llx", static_cast<int>(::getpid()), counter.fetch_add(1),
                  static_cast<unsigned long long>(random));
    return text;
}

// How often a lookup that a rename or a mount raced (EAGAIN) is tried again before it counts as
// failed: a lookup scoped to a folder gives up on a ".." whenever anything on the machine renamed
// or mounted meanwhile, and a machine busy with renames makes a few of them in a row.
constexpr int racedLookupRetries = 64;

int openat2(int folderFd, const char* path, std::uint64_t flags, std::uint64_t resolve)
{
    open_how how{};
    how.flags = flags;
    how.resolve = resolve;
    int fd = -1;
    for (int attempt = 0; attempt <= racedLookupRetries; ++attempt) {
        fd = static_cast<int>(::syscall(SYS_openat2, folderFd, path, &how, sizeof how));
        if (fd >= 0 || errno != EAGAIN)
            break;
    }
    return fd;
}

} // namespace

std::optional<OpenFolder> OpenFolder::open(const std::string& path, Status& status, bool followLink,
                                           const std::string& shownPath)
{
    const std::string& shown = shownPath.empty() ? path : shownPath;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    UniqueFd fd(::open(path.c_str(), flags));
    if (!fd.valid()) {
        status = Status::fromErrno("open folder", shown);
        return std::nullopt;
    }
    status = Status::success();
    return OpenFolder(std::move(fd), shown);
}

UniqueFd OpenFolder::createUniquelyNamed(const std::string& prefix, const std::function<std::string(std::uint64_t)>& suffix,
                                         int accessMode, mode_t mode, std::string& name, Status& status,
                                         const std::function<bool(int fd)>& keep) const
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + suffix(random());
        UniqueFd fd(::openat(fd_.get(), name.c_str(), accessMode | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!fd.valid() && errno != EEXIST) {
            status = Status::fromErrno("create", path_ + "/" + name);
            return fd;
        }
        if (fd.valid() && (!keep || keep(fd.get()))) {
            status = Status::success();
            return fd;
        }
    }
    status = Status::failure("create", path_ + "/" + prefix, EEXIST);
    return UniqueFd();
}

Status OpenFolder::writeAtomically(const std::string& name, const std::function<Status(int fd)>& fill) const
{
    std::string temporary;
    Status status;
    UniqueFd fd = createUniquelyNamed("." + name + ".", temporarySuffix, O_WRONLY, 0644, temporary, status);
    // The temporary's name is of no use to the reader: the failure names the file it stands for.
    if (!status.ok())
        return Status::failure("create", path_ + "/" + name, status.code());
    status = fill(fd.get());
    if (!fd.close() && status.ok())
        status = Status::fromErrno("write", path_ + "/" + name);
    if (status.ok() && ::renameat(fd_.get(), temporary.c_str(), fd_.get(), name.c_str()) != 0)
        status = Status::fromErrno("replace", path_ + "/" + name);
    if (!status.ok())
        ::unlinkat(fd_.get(), temporary.c_str(), 0);
    return status;
}

Status OpenFolder::renameWithoutReplacing(const std::string& from, const std::string& to) const
{
    return moveWithoutReplacing(from, *this, to);
}

Status OpenFolder::moveWithoutReplacing(const std::string& from, const OpenFolder& into, const std::string& to) const
{
    if (::renameat2(fd_.get(), from.c_str(), into.fd(), to.c_str(), RENAME_NOREPLACE) == 0)
        return Status::success();
    if (errno != EINVAL && errno != ENOSYS)
        return Status::fromErrno("rename to", into.path() + "/" + to);
    // File systems without the flag: a hard link fails on an existing name too (a folder, which
    // has no hard links, stays where it is).
    if (::linkat(fd_.get(), from.c_str(), into.fd(), to.c_str(), 0) != 0)
        return Status::fromErrno("rename to", into.path() + "/" + to);
    ::unlinkat(fd_.get(), from.c_str(), 0);
    return Status::success();
}

Status OpenFolder::remove(const std::string& name) const
{
    if (::unlinkat(fd_.get(), name.c_str(), 0) != 0)
        return Status::fromErrno("remove", path_ + "/" + name);
    return Status::success();
}

bool OpenFolder::contains(const std::string& name) const
{
    struct stat info {};
    return ::fstatat(fd_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

UniqueFd OpenFolder::openFileBeneath(const std::string& relative, bool followLinks, struct stat& info, Status& status) const
{
    info = {};
    // A link is first resolved without opening what it leads to, so that a device or a pipe
    // at its end is never opened for reading.
    constexpr int readFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    UniqueFd fd(followLinks
                    ? openat2(fd_.get(), relative.c_str(), O_PATH | O_CLOEXEC, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS)
                    : openat2(fd_.get(), relative.c_str(), readFlags | O_NOFOLLOW, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS));
    if (!fd.valid() && errno == ENOSYS && !followLinks)
        fd.reset(::openat(fd_.get(), relative.c_str(), readFlags | O_NOFOLLOW));
    int code = fd.valid() ? 0 : errno;
    // A file that cannot be looked at keeps the system's reason: a player that stopped
    // answering is no device or pipe.
    if (fd.valid() && ::fstat(fd.get(), &info) != 0)
        code = errno;
    else if (fd.valid() && !S_ISREG(info.st_mode))
        code = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    if (code != 0)
        fd.reset();
    if (fd.valid() && followLinks) {
        const UniqueFd where = std::move(fd);
        fd.reset(::open(("/proc/self/fd/" + std::to_string(where.get())).c_str(), readFlags));
        code = fd.valid() ? 0 : errno;
    }
    status = fd.valid() ? Status::success() : Status::failure("open", path_ + "/" + relative, code);
    return fd;
}

std::optional<OpenFolder> OpenFolder::openFolderBeneath(const std::string& relative, Status& status) const
{
    const std::string path = path_ + "/" + relative;
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    UniqueFd fd(openat2(fd_.get(), relative.c_str(), flags, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS));
    int code = fd.valid() ? 0 : errno;
    if (code == ENOSYS) {
        // Without openat2: one component at a time, none of them a link or a way up.
        fd.reset(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
        code = fd.valid() ? 0 : errno;
        for (std::size_t start = 0; code == 0 && start < relative.size();) {
            const std::size_t end = std::min(relative.find('/', start), relative.size());
            const std::string component = relative.substr(start, end - start);
            start = end + 1;
            if (component.empty() || component == ".")
                continue;
            UniqueFd next(component == ".." ? -1 : ::openat(fd.get(), component.c_str(), flags | O_NOFOLLOW));
            code = component == ".." ? EXDEV : next.valid() ? 0 : errno;
            fd = std::move(next);
        }
    }
    if (code != 0) {
        status = Status::failure("open folder", path, code);
        return std::nullopt;
    }
    status = Status::success();
    return OpenFolder(std::move(fd), path);
}

} // namespace platform
