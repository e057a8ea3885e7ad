// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace platform {

// One mount of the kernel's mount table: where a file system is mounted and what it comes from.
struct Mount {
    std::string mountPoint;  // escapes such as \040 decoded
    std::string source;      // the device or name the file system was mounted from
    std::string device;      // "major:minor"
    std::string fileSystemType;  // "vfat", "hfsplus", ...; empty when the table does not say
};

// Reads the kernel's mount table through libmount.
class MountTable {
public:
    // The mounts in the order of the table; empty when it cannot be read. Lines that are not
    // mounts are passed over.
    static std::vector<Mount> read(const std::string& path = "/proc/self/mountinfo");
    // Whether the mount counts as removable media: below /media/, /run/media/ or /Volumes/, or
    // from a block device that sysfs marks removable.
    static bool isRemovable(const Mount& mount, const std::string& sysfs = "/sys");
};

} // namespace platform
