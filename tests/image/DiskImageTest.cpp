// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskImage.h"
#include "MemoryImage.h"
#include "Partition.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <string>

namespace image {
namespace {

using testing_support::TempTree;

// Checks how a disk image, and a partition cut from one, answer reads at the edges of what they
// hold. The disk tests write a small file into a temporary folder and open it by path, while the
// partition tests wrap ten bytes in memory and read through the partition's own offsets. Both
// expect a read that does not fit to fail with ERANGE. The digits serve as content because each
// byte's value is its offset.
std::string text(std::span<const std::byte> bytes) { return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()); }

TEST(DiskImageTest, AnImageIsOpenedReadOnlyAndReadAtAnyOffset)
{
    TempTree tree;
    tree.write("disk.img", "0123456789");
    platform::Status status;
    const auto disk = DiskImage::open(tree / "disk.img", status);
    ASSERT_TRUE(disk) << status.message();
    EXPECT_EQ(disk->size(), 10u);
    EXPECT_FALSE(disk->blockDevice());
    EXPECT_EQ(::fcntl(disk->descriptor(), F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_NE(::fcntl(disk->descriptor(), F_GETFD) & FD_CLOEXEC, 0);
    std::byte into[4];
    ASSERT_TRUE(disk->readAt(6, into, status)) << status.message();
    EXPECT_EQ(text(into), "6789");
}

TEST(DiskImageTest, AReadPastTheEndFailsWithRangeAndReadsNothing)
{
    TempTree tree;
    tree.write("disk.img", "0123456789");
    platform::Status status;
    const auto disk = DiskImage::open(tree / "disk.img", status);
    ASSERT_TRUE(disk);
    std::byte into[4];
    // Four bytes from 7 would end at 11, one past the end. The last start is there for overflow:
    // adding 4 to it wraps round to 2, which a plain comparison of the sum would accept.
    for (std::uint64_t at : {7ull, 10ull, 11ull, ~0ull - 1}) {
        platform::Status why;
        EXPECT_FALSE(disk->readAt(at, into, why)) << at;
        EXPECT_EQ(why.code(), ERANGE) << at;
    }
    EXPECT_TRUE(disk->readAt(10, std::span(into, 0), status));
}

TEST(DiskImageTest, WhatIsNeitherAFileNorADeviceIsRefused)
{
    TempTree tree;
    tree.makeFolder("folder");
    platform::Status status;
    EXPECT_FALSE(DiskImage::open(tree / "folder", status));
    EXPECT_EQ(status.code(), EINVAL);
    EXPECT_FALSE(DiskImage::open(tree / "missing", status));
    EXPECT_EQ(status.code(), ENOENT);
}

TEST(DiskImageTest, ADeviceIsMeasuredByTheKernel)
{
    platform::Status status;
    const auto device = DiskImage::open("/dev/loop0", status);
    if (!device)
        GTEST_SKIP() << "no block device to look at: " << status.message();
    EXPECT_TRUE(device->blockDevice());
    EXPECT_EQ(::fcntl(device->descriptor(), F_GETFL) & O_ACCMODE, O_RDONLY);
}

TEST(PartitionTest, APartitionReadsItsOwnStretchAndRefusesPastItsEnd)
{
    const std::string bytes = "0123456789";
    auto disk = std::make_shared<MemoryImage>(std::as_bytes(std::span(bytes)));
    // The partition holds "23456". A read of three bytes at 3 fails although the disk still has
    // bytes there.
    const Partition part(disk, 2, 5);
    EXPECT_EQ(part.size(), 5u);
    EXPECT_EQ(part.offsetInImage(), 2u);
    std::byte into[3];
    platform::Status status;
    ASSERT_TRUE(part.readAt(2, into, status));
    EXPECT_EQ(text(into), "456");
    EXPECT_FALSE(part.readAt(3, into, status));
    EXPECT_EQ(status.code(), ERANGE);
}

TEST(PartitionTest, APartitionThatReachesPastTheDiskEndsWithIt)
{
    const std::string bytes = "0123456789";
    auto disk = std::make_shared<MemoryImage>(std::as_bytes(std::span(bytes)));
    EXPECT_EQ(Partition(disk, 8, 100).size(), 2u);
    EXPECT_EQ(Partition(disk, 20, 100).size(), 0u);
    // Offsets add up through the layers: 2 for the outer partition and 3 for the inner one give 5.
    const auto nested = std::make_shared<Partition>(disk, 2, 8);
    EXPECT_EQ(Partition(nested, 3, 2).offsetInImage(), 5u);
}

} // namespace
} // namespace image
