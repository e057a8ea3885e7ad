// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileManager.h"

#include "Host.h"
#include "MachineFiles.h"
#include "PathString.h"
#include "UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace platform {
namespace {

using Visit = std::function<void(std::string&&, const MachineFiles::Entry&)>;
// Hears of a subfolder (its path relative to the top) that could not be opened or listed, with
// the system's reason.
using Unread = std::function<void(const std::string&, int)>;

// Calls `visit` for every entry below the folder open at `top` in the order of subpathsAtPath,
// and `unread` for each subfolder that could not be read, right after its own visit; false when
// that folder cannot be listed.
bool walkTree(UniqueFd top, const Visit& visit, const Unread& unread = {})
{
    // Callers hand over the result of their open unchecked, so a top folder that failed to open
    // ends here.
    if (!top.valid())
        return false;
    auto entries = MachineFiles::listOpenFolder(top.get());
    if (!entries)
        return false;
    // Depth first with an explicit stack of open folders, so that deep trees cost no recursion.
    struct Level {
        // Owned by the level and closed when it is popped: the walk holds one descriptor for each
        // folder from the top down to where it stands.
        UniqueFd fd;
        std::string prefix;
        std::vector<MachineFiles::Entry> entries;
        std::size_t next;
    };
    std::vector<Level> stack;
    stack.push_back({std::move(top), "", std::move(*entries), 0});
    while (!stack.empty()) {
        // `level` and `entry` refer into `stack` and hold only until the push at the end of the
        // pass, which may move the levels; the next pass takes them afresh.
        Level& level = stack.back();
        if (level.next == level.entries.size()) {
            stack.pop_back();
            continue;
        }
        // `next` moves on before the entry is handled, so that once a subfolder's level is popped
        // this one resumes with the entry after it.
        const MachineFiles::Entry& entry = level.entries[level.next++];
        // "a.mp3" in the top folder stays "a.mp3"; in the level with prefix "Music/F00" it becomes
        // "Music/F00/a.mp3".
        std::string relative = level.prefix.empty() ? entry.name : level.prefix + "/" + entry.name;
        if (!entry.folder()) {
            visit(std::move(relative), entry);
            continue;
        }
        // A copy, because `relative` is still needed for `unread` and as the prefix of the level
        // below.
        visit(std::string(relative), entry);
        // Opened by name within the parent's descriptor; O_NOFOLLOW makes this fail if a link has
        // taken the folder's place since the listing, so the walk does not leave the tree through
        // it.
        UniqueFd child(::openat(level.fd.get(), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        auto childEntries = child.valid() ? MachineFiles::listOpenFolder(child.get()) : std::nullopt;
        if (!childEntries) {
            // errno is read while `child` is still open, since closing it could overwrite the
            // reason.
            if (unread)
                unread(relative, errno);
            continue;
        }
        stack.push_back({std::move(child), std::move(relative), std::move(*childEntries), 0});
    }
    return true;
}

UniqueFd openFolder(const std::string& realPath)
{
    // No O_NOFOLLOW, unlike for the folders below: a link at the top path is followed.
    return UniqueFd(::open(realPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

FileManager& FileManager::defaultManager()
{
    static FileManager manager;
    return manager;
}

const Host& FileManager::host() const { return host_ != nullptr ? *host_ : Host::current(); }

std::optional<std::vector<std::string>> FileManager::directoryContentsAtPath(std::string_view path) const
{
    return host().listFolder(path);
}

std::optional<std::vector<std::string>> FileManager::subpathsAtPath(std::string_view path) const
{
    std::vector<std::string> out;
    const auto add = [&](std::string&& relative, const MachineFiles::Entry&) { out.push_back(std::move(relative)); };
    if (!walkTree(openFolder(host().resolve(path)), add))
        return std::nullopt;
    return out;
}

std::optional<std::vector<FileManager::TreeEntry>> FileManager::filesBelowFolder(const OpenFolder& folder,
                                                                             std::vector<UnreadFolder>* unread) const
{
    std::vector<TreeEntry> out;
    // A description of its own, so that the walk's reading leaves `folder`'s position alone.
    UniqueFd top(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const bool listed = walkTree(std::move(top), [&](std::string&& relative, const MachineFiles::Entry& entry) {
        // Folders are dropped from the result only; the walk descends into them whatever the
        // visitor does, and an empty one leaves no trace.
        if (entry.folder())
            return;
        const EntryKind kind = entry.type == DT_REG ? EntryKind::File
                               : entry.type == DT_LNK ? EntryKind::Link
                                                      : EntryKind::Other;
        out.push_back({std::move(relative), kind});
    }, [&](const std::string& relative, int code) {
        if (unread)
            unread->push_back({relative, code});
    });
    if (!listed)
        return std::nullopt;
    return out;
}

bool FileManager::fileExistsAtPath(std::string_view path) const
{
    bool folder = false;
    return fileExistsAtPath(path, folder);
}

bool FileManager::fileExistsAtPath(std::string_view path, bool& isDirectory) const
{
    struct stat info {};
    // stat follows links, so a link whose target is gone counts as not existing; `isDirectory`
    // then keeps the caller's value.
    if (::stat(host().resolve(path).c_str(), &info) != 0)
        return false;
    isDirectory = S_ISDIR(info.st_mode);
    return true;
}

FileManager::PathEntry FileManager::entryAtPath(std::string_view path) const
{
    struct stat info {};
    if (::lstat(host().resolve(path).c_str(), &info) != 0)
        return PathEntry::Missing;
    return S_ISDIR(info.st_mode) ? PathEntry::Folder : S_ISLNK(info.st_mode) ? PathEntry::Link : PathEntry::Other;
}

bool FileManager::mayWriteAtPath(std::string_view path) const
{
    const std::string real = host().resolve(path);
    struct stat info {};
    std::string folder = real;
    if (::lstat(real.c_str(), &info) != 0) {
        // Only ENOENT means that the folder might still be made; after another failure, such as a
        // parent that may not be searched, the answer is no.
        if (errno != ENOENT)
            return false;
        const std::size_t slash = real.find_last_of('/');
        // "/a/b" is judged by "/a", "/a" by "/", and a bare "b" by ".".
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : real.substr(0, slash);
    } else if (!S_ISDIR(info.st_mode)) {
        return false;
    }
    // Making an entry takes both write and search permission on the folder. AT_EACCESS asks for
    // the effective user, as mkdir itself would be judged, where the default is the real one.
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

Status FileManager::createDirectoryAtPath(std::string_view path, bool intermediates, mode_t permissions) const
{
    const std::string real = host().resolve(path);
    if (!intermediates) {
        if (::mkdir(real.c_str(), permissions) != 0)
            return Status::fromErrno("create folder", real);
        return Status::success();
    }
    std::string partial;
    for (const std::string& component : pathComponents(real)) {
        partial = partial.empty() ? component : stringByAppendingPathComponent(partial, component);
        // EEXIST is passed over for parents that already stand, or that another process makes
        // meanwhile. It also comes back for a plain file, which the check after the loop catches
        // when it is the last component.
        if (::mkdir(partial.c_str(), permissions) != 0 && errno != EEXIST)
            return Status::fromErrno("create folder", partial);
    }
    struct stat info {};
    if (::stat(real.c_str(), &info) != 0)
        return Status::fromErrno("create folder", real);
    if (!S_ISDIR(info.st_mode))
        return Status::failure("create folder", real, ENOTDIR);
    return Status::success();
}

std::optional<OpenFolder> FileManager::openFolderAtPath(std::string_view path, Status& status, bool followLink) const
{
    return OpenFolder::open(host().resolve(path), status, followLink);
}

std::optional<OpenFolder> FileManager::openFolderNamedAtPath(std::string_view path, Status& status) const
{
    const std::string real = host().resolve(path);
    const std::string shown(path);
    std::optional<OpenFolder> folder = OpenFolder::open(real, status, false, shown);
    // Asked for a folder, the system refuses a link with ENOTDIR, as it refuses a file.
    struct stat entry {};
    // Looked at only after a failed open, to replace the reason when a link stands there;
    // otherwise the status from the open is kept.
    if (!folder && ::lstat(real.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode))
        status = Status::failure("open folder", shown, ELOOP);
    return folder;
}

} // namespace platform
