// SPDX-License-Identifier: GPL-3.0-or-later
#include "MountTable.h"

#include "PathString.h"

#include <libmount/libmount.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <memory>
#include <string_view>

namespace platform {
namespace {

// Turns a mount table file into plain Mount records and decides which of them count as removable
// media. libmount does the parsing, and its table and iterator are freed by the smart pointers
// that hold them. The decision looks at the mount point first and reads sysfs only when that
// settles nothing.
std::string readFirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

using Table = std::unique_ptr<libmnt_table, void (*)(libmnt_table*)>;

std::vector<Mount> mountsOf(const Table& table)
{
    std::vector<Mount> mounts;
    if (!table)
        return mounts;
    std::unique_ptr<libmnt_iter, void (*)(libmnt_iter*)> iterator(mnt_new_iter(MNT_ITER_FORWARD), mnt_free_iter);
    libmnt_fs* fs = nullptr;
    while (iterator && mnt_table_next_fs(table.get(), iterator.get(), &fs) == 0) {
        const char* target = mnt_fs_get_target(fs);
        const char* source = mnt_fs_get_source(fs);
        const char* type = mnt_fs_get_fstype(fs);
        const dev_t device = mnt_fs_get_devno(fs);
        // libmount may give null for a field, which becomes an empty string. Device major 8, minor
        // 17 becomes "8:17", the form sysfs uses for its names under dev/block.
        mounts.push_back({target != nullptr ? target : "", source != nullptr ? source : "",
                          std::to_string(major(device)) + ":" + std::to_string(minor(device)),
                          type != nullptr ? type : ""});
    }
    return mounts;
}

} // namespace

std::vector<Mount> MountTable::read(const std::string& path)
{
    return mountsOf(Table(mnt_new_table_from_file(path.c_str()), mnt_unref_table));
}

bool MountTable::isRemovable(const Mount& mount, const std::string& sysfs)
{
    for (std::string_view top : {"/media", "/run/media", "/Volumes"}) {
        // The folder itself is no medium.
        const auto below = pathWithinFolder(mount.mountPoint, top);
        // For "/media/STICK" the rest is "/STICK" and counts; a rest of "" or "/" is the top
        // folder itself.
        if (below && below->size() > 1)
            return true;
    }
    if (!mount.source.starts_with("/dev/"))
        return false;
    // A partition has no flag of its own: its disk, the folder above it in sysfs, has it.
    const std::string device = sysfs + "/dev/block/" + mount.device;
    for (const std::string& flag : {device + "/removable", device + "/../removable"}) {
        const std::string value = readFirstLine(flag);
        // The first file with a non-empty first line decides, so "0" ends the search too; a file
        // that cannot be read gives "" and the next is tried.
        if (!value.empty())
            return value == "1";
    }
    return false;
}

} // namespace platform
