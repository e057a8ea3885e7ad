// SPDX-License-Identifier: GPL-3.0-or-later
#include "MachineFiles.h"
#include "TempTree.h"
#include "UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <thread>

namespace platform {
namespace {

using testing_support::TempTree;

// Checks the descriptor owner UniqueFd and the copying and writing helpers of MachineFiles against
// real descriptors. Failures are provoked with things the kernel refuses by itself, such as
// reading a folder, writing to /dev/full or reading an empty pipe that must not wait, so they
// occur for root too. Each helper returns a Status whose code is the errno value and whose
// operation and message tell what failed. Asking for a descriptor's flags shows whether its number
// is open, which is reliable only while no other open has reused that number.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

TEST(UniqueFd, ClosesWhatItOwnsAndNothingItHandedOn)
{
    int released = -1;
    int first = -1;
    int second = -1;
    {
        UniqueFd handedOn(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        // From here on the test owns this descriptor and has to close it itself, as it does after
        // the block.
        released = handedOn.release();
        EXPECT_FALSE(handedOn.valid());

        UniqueFd owner(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        first = owner.get();
        // The new file is opened before the old one is closed, so the two numbers differ and the
        // check on `first` cannot be misled by reuse.
        owner = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        second = owner.get();
        EXPECT_FALSE(isOpen(first)) << "taking another descriptor closes the one held";

        UniqueFd moved(std::move(owner));
        EXPECT_FALSE(owner.valid());
        EXPECT_EQ(moved.get(), second);
        EXPECT_TRUE(isOpen(second));
    }
    EXPECT_FALSE(isOpen(second)) << "closed when its owner goes";
    EXPECT_TRUE(isOpen(released));
    ::close(released);

    UniqueFd closing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int fd = closing.get();
    EXPECT_TRUE(closing.close());
    EXPECT_FALSE(isOpen(fd));
    EXPECT_FALSE(closing.valid());
    EXPECT_TRUE(closing.close()) << "nothing left to close is no failure";
}

TEST(MachineFiles, WriteAllDeliversEveryByteThroughShortWritesAndNamesAFailure)
{
    // More than a pipe holds: the writes come back short while the reader drains it.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const UniqueFd reading(ends[0]);
    UniqueFd writing(ends[1]);
    // 1 << 20 is 1048576 bytes, while a Linux pipe holds 65536 by default. The values repeat only
    // every 256 bytes, so a lost or doubled piece is likely to show.
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    std::string arrived;
    // Has to run beside the write: with nobody draining the pipe, writeAll would block as soon as
    // it was full.
    std::thread reader([&] {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(reading.get(), buffer, sizeof buffer)) > 0)
            arrived.append(buffer, static_cast<std::size_t>(got));
    });
    const Status status = MachineFiles::writeAll(writing.get(), bytes, "write", "the pipe");
    // The reader's loop ends only when the last writing end is closed, so this must come before
    // the join, which would otherwise wait forever. After the join `arrived` can be read without a
    // lock.
    writing.reset();
    reader.join();
    EXPECT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(arrived, bytes);

    const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    if (!full.valid())
        GTEST_SKIP() << "no /dev/full";
    const Status failed = MachineFiles::writeAll(full.get(), "bytes", "write a temporary file in", "/tmp");
    EXPECT_EQ(failed.code(), ENOSPC);
    // rfind with position 0 tests for a prefix: operation, place and colon are fixed, while the
    // system's own wording after them is left open.
    EXPECT_EQ(failed.message().rfind("write a temporary file in /tmp: ", 0), 0U) << failed.message();
}

TEST(MachineFiles, CopyIntoNewFileNeverReplacesNorFollowsAndLeavesNothingWhenItFails)
{
    // EEXIST for all three occupied names shows that nothing is replaced. The link leads to a
    // missing target, so a copy that followed it would create "elsewhere".
    const struct {
        const char* name;
        std::string_view existing;  // "file", "link" (to a missing target), "folder" or nothing
        bool readableSource;
        int code;
    } cases[] = {
        {"a new name", "", true, 0},
        {"a file of that name", "file", true, EEXIST},
        {"a link of that name", "link", true, EEXIST},
        {"a folder of that name", "folder", true, EEXIST},
        {"a source that cannot be read", "", false, EISDIR},
    };
    for (const auto& c : cases) {
        TempTree tree;
        tree.write("source", "the song's bytes");
        tree.makeFolder("out");
        if (c.existing == "file")
            tree.write("out/copy", "kept");
        if (c.existing == "link")
            tree.link("out/copy", tree / "elsewhere");
        if (c.existing == "folder")
            tree.makeFolder("out/copy");
        const UniqueFd folder(::open((tree / "out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // A folder opens for reading but fails with EISDIR at the first read, so the failure comes
        // from the copying and not from the open.
        const UniqueFd in(::open((tree / (c.readableSource ? "source" : "out")).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(folder.valid() && in.valid()) << c.name;

        const Status status = MachineFiles::copyIntoNewFile(in.get(), tree / "source", folder.get(), "copy", 0600,
                                                            tree / "out/copy");
        EXPECT_EQ(status.code(), c.code) << c.name << ": " << status.message();
        EXPECT_FALSE(tree.exists("elsewhere")) << c.name;
        if (c.existing == "file") {
            EXPECT_EQ(tree.read("out/copy"), "kept") << c.name;
        }
        if (c.code == 0) {
            EXPECT_EQ(tree.read("out/copy"), "the song's bytes") << c.name;
            struct stat info {};
            ASSERT_EQ(::stat((tree / "out/copy").c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600U) << c.name;
        }
        // Limited to the case where the name was free: whatever stood there before must stay, and
        // only a file the copy itself made may go.
        if (c.existing.empty() && c.code != 0) {
            EXPECT_EQ(tree.list("out"), std::vector<std::string>{}) << c.name << ": a failed copy is removed";
        }
    }
}

TEST(MachineFiles, AFailedCopySaysWhetherReadingTheSourceFailed)
{
    TempTree tree;
    tree.write("source", "the song's bytes");
    // A pipe that nothing was written to yet: a read that must not wait fails with EAGAIN.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const UniqueFd emptyPipe(ends[0]);
    // Kept open though never written to: without a writer the empty pipe would report its end, and
    // the copy would succeed with no bytes instead of failing with EAGAIN.
    const UniqueFd pipeWriter(ends[1]);
    const UniqueFd source(::open((tree / "source").c_str(), O_RDONLY | O_CLOEXEC));
    const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    // A second open of the same file has its own offset and can serve as a copy that refuses
    // writes, giving EBADF.
    const UniqueFd readOnly(::open((tree / "source").c_str(), O_RDONLY | O_CLOEXEC));
    const UniqueFd out(::open((tree / "out").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(emptyPipe.valid() && source.valid() && readOnly.valid() && out.valid());
    if (!full.valid())
        GTEST_SKIP() << "no /dev/full";
    const struct {
        const char* what;
        int in;
        int out;
        int code;
        bool reading;
    } cases[] = {
        {"a source that cannot be read now", emptyPipe.get(), out.get(), EAGAIN, true},
        {"a full disk", source.get(), full.get(), ENOSPC, false},
        {"a copy open only for reading", source.get(), readOnly.get(), EBADF, false},
    };
    for (const auto& c : cases) {
        struct stat info {};
        ASSERT_EQ(::fstat(c.in, &info), 0);
        // A copy moves the source's offset. Started at the end it would find nothing to write and
        // so could not fail at writing, hence the rewind before each of the two calls.
        ASSERT_EQ(::lseek(source.get(), 0, SEEK_SET), 0);
        const Status contents = MachineFiles::copyContents(c.in, c.out, "the source");
        ASSERT_EQ(::lseek(source.get(), 0, SEEK_SET), 0);
        const Status withTimes = MachineFiles::copyWithTimes(c.in, info, c.out, "the source");
        for (const Status& status : {contents, withTimes}) {
            EXPECT_EQ(status.code(), c.code) << c.what << ": " << status.message();
            // The operation is what lets a caller tell a source that cannot be read from a
            // destination that cannot be written; the message names the source in both cases.
            EXPECT_EQ(status.operation() == MachineFiles::readOperation, c.reading) << c.what << ": " << status.message();
            EXPECT_NE(status.message().find("the source"), std::string::npos) << c.what << ": " << status.message();
        }
    }
}

} // namespace
} // namespace platform
