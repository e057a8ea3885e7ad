// SPDX-License-Identifier: GPL-3.0-or-later
#include "MachineFiles.h"

#include "UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace platform {
namespace {

// Lists folders, copies file contents and moves whole byte ranges with direct system calls, mostly
// on descriptors that stay the caller's to close. listFolder opens a path and leaves the reading
// to listOpenFolder, which uses typeOf where the folder itself gives no type; typeOf reports
// whatever is no folder, link or regular file as a FIFO. copyWithTimes and copyIntoNewFile both
// rest on copyContents, which lets the kernel copy where it can and otherwise passes buffers from
// read to writeAll. Calls broken off by a signal are repeated in the copy, read and write loops.
unsigned char typeOf(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return DT_DIR;
    if (S_ISLNK(info.st_mode))
        return DT_LNK;
    return S_ISREG(info.st_mode) ? DT_REG : DT_FIFO;
}

} // namespace

std::optional<std::vector<MachineFiles::Entry>> MachineFiles::listOpenFolder(int folderFd)
{
    // closedir closes the descriptor that the stream was given, so the stream gets a copy and
    // `folderFd` stays open.
    UniqueFd fd(::dup(folderFd));
    DIR* dir = fd.valid() ? ::fdopendir(fd.get()) : nullptr;
    if (dir == nullptr)
        return std::nullopt;
    fd.release();  // the stream owns it now
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    ::rewinddir(dir);  // the copy shares its position with `folderFd`
    std::vector<Entry> entries;
    // readdir ends a listing and fails alike, with a null entry: only errno tells them apart.
    for (errno = 0; const dirent* item = ::readdir(dir); errno = 0) {
        const std::string_view name = item->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = item->d_type;
        // Some file systems give no type in the listing. The link itself is looked at, not its
        // target, and an entry that cannot be looked at counts as a regular file.
        if (type == DT_UNKNOWN) {
            struct stat info {};
            type = ::fstatat(::dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 ? typeOf(info)
                                                                                      : static_cast<unsigned char>(DT_REG);
        }
        entries.push_back({std::string(name), type});
    }
    if (const int code = errno; code != 0) {
        // Closed before errno is restored, since closedir may change it. The entries read so far
        // are dropped: a listing is whole or absent.
        closer.reset();
        errno = code;
        return std::nullopt;
    }
    // readdir promises no order. Names compare byte by byte, so "B" comes before "a".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

std::optional<std::vector<std::string>> MachineFiles::listFolder(const std::string& path)
{
    // O_DIRECTORY makes the open fail on anything but a folder.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return std::nullopt;
    auto entries = listOpenFolder(fd.get());
    if (!entries)
        return std::nullopt;
    std::vector<std::string> names;
    names.reserve(entries->size());
    for (Entry& entry : *entries)
        names.push_back(std::move(entry.name));
    return names;
}

bool MachineFiles::isFolderNoFollow(const std::string& path)
{
    struct stat info {};
    // lstat does not follow a link at the end of the path, so a link to a folder gives false, as
    // does a missing path.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Status MachineFiles::copyContents(int in, int out, std::string_view inPath, const CopyProgress& progress)
{
    // At most 1 GiB a call, so that progress is told along the way: a file of 2.5 GiB takes at
    // least three calls, and one more that returns 0 at the end.
    constexpr std::size_t chunk = std::size_t{1} << 30;
    // Page-aligned: the kernel copies into a buffer that begins inside a page markedly slower.
    constexpr std::size_t bufferSize = std::size_t{128} << 10;
    // Made on a thread's first copy and kept until the thread ends. aligned_alloc wants a size
    // that is a multiple of the alignment: 131072 is 32 times 4096.
    thread_local const std::unique_ptr<char, void (*)(void*)> buffer(
        static_cast<char*>(std::aligned_alloc(4096, bufferSize)), std::free);
    bool inPlace = true;
    for (;;) {
        if (inPlace) {
            // Null offsets make the kernel use and move the descriptors' own positions. If it
            // stops cooperating after 1 GiB, the read below goes on from there, with nothing
            // copied twice or skipped.
            const ssize_t got = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
            if (got > 0) {
                if (progress)
                    progress(static_cast<std::size_t>(got));
                continue;
            }
            if (got == 0)
                break;
            if (errno == EINTR)
                continue;
            // These codes can mean that the kernel will not copy between these two files, though
            // reading and writing may still work. Any other code ends the copy.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM
                && errno != ETXTBSY)
                return Status::fromErrno(errno == EIO ? readOperation : "copy", inPath);
            inPlace = false;
        }
        const ssize_t got = ::read(in, buffer.get(), bufferSize);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Status::fromErrno(readOperation, inPath);
        }
        const Status written = writeAll(out, {buffer.get(), static_cast<std::size_t>(got)}, "write copy of", inPath);
        if (!written.ok())
            return written;
        // Told only after writeAll has put out the whole piece, so the sum never runs ahead of the
        // copy.
        if (progress)
            progress(static_cast<std::size_t>(got));
    }
    return Status::success();
}

Status MachineFiles::copyWithTimes(int in, const struct stat& source, int out, std::string_view inPath,
                                   const CopyProgress& progress)
{
    Status status = copyContents(in, out, inPath, progress);
    if (!status.ok())
        return status;
    // Set after the contents, because each write would renew the modification time.
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(out, times) != 0)
        return Status::fromErrno("keep the dates of", inPath);
    return Status::success();
}

Status MachineFiles::copyIntoNewFile(int in, std::string_view inPath, int folderFd, const std::string& name, mode_t mode,
                                     std::string_view shownName)
{
    // O_EXCL fails when the name exists, even as a link. The removal further down is therefore
    // reached only when this call made the file.
    UniqueFd out(::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out.valid())
        return Status::fromErrno("create", shownName);
    Status status = copyContents(in, out.get(), inPath);
    // The close comes first in the test so that it happens after a failed copy too. Some file
    // systems report a lost write only here; an earlier failure keeps its own reason.
    if (!out.close() && status.ok())
        status = Status::fromErrno("write", shownName);
    // No partial copy is left under the name.
    if (!status.ok())
        ::unlinkat(folderFd, name.c_str(), 0);
    return status;
}

UniqueFd MachineFiles::createUnnamedFile(int folderFd, const char* folder, int access, mode_t mode)
{
    // The file has no name in the folder and vanishes when closed unless it is linked in first.
    // `access` has to allow writing, or O_TMPFILE is refused.
    return UniqueFd(::openat(folderFd, folder, O_TMPFILE | access | O_CLOEXEC, mode));
}

// EOPNOTSUPP comes from a file system without such files, EISDIR from a kernel that does not know
// the flag and sees a folder opened for writing.
bool MachineFiles::unnamedFilesUnsupported(int code) { return code == EOPNOTSUPP || code == EISDIR || code == EINVAL; }

Status MachineFiles::writeAll(int fd, std::string_view bytes, std::string_view operation, std::string_view name)
{
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as a failure, or the loop might never end.
        if (put <= 0)
            return Status::fromErrno(operation, name);
        // A short write leaves the rest for the next round: 4 of 10 bytes taken leaves 6. Empty
        // input succeeds without a call.
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return Status::success();
}

Status MachineFiles::writeAllAt(int fd, std::string_view bytes, off_t offset, std::string_view operation,
                                std::string_view name)
{
    while (!bytes.empty()) {
        const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return Status::fromErrno(operation, name);
        bytes.remove_prefix(static_cast<std::size_t>(put));
        // pwrite leaves the descriptor's position alone, so the offset must advance with the
        // bytes: after 4 bytes at 100, the next go to 104.
        offset += put;
    }
    return Status::success();
}

std::size_t MachineFiles::readAt(int fd, char* into, std::size_t length, off_t offset)
{
    std::size_t filled = 0;
    while (filled < length) {
        const ssize_t got = ::pread(fd, into + filled, length - filled, offset + static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR)
            continue;
        // An error and the end of the file both stop here, so a short count does not tell them
        // apart; the overload below does.
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

std::optional<std::size_t> MachineFiles::readAt(int fd, std::span<std::byte> into, std::uint64_t offset,
                                                std::string_view name, Status& status)
{
    std::size_t filled = 0;
    while (filled < into.size()) {
        const ssize_t got = ::pread(fd, into.data() + filled, into.size() - filled, static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR)
            continue;
        // A failure gives none even when earlier rounds read something, so a short count means
        // only the end of the file. `into` may then be partly overwritten.
        if (got < 0) {
            status = Status::fromErrno("read", name);
            return std::nullopt;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

} // namespace platform
