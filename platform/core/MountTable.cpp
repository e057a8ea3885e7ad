/*
 * Turns the text of a mountinfo table into Mount records and decides which of them are removable
 * media. read loads the table and passes it to parse, which splits lines into fields and undoes
 * their octal escapes; isRemovable then judges a single record by its mount point or by the flags
 * in sysfs.
 */
#include "MountTable.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace platform {
namespace {

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t end = line.find(' ', start);
        const std::size_t stop = end == std::string_view::npos ? line.size() : end;
        if (stop > start)
            parts.push_back(line.substr(start, stop - start));
        start = stop + 1;
    }
    return parts;
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

std::string readFirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

std::string MountTable::decodeEscapes(std::string_view field)
{
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Blanks inside a field arrive as a backslash and three octal digits: "\040" gives 0*64 +
        // 4*8 + 0 = 32, a space. A backslash without three octal digits after it is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2])
            && isOctal(field[i + 3])) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

std::vector<Mount> MountTable::parse(std::string_view text)
{
    std::vector<Mount> mounts;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::vector<std::string_view> parts = fields(line);
        // id parent major:minor root mount-point options [optional...] - type source options
        std::size_t dash = 6;
        // The number of optional fields varies and may be zero, so the separator is searched for
        // from index 6. In "36 35 8:1 / /mnt rw - ext4 /dev/sda1 rw" it is at 6, which puts the
        // source at 8.
        while (dash < parts.size() && parts[dash] != "-")
            ++dash;
        if (parts.size() < 5 || dash + 2 >= parts.size())
            continue;
        mounts.push_back({decodeEscapes(parts[4]), decodeEscapes(parts[dash + 2]), std::string(parts[2])});
    }
    return mounts;
}

std::vector<Mount> MountTable::read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

bool MountTable::isRemovable(const Mount& mount, const std::string& sysfs)
{
    // The size check demands a name below the folder: "/media/usb" matches, "/media/" alone does
    // not.
    for (std::string_view top : {"/media/", "/run/media/", "/Volumes/"})
        if (mount.mountPoint.starts_with(top) && mount.mountPoint.size() > top.size())
            return true;
    if (!mount.source.starts_with("/dev/"))
        return false;
    // A partition has no flag of its own: its disk, the folder above it in sysfs, has it.
    const std::string device = sysfs + "/dev/block/" + mount.device;
    // The entry in dev/block is a symbolic link, and ".." applies to its target, so for a
    // partition it leads to the disk. The first flag that can be read decides.
    for (const std::string& flag : {device + "/removable", device + "/../removable"}) {
        const std::string value = readFirstLine(flag);
        if (!value.empty())
            return value == "1";
    }
    return false;
}

void MountTable::acknowledgeChange(int fd)
{
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    // The content is discarded; only reading from the start to the end matters. The position is
    // left at the end.
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace platform
