/*
 * Gathers files in a single folder, giving each a free name and skipping those already there.
 * add() walks the names from candidateName, compares taken ones through holdsSameContent, and
 * copies the source to a temporary that is then renamed into place, so a half-written copy does
 * not appear under a final name. Temporaries carry the process number, by which
 * removeLeftoverTemporaries tells abandoned ones from those of a running process.
 */
#include "FlatFolder.h"

#include "FileManager.h"
#include "LocalFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace recovery {
namespace {

constexpr unsigned mostCandidates = 100000;

// Closes its descriptor at the end of the scope, leaving a negative one from a failed open alone.
// It must not be copied, as both copies would close the same descriptor.
struct Fd {
    int value;
    ~Fd()
    {
        if (value >= 0)
            ::close(value);
    }
};

// Gives false on an early end as well as on an error, so a file that shrinks while being compared
// counts as different.
bool readFully(int fd, char* into, std::size_t length)
{
    while (length > 0) {
        const ssize_t got = ::read(fd, into, length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

// A negative `folderFd` means the path stands by itself. readlink adds no terminating zero, so the
// string is built from the returned length.
std::string linkTarget(int folderFd, const char* path)
{
    char target[4096];
    const ssize_t length = folderFd >= 0 ? ::readlinkat(folderFd, path, target, sizeof target)
                                         : ::readlink(path, target, sizeof target);
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

} // namespace

std::optional<FlatFolder> FlatFolder::open(const std::string& path)
{
    platform::FileManager& files = platform::FileManager::defaultManager();
    if (!files.createDirectoryAtPath(path, true).ok())
        return std::nullopt;
    platform::Status status;
    auto directory = files.openDirectoryAtPath(path, status);
    if (!directory)
        return std::nullopt;
    return FlatFolder(std::move(*directory));
}

std::string FlatFolder::candidateName(const std::string& name, unsigned index)
{
    if (index <= 1)
        return name;
    // "NAME.EXT" becomes "NAME 2.EXT"; a name without extension, or a dot file, gains " 2".
    const std::size_t dot = name.rfind('.');
    // Only the last dot counts: "a.b.mp3" at index 2 becomes "a.b 2.mp3". A dot at position 0
    // starts no extension, so ".name" becomes ".name 2".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    return stem + " " + std::to_string(index) + extension;
}

void FlatFolder::removeLeftoverTemporaries() const
{
    const auto names = platform::LocalFiles::contentsOfFolder(directory_.path());
    const std::string prefix = temporaryPrefix;
    for (const std::string& name : names.value_or(std::vector<std::string>{})) {
        if (!name.starts_with(prefix))
            continue;
        // The name carries the process that wrote it; a temporary of a running recovery stays.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Signal 0 only asks whether the process exists. Temporaries with this process's own
        // number are removed too, so this has to run before any add() begins.
        if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) == 0)
            continue;
        directory_.remove(name);
    }
}

bool FlatFolder::holdsSameContent(const std::string& source, const std::string& candidate) const
{
    struct stat mine {};
    struct stat theirs {};
    if (::lstat(source.c_str(), &mine) != 0
        || ::fstatat(directory_.fd(), candidate.c_str(), &theirs, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // Links are compared by target text, not by what they point to.
    if (S_ISLNK(mine.st_mode) && S_ISLNK(theirs.st_mode))
        return linkTarget(-1, source.c_str()) == linkTarget(directory_.fd(), candidate.c_str());
    if (!S_ISREG(mine.st_mode) || !S_ISREG(theirs.st_mode) || mine.st_size != theirs.st_size)
        return false;
    // The entries may have changed since the checks above: O_NOFOLLOW refuses a link put there
    // meanwhile, and O_NONBLOCK keeps a FIFO from stalling the open.
    Fd a{::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    Fd b{::openat(directory_.fd(), candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (a.value < 0 || b.value < 0)
        return false;
    constexpr std::size_t chunk = 1 << 16;
    // Each thread keeps its own pair of buffers, so concurrent calls do not share them and later
    // calls do not allocate again.
    thread_local std::vector<char> left(chunk), right(chunk);
    // Two empty files skip the loop and count as the same.
    for (off_t remaining = mine.st_size; remaining > 0;) {
        const std::size_t take = static_cast<std::size_t>(std::min<off_t>(remaining, chunk));
        if (!readFully(a.value, left.data(), take) || !readFully(b.value, right.data(), take)
            || std::memcmp(left.data(), right.data(), take) != 0)
            return false;
        remaining -= static_cast<off_t>(take);
    }
    return true;
}

FlatFolder::Outcome FlatFolder::add(const std::string& source, const std::string& name) const
{
    // Together with the process number, the counter gives concurrent calls in this process
    // different temporary names.
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        std::string(temporaryPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    bool copied = false;
    for (unsigned index = 1; index <= mostCandidates; ++index) {
        const std::string candidate = candidateName(name, index);
        if (directory_.contains(candidate)) {
            if (holdsSameContent(source, candidate)) {
                if (copied)
                    directory_.remove(temporary);
                return Outcome::AlreadyThere;
            }
            continue;
        }
        // The copy waits until a free name turns up, so a source found under an earlier name costs
        // no copy. It is made once and kept for later attempts.
        if (!copied) {
            if (!platform::LocalFiles::copyEntryInto(source, directory_.fd(), temporary).ok())
                return Outcome::Failed;
            copied = true;
        }
        // The rename fails with EEXIST instead of replacing a file. The index then steps back, so
        // the same name is looked at again and the newcomer's content compared before moving on;
        // any other error ends the search.
        const platform::Status status = directory_.renameWithoutReplacing(temporary, candidate);
        if (status.ok())
            return Outcome::Copied;
        if (status.code() != EEXIST)
            break;
        // Another writer took the name between the check and the rename: try the next one.
        --index;
    }
    // Reached when the names run out or the rename fails for another reason; the unused temporary
    // is removed.
    if (copied)
        directory_.remove(temporary);
    return Outcome::Failed;
}

} // namespace recovery
