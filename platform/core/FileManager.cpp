/*
 * Lists, walks, creates and copies files and folders, reporting failures as a Status or an empty
 * optional. Methods that take a system path first turn it into a path of this machine through the
 * current Host, while the static helpers expect such a path already. Both tree listings run
 * through walkTree, which reads folders with readFolder and hands entries to a callback. Copying
 * recurses through copyTree, which leaves anything but a folder to copyEntryInto and the bytes to
 * copyContents. The manager holds no state; the copy buffer belongs to the calling thread.
 */
#include "FileManager.h"

#include "Host.h"
#include "PathString.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>

namespace platform {
namespace {

// Closes the descriptor on whichever return is taken; a negative one is ignored. A copy of this
// object would close the same descriptor twice, so it stays a local of the function that opened
// it.
struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Entry {
    std::string name;
    unsigned char type;  // DT_DIR, DT_LNK, DT_REG or another DT_ type, never DT_UNKNOWN
    bool folder() const { return type == DT_DIR; }  // a real folder, not a link to one
};

// DT_FIFO stands for whatever is neither folder, link nor regular file, devices and sockets
// included, since callers treat all of those alike.
unsigned char typeOf(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return DT_DIR;
    if (S_ISLNK(info.st_mode))
        return DT_LNK;
    return S_ISREG(info.st_mode) ? DT_REG : DT_FIFO;
}

// The entries of the folder open at `folderFd` in byte order; `folderFd` stays open.
std::optional<std::vector<Entry>> readFolder(int folderFd)
{
    // closedir also closes the descriptor given to fdopendir, so the stream gets a duplicate and
    // the caller can go on using `folderFd` for openat. Until fdopendir succeeds the duplicate has
    // no other owner, hence the close on failure.
    const int fd = ::dup(folderFd);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    ::rewinddir(dir);  // the copy shares its position with `folderFd`
    std::vector<Entry> entries;
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name = item->d_name;
        // Following these two would lead walkTree back into the same folder or up out of the tree.
        if (name == "." || name == "..")
            continue;
        unsigned char type = item->d_type;
        // Some file systems leave d_type unset. The lookup does not follow links, so a link to a
        // folder stays a link; an entry that can no longer be examined passes as a regular file.
        if (type == DT_UNKNOWN) {
            struct stat info {};
            type = ::fstatat(::dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 ? typeOf(info)
                                                                                      : static_cast<unsigned char>(DT_REG);
        }
        entries.push_back({std::string(name), type});
    }
    // readdir gives no useful order. std::string compares characters as unsigned bytes, so the
    // result does not depend on the locale: "B" comes before "a", and non-ASCII UTF-8 names come
    // after both.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

Status copyTree(const std::string& source, const std::string& destination);
// Calls `visit` for every entry below the folder `realPath` (a path of this machine) in the
// order of subpathsAtPath; false when that folder cannot be listed.
bool walkTree(const std::string& realPath, const std::function<void(std::string&&, const Entry&)>& visit);

} // namespace

FileManager& FileManager::defaultManager()
{
    static FileManager manager;
    return manager;
}

std::optional<std::vector<std::string>> FileManager::directoryContentsAtRealPath(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    FdCloser closer{fd};
    auto entries = readFolder(fd);
    if (!entries)
        return std::nullopt;
    std::vector<std::string> names;
    names.reserve(entries->size());
    for (Entry& entry : *entries)
        names.push_back(std::move(entry.name));
    return names;
}

bool FileManager::isRealDirectoryNoFollow(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::vector<std::string>> FileManager::directoryContentsAtPath(std::string_view path) const
{
    const Host& host = Host::current();
    // What the host makes up takes precedence; the disk is read only when the host presents
    // nothing for this path.
    if (auto presented = host.presentedContents(path))
        return presented;
    return directoryContentsAtRealPath(host.resolve(path));
}

std::optional<std::vector<std::string>> FileManager::subpathsAtPath(std::string_view path) const
{
    std::vector<std::string> out;
    if (!walkTree(Host::current().resolve(path), [&](std::string&& relative, const Entry&) { out.push_back(std::move(relative)); }))
        return std::nullopt;
    return out;
}

std::optional<std::vector<FileManager::TreeEntry>> FileManager::filesBelowPath(std::string_view path) const
{
    std::vector<TreeEntry> out;
    const bool listed = walkTree(Host::current().resolve(path), [&](std::string&& relative, const Entry& entry) {
        // Leaving a folder out of the result does not prune it: walkTree descends whatever the
        // callback does.
        if (entry.folder())
            return;
        const EntryKind kind = entry.type == DT_REG ? EntryKind::File
                               : entry.type == DT_LNK ? EntryKind::Link
                                                      : EntryKind::Other;
        out.push_back({std::move(relative), kind});
    });
    if (!listed)
        return std::nullopt;
    return out;
}

namespace {

bool walkTree(const std::string& realPath, const std::function<void(std::string&&, const Entry&)>& visit)
{
    // No O_NOFOLLOW here, so a link given as the starting folder is followed, unlike links met
    // further down.
    const int top = ::open(realPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        return false;
    auto entries = readFolder(top);
    if (!entries) {
        ::close(top);
        return false;
    }
    // Depth first with an explicit stack of open folders, so that deep trees cost no recursion.
    struct Level {
        // Owned by the level and closed when it is popped. One descriptor stays open per level of
        // depth, so a very deep tree can run out of them; the folders that then fail to open are
        // reported but not descended.
        int fd;
        std::string prefix;
        std::vector<Entry> entries;
        std::size_t next;
    };
    std::vector<Level> stack;
    stack.push_back({top, "", std::move(*entries), 0});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.entries.size()) {
            ::close(level.fd);
            stack.pop_back();
            continue;
        }
        // The index advances before any descent, so the parent resumes at the following entry once
        // the child is popped. With a folder "a" holding "x" beside a file "b", the visits are
        // "a", "a/x", "b". `level` and `entry` point into the stack and must not be used after the
        // push below, which may move its elements.
        const Entry& entry = level.entries[level.next++];
        std::string relative = level.prefix.empty() ? entry.name : level.prefix + "/" + entry.name;
        if (!entry.folder()) {
            visit(std::move(relative), entry);
            continue;
        }
        // The callback gets a copy because `relative` is still needed as the prefix of the child
        // level.
        visit(std::string(relative), entry);
        // Opening relative to the parent's descriptor with O_NOFOLLOW means a folder replaced by a
        // link since the listing fails to open instead of leading the walk elsewhere.
        const int child = ::openat(level.fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            continue;
        auto childEntries = readFolder(child);
        if (!childEntries) {
            ::close(child);
            continue;
        }
        stack.push_back({child, std::move(relative), std::move(*childEntries), 0});
    }
    return true;
}

} // namespace

bool FileManager::fileExistsAtPath(std::string_view path) const
{
    bool folder = false;
    return fileExistsAtPath(path, folder);
}

bool FileManager::fileExistsAtPath(std::string_view path, bool& isDirectory) const
{
    struct stat info {};
    // stat follows links, so a dangling link counts as missing. `isDirectory` is left untouched
    // when the answer is false.
    if (::stat(Host::current().resolve(path).c_str(), &info) != 0)
        return false;
    isDirectory = S_ISDIR(info.st_mode);
    return true;
}

Status FileManager::createDirectoryAtPath(std::string_view path, bool intermediates) const
{
    const std::string real = Host::current().resolve(path);
    if (!intermediates) {
        if (::mkdir(real.c_str(), 0777) != 0)
            return Status::fromErrno("create folder", real);
        return Status::success();
    }
    std::string partial;
    for (const std::string& component : pathComponents(real)) {
        partial = partial.empty() ? component : stringByAppendingPathComponent(partial, component);
        // EEXIST is accepted for each prefix even if a plain file has that name. For "/a/b/c", a
        // file at "/a/b" makes the next mkdir fail with ENOTDIR, and a file at "/a/b/c" is caught
        // by the check after the loop.
        if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            return Status::fromErrno("create folder", partial);
    }
    struct stat info {};
    if (::stat(real.c_str(), &info) != 0)
        return Status::fromErrno("create folder", real);
    if (!S_ISDIR(info.st_mode))
        return Status::failure("create folder", real, ENOTDIR);
    return Status::success();
}

Status FileManager::copyPath(std::string_view source, std::string_view destination) const
{
    return copyTree(Host::current().resolve(source), Host::current().resolve(destination));
}

Status FileManager::copyContents(int in, int out, std::string_view inPath, bool* readFailed)
{
    if (readFailed != nullptr)
        *readFailed = false;
    const auto failedReading = [&] {
        if (readFailed != nullptr)
            *readFailed = true;
        return Status::fromErrno("read", inPath);
    };
    constexpr std::size_t chunk = std::size_t{1} << 30;
    // Page-aligned: the kernel copies into a buffer that begins inside a page markedly slower.
    constexpr std::size_t bufferSize = std::size_t{128} << 10;
    // Allocated once per thread and reused by later copies, so concurrent copies never share it.
    // aligned_alloc wants a size that is a multiple of the alignment: 131072 is 32 times 4096.
    thread_local const std::unique_ptr<char, void (*)(void*)> buffer(
        static_cast<char*>(std::aligned_alloc(4096, bufferSize)), std::free);
    bool inPlace = true;
    for (;;) {
        if (inPlace) {
            // Null offsets make the kernel use and advance both file positions, so if a later
            // round falls back to read and write, it continues exactly where this call stopped.
            const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
            if (copied > 0)
                continue;
            if (copied == 0)
                return Status::success();
            if (errno == EINTR)
                continue;
            // These errors mean that this pair of files cannot be copied in place, so the loop
            // below takes over for the rest. Other errors end the copy, with EIO counted as a
            // failed read.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM
                && errno != ETXTBSY)
                return errno == EIO ? failedReading() : Status::fromErrno("copy", inPath);
            inPlace = false;
        }
        const ssize_t got = ::read(in, buffer.get(), bufferSize);
        if (got == 0)
            return Status::success();
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failedReading();
        }
        // write may accept less than it was offered. If it takes 100000 of 131072 bytes, the next
        // round writes the remaining 31072 from offset 100000.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.get() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return Status::fromErrno("write copy of", inPath);
            done += put;
        }
    }
}

Status FileManager::copyWithTimes(int in, const struct stat& source, int out, std::string_view inPath,
                                  bool* readFailed)
{
    Status status = copyContents(in, out, inPath, readFailed);
    if (!status.ok())
        return status;
    // The dates are set after the data, because writing would move the modification time again.
    // futimens expects access time first, then modification time.
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(out, times) != 0)
        return Status::fromErrno("keep the dates of", inPath);
    return Status::success();
}

Status FileManager::copyEntryInto(const std::string& source, int folderFd, const std::string& destinationName)
{
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0)
        return Status::fromErrno("read", source);
    if (S_ISLNK(info.st_mode)) {
        // readlink adds no terminator and returns the length it wrote, so the buffer is cut to
        // that length afterwards.
        std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
        const ssize_t length = ::readlink(source.c_str(), target.data(), target.size());
        if (length < 0)
            return Status::fromErrno("read link", source);
        target.resize(static_cast<std::size_t>(length));
        if (::symlinkat(target.c_str(), folderFd, destinationName.c_str()) != 0)
            return Status::fromErrno("create link", destinationName);
        return Status::success();
    }
    if (!S_ISREG(info.st_mode))
        return Status::failure("copy", source, EINVAL);
    // O_NONBLOCK: an entry swapped for a pipe since the check must not hang the copy.
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return Status::fromErrno("open", source);
    FdCloser inCloser{in};
    // O_EXCL refuses a name already taken, even by a dangling link. The mask drops the setuid,
    // setgid and sticky bits, so 04755 becomes 0755 before the umask applies.
    const int out = ::openat(folderFd, destinationName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             info.st_mode & 0777);
    if (out < 0)
        return Status::fromErrno("create", destinationName);
    Status status = copyContents(in, out, source);
    // Closed by hand because close can report a delayed write error, which must fail the copy; an
    // earlier failure keeps its own status.
    if (::close(out) != 0 && status.ok())
        status = Status::fromErrno("write", destinationName);
    // Reached only after O_EXCL created the file here, so the removal cannot hit an entry that
    // existed before.
    if (!status.ok())
        ::unlinkat(folderFd, destinationName.c_str(), 0);
    return status;
}

namespace {

Status copyTree(const std::string& source, const std::string& destination)
{
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0)
        return Status::fromErrno("read", source);
    const std::string parent = stringByDeletingLastPathComponent(destination);
    const std::string name = lastPathComponent(destination);
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return Status::fromErrno("open folder", parent);
    FdCloser parentCloser{parentFd};
    if (!S_ISDIR(info.st_mode))
        return FileManager::copyEntryInto(source, parentFd, name);
    // An existing destination folder fails here with EEXIST, so two trees are never merged.
    if (::mkdirat(parentFd, name.c_str(), info.st_mode & 0777) != 0)
        return Status::fromErrno("create folder", destination);
    const auto names = FileManager::directoryContentsAtRealPath(source);
    if (!names)
        return Status::fromErrno("list", source);
    for (const std::string& child : *names) {
        // The first failure ends the copy and leaves what was already copied in place. Each level
        // keeps its parent folder's descriptor open during the recursion.
        Status status = copyTree(source + "/" + child, destination + "/" + child);
        if (!status.ok())
            return status;
    }
    return Status::success();
}

} // namespace
} // namespace platform
