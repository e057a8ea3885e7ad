// SPDX-License-Identifier: GPL-3.0-or-later
#include "UnnamedTemporaryFile.h"

#include "FileHandle.h"
#include "MachineFiles.h"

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
    UniqueFd fd = MachineFiles::createUnnamedFile(AT_FDCWD, folder.c_str(), O_RDWR, 0600);
    // Only a lack of support leads to the named form; another error, such as a missing folder,
    // goes straight to the failure below with its errno intact.
    if (!fd.valid() && MachineFiles::unnamedFilesUnsupported(errno)) {
        // A file system without unnamed files: make a named one and take its name away at once.
        std::string pattern = folder + "/.scratch-XXXXXX";
        // mkostemp writes the name it chose into `pattern`, which is the name unlink then removes.
        // The open descriptor keeps the file alive without it.
        fd.reset(::mkostemp(pattern.data(), O_CLOEXEC));
        if (fd.valid())
            ::unlink(pattern.c_str());
    }
    if (!fd.valid()) {
        status = Status::fromErrno("create a temporary file in", folder);
        return std::nullopt;
    }
    status = Status::success();
    return UnnamedTemporaryFile(std::move(fd), folder);
}

Status UnnamedTemporaryFile::append(std::span<const std::byte> bytes)
{
    return MachineFiles::writeAll(fd_.get(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                                  "write a temporary file in", folder_);
}

// release() leaves fd_ at -1, so the destructor closes nothing and the handle is the descriptor's
// only owner.
std::shared_ptr<FileHandle> UnnamedTemporaryFile::handleForReading(std::string name)
{
    return FileHandle::fileHandleForReadingDescriptor(fd_.release(), std::move(name));
}

std::shared_ptr<FileHandle> UnnamedTemporaryFile::handleForReadingBeside(std::string name, Status& status)
{
    // The duplicate can be closed independently of fd_, but both share one open file description
    // and so one file offset.
    const int fd = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        status = Status::fromErrno("open a temporary file in", folder_);
        return nullptr;
    }
    status = Status::success();
    return FileHandle::fileHandleForReadingDescriptor(fd, std::move(name));
}

} // namespace platform
