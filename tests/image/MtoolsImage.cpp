// SPDX-License-Identifier: GPL-3.0-or-later
#include "MtoolsImage.h"

#include "ChildProcess.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace testing_support {
namespace {

// With one sector to a cluster this gives 81920 sectors. FAT32 needs at least 65525 clusters, so a
// much smaller volume would no longer be a proper one.
constexpr std::uint64_t volumeBytes = 40ull * 1024 * 1024;
// The firmware partition takes 4096 sectors, a size written out in the sfdisk script: 2048 + 4096
// = 6144. The three numbers have to change together.
constexpr std::uint64_t firmwareSector = 2048, volumeSector = 6144;

} // namespace

std::optional<std::string> MtoolsImage::missingTools(bool partitioned)
{
    for (const char* tool : {"mkfs.vfat", "mmd", "mcopy", "mtype", "mdir", "sfdisk"}) {
        if (std::string_view(tool) == "sfdisk" && !partitioned)
            continue;
        if (ChildProcess::programPath(tool).empty())
            return std::string(tool) + " is not installed (dosfstools, mtools, fdisk)";
    }
    return std::nullopt;
}

// Failures are recorded as test failures but do not end the call, so whatever the tool wrote to
// the log is still returned. The arguments go to the tool as a list, without a shell, so names
// with spaces need no quoting.
std::string MtoolsImage::run(const std::vector<std::string>& argv) const
{
    const std::string log = path_ + ".log";
    ::unlink(log.c_str());
    std::vector<std::string> command = argv;
    command[0] = ChildProcess::programPath(argv[0]);
    // FAT stores local time without a zone. With TZ=UTC the times that mcopy writes are the ones
    // the tests expect, whatever the machine's zone.
    ChildProcess tool(command, log, -1, {"TZ=UTC", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "MTOOLS_NO_VFAT=0"});
    EXPECT_TRUE(tool.started()) << argv[0];
    EXPECT_TRUE(tool.waitForEnd(std::chrono::seconds(60))) << argv[0];
    std::string output = readFile(log);
    ::unlink(log.c_str());
    return output;
}

MtoolsImage::MtoolsImage(std::string path, std::string label, bool partitioned) : path_(std::move(path))
{
    const std::uint64_t total = partitioned ? volumeSector * 512 + volumeBytes : volumeBytes;
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    // Sets the size without writing data, so all that the tools leave untouched reads as zeros.
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(total)), 0);
    ::close(fd);
    std::vector<std::string> format{"mkfs.vfat", "-F", "32", "-S", "512", "-s", "1", "-n", label};
    if (partitioned) {
        const std::string script = path_ + ".map";
        writeFile(script, "label: dos\nstart=" + std::to_string(firmwareSector) + ", size=4096, type=0\nstart=" +
                              std::to_string(volumeSector) + ", type=c\n");
        // The shell is there for the redirection, as sfdisk reads its script from standard input.
        EXPECT_EQ(ChildProcess::run({"/bin/sh", "-c", "sfdisk -q '" + path_ + "' < '" + script + "'"}), 0);
        ::unlink(script.c_str());
        offset_ = volumeSector * 512;
        // The offset is in sectors but the size in blocks of 1024 bytes: 40 MB are 40960 of them.
        format.insert(format.end(), {"--offset", std::to_string(volumeSector), path_, std::to_string(volumeBytes / 1024)});
    } else {
        format.push_back(path_);
    }
    run(format);
}

void MtoolsImage::makeFolder(const std::string& folder) const
{
    std::string done;
    // Each pass makes one level: "a/b" gives "a", then "a/b". "-D s" skips a folder that is
    // already there, so calls may overlap.
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t slash = folder.find('/', at);
        done = folder.substr(0, slash);
        run({"mmd", "-D", "s", "-i", drive(), "::" + done});
        at = slash == std::string::npos ? slash : slash + 1;
    }
}

void MtoolsImage::write(const std::string& file, std::string_view content, std::time_t modified) const
{
    const std::string source = path_ + ".file";
    writeFile(source, content);
    // Set on the source before the copy, since "mcopy -m" carries its modification time over.
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    ::utimensat(AT_FDCWD, source.c_str(), times, 0);
    run({"mcopy", "-m", "-o", "-i", drive(), source, "::" + file});
    ::unlink(source.c_str());
}

std::string MtoolsImage::content(const std::string& file) const { return run({"mtype", "-i", drive(), "::" + file}); }

std::string MtoolsImage::listing(const std::string& folder) const
{
    return run({"mdir", "-/", "-b", "-i", drive(), "::" + folder});
}

} // namespace testing_support
