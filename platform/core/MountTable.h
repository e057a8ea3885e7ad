#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One line of /proc/self/mountinfo: where a file system is mounted and what it comes from.
struct Mount {
    std::string mountPoint;  // octal escapes such as \040 decoded
    std::string source;      // the device or name the file system was mounted from
    std::string device;      // "major:minor"
};

// Reads the kernel's mount table.
class MountTable {
public:
    // The mounts in the order of the table; empty when it cannot be read.
    static std::vector<Mount> read(const std::string& path = "/proc/self/mountinfo");
    static std::vector<Mount> parse(std::string_view text);
    // mountinfo's escapes (\040 for a space, \011, \012, \134) turned back into bytes.
    static std::string decodeEscapes(std::string_view field);
    // Whether the mount counts as removable media: below /media/, /run/media/ or /Volumes/, or
    // from a block device that sysfs marks removable.
    static bool isRemovable(const Mount& mount, const std::string& sysfs = "/sys");
    // Reads the table open at `fd` to its end, which acknowledges a change the kernel flagged
    // on it, so that the next change is flagged anew.
    static void acknowledgeChange(int fd);
};

} // namespace platform
