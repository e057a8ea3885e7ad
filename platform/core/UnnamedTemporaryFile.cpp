/*
 * Provides scratch storage without a name in the file system, so its space is freed when the last
 * descriptor closes. Data is appended through the owned descriptor, which is then given up to a
 * FileHandle for reading.
 */
#include "UnnamedTemporaryFile.h"

#include "FileHandle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

std::optional<UnnamedTemporaryFile> UnnamedTemporaryFile::create(Status& status)
{
    const char* variable = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const std::string folder = variable != nullptr && *variable != '\0' ? variable : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Other errors, such as a missing folder or denied access, are reported without trying a named
    // file.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: make a named one and take its name away at once.
        std::string pattern = folder + "/.scratch-XXXXXX";
        // mkostemp writes the chosen name into `pattern`, which unlink then uses.
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(pattern.c_str());
    }
    if (fd < 0) {
        status = Status::fromErrno("create a temporary file in", folder);
        return std::nullopt;
    }
    status = Status::success();
    return UnnamedTemporaryFile(fd, folder);
}

UnnamedTemporaryFile::UnnamedTemporaryFile(UnnamedTemporaryFile&& other) noexcept
    : fd_(other.fd_), folder_(std::move(other.folder_))
{
    // Leaves the source without a descriptor, so only one destructor closes it.
    other.fd_ = -1;
}

UnnamedTemporaryFile::~UnnamedTemporaryFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

Status UnnamedTemporaryFile::append(std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return Status::fromErrno("write a temporary file in", folder_);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(done));
    }
    return Status::success();
}

std::shared_ptr<FileHandle> UnnamedTemporaryFile::handleForReading(std::string name)
{
    // Ownership passes on here: with fd_ at -1 the destructor closes nothing, and a later append
    // of data fails.
    const int fd = fd_;
    fd_ = -1;
    return FileHandle::fileHandleForReadingDescriptor(fd, std::move(name));
}

} // namespace platform
