// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskImage.h"

#include "MachineFiles.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace image {

// Opens a regular file or a block device, settles its size once, and then serves reads at any
// offset inside it. The object is built only after the descriptor is open and the size is known,
// so an image that open hands out has both. readAt tests the range against that size before it
// touches the descriptor and treats a short count as a failure, so true means the whole span was
// filled.
std::unique_ptr<DiskImage> DiskImage::open(const std::string& path, platform::Status& status)
{
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        status = platform::Status::fromErrno("open", path);
        return nullptr;
    }
    struct stat info {};
    // Asked of the descriptor and not of the path, so that type and size belong to what was
    // opened.
    if (::fstat(fd.get(), &info) != 0) {
        status = platform::Status::fromErrno("look at", path);
        return nullptr;
    }
    std::uint64_t size = 0;
    if (S_ISREG(info.st_mode)) {
        size = static_cast<std::uint64_t>(info.st_size);
    } else if (S_ISBLK(info.st_mode)) {
        if (::ioctl(fd.get(), BLKGETSIZE64, &size) != 0) {
            status = platform::Status::fromErrno("measure", path);
            return nullptr;
        }
    } else {
        status = platform::Status::failure("open", path, EINVAL);
        return nullptr;
    }
    return std::unique_ptr<DiskImage>(new DiskImage(std::move(fd), size, S_ISBLK(info.st_mode), path));
}

bool DiskImage::readAt(std::uint64_t offset, std::span<std::byte> into, platform::Status& status) const
{
    if (!holds(offset, into.size())) {
        status = platform::Status::failure("read", path_, ERANGE);
        return false;
    }
    const std::optional<std::size_t> got = platform::MachineFiles::readAt(fd_.get(), into, offset, path_, status);
    if (!got)
        return false;
    if (*got < into.size()) {  // the image ended before its size: cut short while open
        status = platform::Status::failure("read", path_, EIO);
        return false;
    }
    return true;
}

} // namespace image
