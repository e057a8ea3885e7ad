// SPDX-License-Identifier: GPL-3.0-or-later
// The copy of a song whose reads fail in places, as a dying disk's do: every byte that reads is
// kept, the rest is zeros, and the copy is named as damaged by every rule of the folder.
#include "CopyNote.h"
#include "Ddrescue.h"
#include "FaultyPlayer.h"
#include "FlatFolder.h"
#include "MemoryPlayer.h"
#include "PlayerLayout.h"
#include "RecoveryWorker.h"
#include "RescueCopy.h"
#include "Sandbox.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace recovery {
namespace {

using player::PlayerLayout;
using testing_support::MemoryPlayer;
using testing_support::Sandbox;
using Range = RescueCopy::Range;
using Names = std::vector<std::string>;

class Quiet final : public ProgressListener {
public:
    void setMaxValue(double) override {}
    void incrementBy(double) override {}
};

// Bytes that no two offsets of a song share by chance, none of them zero.
std::string songBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 11;
    for (char& byte : bytes) {
        state = state * 1664525U + 1013904223U;
        byte = static_cast<char>((state >> 24) | 1U);
    }
    return bytes;
}

// `bytes` with the sectors that `failing` touches made zeros, as a copy that keeps every sector
// that reads holds them; and those sectors as ranges, cut at the end of the bytes.
std::pair<std::string, std::vector<Range>> sectorsLost(std::string bytes, const std::vector<Range>& failing)
{
    std::vector<Range> lost;
    for (const Range& range : failing) {
        const std::uint64_t first = range.offset / RescueCopy::sector * RescueCopy::sector;
        const std::uint64_t end = std::min<std::uint64_t>(
            (range.offset + range.length + RescueCopy::sector - 1) / RescueCopy::sector * RescueCopy::sector, bytes.size());
        std::memset(bytes.data() + first, 0, end - first);
        if (!lost.empty() && lost.back().offset + lost.back().length >= first)
            lost.back().length = end - lost.back().offset;
        else
            lost.push_back({first, end - first});
    }
    return {std::move(bytes), lost};
}

std::uint64_t bytesOf(const std::vector<Range>& ranges)
{
    std::uint64_t bytes = 0;
    for (const Range& range : ranges)
        bytes += range.length;
    return bytes;
}

class RescueReadingTest : public ::testing::Test {
protected:
    static std::string output() { return "home/Desktop/Songlift"; }
    static std::string onPlayer(const std::string& path) { return PlayerLayout::pathOfMusic(path); }

    // Whether the output folder keeps the damaged copy's note, as a file system with extended
    // attributes does.
    bool keepsNotes() const
    {
        const platform::UniqueFd folder(::open((sandbox.tree() / output()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return folder.valid() && CopyNote::readOf(folder.get(), "KEMU (damaged).mp3").has_value();
    }

    Sandbox sandbox;
    MemoryPlayer memory{"Pod"};
};

struct DamageCase {
    const char* name;
    std::size_t size;
    std::vector<Range> failing;  // the ranges whose reads fail
};

class RescueReadingCases : public RescueReadingTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(RescueReadingCases, EverySectorThatReadsIsKeptAndTheCopyIsNamedDamaged)
{
    const DamageCase& c = GetParam();
    const std::string song = songBytes(c.size);
    memory.addFile(onPlayer("F00/KEMU.mp3"), song);
    memory.addFile(onPlayer("F00/WHOL.mp3"), "a whole song");
    for (const Range& range : c.failing)
        memory.failReadsOf(onPlayer("F00/KEMU.mp3"), range.offset, range.length);
    Quiet quiet;
    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), memory, quiet);
    const auto [kept, lost] = sectorsLost(song, c.failing);
    EXPECT_EQ(summary.copied, 2U);
    EXPECT_TRUE(summary.failed.empty());
    EXPECT_EQ(summary.damaged, (std::vector<DamagedCopy>{{"F00/KEMU.mp3", "KEMU (damaged).mp3", bytesOf(lost), c.size}}));
    EXPECT_EQ(sandbox.tree().list(output()), (Names{"KEMU (damaged).mp3", "WHOL.mp3"}));
    const std::string copy = sandbox.tree().read(output() + "/KEMU (damaged).mp3");
    ASSERT_EQ(copy.size(), kept.size());
    EXPECT_TRUE(copy == kept) << "the copy differs from the song with its unreadable sectors as zeros";
    EXPECT_EQ(sandbox.tree().read(output() + "/WHOL.mp3"), "a whole song");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RescueReadingCases,
    ::testing::Values(DamageCase{"one_byte_in_the_middle", 300000, {{150001, 1}}},
                      DamageCase{"across_two_sectors", 300000, {{70000, 1000}}},
                      DamageCase{"at_the_start", 200000, {{0, 700}}},
                      DamageCase{"the_last_part_sector", 200000 + 100, {{200050, 10}}},
                      DamageCase{"two_ranges_far_apart", 1 << 20, {{5000, 4096}, {900000, 512}}},
                      DamageCase{"a_long_range_the_skips_pass", 3 << 20, {{100000, 600000}}},
                      DamageCase{"ranges_one_skip_apart", 1 << 20, {{65536, 512}, {131072 + 10, 512}, {262144, 1}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(RescueReadingTest, ASongOfWhichNothingReadsFailsAsBefore)
{
    memory.addFile(onPlayer("F00/DEAD.mp3"), songBytes(100000));
    memory.failReadsOf(onPlayer("F00/DEAD.mp3"), 0, 100000);
    Quiet quiet;
    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), memory, quiet);
    EXPECT_EQ(summary.failed, (std::vector<FailedCopy>{{"F00/DEAD.mp3", CopyFailure::UnreadableOnPlayer}}));
    EXPECT_TRUE(summary.damaged.empty());
    EXPECT_TRUE(sandbox.tree().list(output()).empty());
}

TEST_F(RescueReadingTest, ADamagedCopyTakesAVariantAndReplacesNothing)
{
    const std::string song = songBytes(100000);
    memory.addFile(onPlayer("F00/KEMU.mp3"), song);
    memory.addFile(onPlayer("F01/KEMU.mp3"), song);  // the same damage twice: two copies
    memory.failReadsOf(onPlayer("F00/KEMU.mp3"), 4096, 1);
    memory.failReadsOf(onPlayer("F01/KEMU.mp3"), 4096, 1);
    sandbox.tree().write(output() + "/KEMU (damaged).mp3", "another file of that name");
    sandbox.tree().write(output() + "/KEMU.mp3", "a whole song of the plain name");
    Quiet quiet;
    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), memory, quiet);
    EXPECT_EQ(summary.copied, 2U);
    ASSERT_EQ(summary.damaged.size(), 2U);
    EXPECT_EQ(summary.damaged[0].name, "KEMU (damaged) 2.mp3");
    EXPECT_EQ(summary.damaged[1].name, "KEMU (damaged) 3.mp3");
    EXPECT_EQ(sandbox.tree().list(output()),
              (Names{"KEMU (damaged) 2.mp3", "KEMU (damaged) 3.mp3", "KEMU (damaged).mp3", "KEMU.mp3"}));
    EXPECT_EQ(sandbox.tree().read(output() + "/KEMU (damaged).mp3"), "another file of that name");
    EXPECT_EQ(sandbox.tree().read(output() + "/KEMU.mp3"), "a whole song of the plain name");
}

TEST_F(RescueReadingTest, ADamagedCopyKeepsThePlayersDates)
{
    const timespec modified{1199145600, 5};
    const timespec accessed{1199149200, 7};
    memory.addFile(onPlayer("F00/KEMU.mp3"), songBytes(70000), modified, accessed);
    memory.failReadsOf(onPlayer("F00/KEMU.mp3"), 66000, 1);
    Quiet quiet;
    RecoveryWorker::run(sandbox.host(), memory, quiet);
    struct stat info {};
    ASSERT_EQ(::stat((sandbox.tree() / (output() + "/KEMU (damaged).mp3")).c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, modified.tv_sec);
    EXPECT_EQ(info.st_mtim.tv_nsec, modified.tv_nsec);
    EXPECT_EQ(info.st_atim.tv_sec, accessed.tv_sec);
    EXPECT_EQ(info.st_atim.tv_nsec, accessed.tv_nsec);
}

// A re-run reads a damaged copy's unreadable ranges alone: when they all read, the song arrives
// whole under its plain name and its damaged copy goes; when some do not, the damaged copy stays,
// with what still cannot be read.
TEST_F(RescueReadingTest, AReRunMakesADamagedCopyWholeWhenItsRangesReadAndRemovesIt)
{
    const std::string song = songBytes(300000);
    memory.addFile(onPlayer("F00/KEMU.mp3"), song);
    memory.failReadsOf(onPlayer("F00/KEMU.mp3"), 100000, 5000);
    memory.failReadsOf(onPlayer("F00/KEMU.mp3"), 200000, 1);
    Quiet quiet;
    ASSERT_EQ(RecoveryWorker::run(sandbox.host(), memory, quiet).damaged.size(), 1U);
    if (!keepsNotes())
        GTEST_SKIP() << "the file system of the temporary folder keeps no extended attributes";

    // The player reads one of the ranges now, not yet the other.
    MemoryPlayer better("Pod");
    better.addFile(onPlayer("F00/KEMU.mp3"), song);
    better.failReadsOf(onPlayer("F00/KEMU.mp3"), 200000, 1);
    const RecoverySummary second = RecoveryWorker::run(sandbox.host(), better, quiet);
    EXPECT_EQ(second.alreadyThere, 1U);
    EXPECT_EQ(second.damaged,
              (std::vector<DamagedCopy>{{"F00/KEMU.mp3", "KEMU (damaged).mp3", RescueCopy::sector, song.size()}}));
    EXPECT_EQ(sandbox.tree().list(output()), (Names{"KEMU (damaged).mp3"}));
    // The damaged copy keeps what reads now, and its note names only what is still missing.
    const std::string improved = sandbox.tree().read(output() + "/KEMU (damaged).mp3");
    EXPECT_TRUE(improved.substr(100000, 5000) == song.substr(100000, 5000));
    const platform::UniqueFd folder(::open((sandbox.tree() / output()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::optional<CopyNote> note = CopyNote::readOf(folder.get(), "KEMU (damaged).mp3");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->unreadable(), (std::vector<Range>{{200000 / RescueCopy::sector * RescueCopy::sector, RescueCopy::sector}}));

    // Every range reads at last: the song is whole under its own name, the damaged copy gone.
    MemoryPlayer healed("Pod");
    healed.addFile(onPlayer("F00/KEMU.mp3"), song);
    healed.failReadsOf(onPlayer("F00/KEMU.mp3"), 0, 99000);  // read before, not read again
    healed.failReadsOf(onPlayer("F00/KEMU.mp3"), 100000, 5000);  // kept by the second run
    const RecoverySummary third = RecoveryWorker::run(sandbox.host(), healed, quiet);
    EXPECT_EQ(third.copied, 1U);
    EXPECT_TRUE(third.damaged.empty());
    EXPECT_TRUE(third.failed.empty());
    EXPECT_EQ(sandbox.tree().list(output()), (Names{"KEMU.mp3"}));
    EXPECT_TRUE(sandbox.tree().read(output() + "/KEMU.mp3") == song);

    // And a fourth run finds it there by its note.
    const RecoverySummary fourth = RecoveryWorker::run(sandbox.host(), healed, quiet);
    EXPECT_EQ(fourth.alreadyThere, 1U);
    EXPECT_EQ(sandbox.tree().list(output()), (Names{"KEMU.mp3"}));
}

// A damaged copy goes only once the whole one is in place, beside a plain name taken by another
// file, which stays.
TEST_F(RescueReadingTest, AMadeWholeCopyTakesAVariantOfATakenNameAndReplacesNothing)
{
    const std::string song = songBytes(100000);
    memory.addFile(onPlayer("F00/KEMU.mp3"), song);
    memory.failReadsOf(onPlayer("F00/KEMU.mp3"), 70000, 1);
    Quiet quiet;
    RecoveryWorker::run(sandbox.host(), memory, quiet);
    if (!keepsNotes())
        GTEST_SKIP() << "the file system of the temporary folder keeps no extended attributes";
    sandbox.tree().write(output() + "/KEMU.mp3", "another song of that name");
    MemoryPlayer healed("Pod");
    healed.addFile(onPlayer("F00/KEMU.mp3"), song);
    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), healed, quiet);
    EXPECT_EQ(summary.copied, 1U);
    EXPECT_EQ(sandbox.tree().list(output()), (Names{"KEMU 2.mp3", "KEMU.mp3"}));
    EXPECT_EQ(sandbox.tree().read(output() + "/KEMU.mp3"), "another song of that name");
    EXPECT_TRUE(sandbox.tree().read(output() + "/KEMU 2.mp3") == song);
}

// A song file whose sectors fail a given number of reads each before they read, as weak sectors do.
class WeakFile final : public player::PlayerFile {
public:
    WeakFile(std::string bytes, std::map<std::uint64_t, int> failuresOfSector)
        : bytes_(std::move(bytes)), failures_(std::move(failuresOfSector))
    {
        state_.st_mode = S_IFREG | 0644;
        state_.st_size = static_cast<off_t>(bytes_.size());
    }
    const struct stat& state() const override { return state_; }
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> into,
                                      platform::Status& status) const override
    {
        const std::uint64_t end = std::min<std::uint64_t>(offset + into.size(), bytes_.size());
        ++reads_;
        bool fails = false;
        for (auto& [sector, left] : failures_)
            if (sector * RescueCopy::sector < end && offset < (sector + 1) * RescueCopy::sector && left > 0) {
                --left;
                fails = true;
            }
        if (fails) {
            status = platform::Status::failure("read", shownPath_, EIO);
            return std::nullopt;
        }
        if (offset >= end)
            return 0;
        std::memcpy(into.data(), bytes_.data() + offset, end - offset);
        return end - offset;
    }
    int descriptor() const override { return -1; }
    platform::UniqueFd releaseDescriptor() override { return {}; }
    const std::string& shownPath() const override { return shownPath_; }
    int reads() const { return reads_; }

private:
    std::string bytes_;
    mutable std::map<std::uint64_t, int> failures_;
    mutable int reads_ = 0;
    struct stat state_ {};
    std::string shownPath_ = "/Volumes/Pod/iPod_Control/Music/F00/WEAK.mp3";
};

struct WeakCase {
    const char* name;
    int failures;  // of the weak sector, before it reads
    bool whole;
};

class WeakSectors : public ::testing::TestWithParam<WeakCase> {};

TEST_P(WeakSectors, AWeakSectorThatReadsWithinItsTriesIsNoLoss)
{
    const WeakCase& c = GetParam();
    const std::string song = songBytes(200000);
    const WeakFile file(song, {{300, c.failures}});
    const testing_support::TempTree tree;
    const platform::UniqueFd out(::open((tree / "copy").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(out.valid());
    const RescueCopy::Result result = RescueCopy::copy(file, 0, song.size(), out.get(), "copy");
    ASSERT_TRUE(result.status.ok()) << result.status.message();
    if (c.whole) {
        EXPECT_TRUE(result.unreadable.empty());
        EXPECT_TRUE(tree.read("copy") == song);
    } else {
        EXPECT_EQ(result.unreadable, (std::vector<Range>{{300 * RescueCopy::sector, RescueCopy::sector}}));
        EXPECT_TRUE(tree.read("copy") == sectorsLost(song, {{300 * RescueCopy::sector, 1}}).first);
    }
}

// The first pass, the second's piece and its part read it once each before its own tries begin.
INSTANTIATE_TEST_SUITE_P(Table, WeakSectors,
                         ::testing::Values(WeakCase{"fails_once", 1, true}, WeakCase{"fails_twice", 2, true},
                                           WeakCase{"reads_at_its_last_try", 3 + RescueCopy::triesOfASector - 1, true},
                                           WeakCase{"fails_every_try", 3 + RescueCopy::triesOfASector, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// On a player whose reads each take their time, an isolated bad sector must not cost a read of
// every sector of its piece: the piece is narrowed down in parts first.
TEST(RescueCopyOfABadSector, TakesAFewDozenReadsNotOneForEverySectorOfItsPiece)
{
    const std::string song = songBytes(200000);
    const WeakFile file(song, {{300, 1 << 20}});
    const testing_support::TempTree tree;
    const platform::UniqueFd out(::open((tree / "copy").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(out.valid());
    const RescueCopy::Result result = RescueCopy::copy(file, 0, song.size(), out.get(), "copy");
    ASSERT_TRUE(result.status.ok()) << result.status.message();
    EXPECT_EQ(result.unreadable, (std::vector<Range>{{300 * RescueCopy::sector, RescueCopy::sector}}));
    EXPECT_TRUE(tree.read("copy") == sectorsLost(song, {{300 * RescueCopy::sector, 1}}).first);
    // Four pieces in the first pass; the bad one again, its parts, and the sectors of its bad part.
    const int pieces = 4;
    const int parts = RescueCopy::firstSkip / RescueCopy::part;
    const int sectors = RescueCopy::part / RescueCopy::sector;
    EXPECT_EQ(file.reads(), pieces + 1 + parts + sectors + RescueCopy::triesOfASector - 1);
}

TEST(RescueCopyOfAGrownFile, IsCopiedAsListed)
{
    const std::string song = songBytes(100000);
    const WeakFile file(song, {});
    const testing_support::TempTree tree;
    const platform::UniqueFd out(::open((tree / "copy").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    const RescueCopy::Result result = RescueCopy::copy(file, 0, 60000, out.get(), "copy");
    ASSERT_TRUE(result.status.ok());
    EXPECT_EQ(result.size, 60000U);
    EXPECT_TRUE(tree.read("copy") == song.substr(0, 60000));
}

struct DamagedNameCase {
    const char* name;
    std::string given;
    std::size_t limit;
    std::string damaged;
};

class DamagedNames : public ::testing::TestWithParam<DamagedNameCase> {};

TEST_P(DamagedNames, MarkTheStemBeforeTheExtension)
{
    EXPECT_EQ(FlatFolder::damagedName(GetParam().given, GetParam().limit), GetParam().damaged);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedNames,
    ::testing::Values(DamagedNameCase{"own_name", "KEMU.mp3", 255, "KEMU (damaged).mp3"},
                      DamagedNameCase{"after_tags", "Artist - Title.mp3", 255, "Artist - Title (damaged).mp3"},
                      DamagedNameCase{"no_extension", "KEMU", 255, "KEMU (damaged)"},
                      DamagedNameCase{"long_stem_cut", std::string(20, 'a') + ".mp3", 20,
                                      std::string(6, 'a') + " (damaged).mp3"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace recovery

namespace recovery {
namespace {

// The real recovery of a song on the faulty player beside GNU ddrescue's rescue of the same
// file through the same file system: the bytes kept are the bytes ddrescue rescues.
class RescueOnAFaultyPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        if (const std::string why = testing_support::Ddrescue::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        sandbox.tree().write("source/" + PlayerLayout::pathOfMusic("F00/KEMU.mp3"), song);
        sandbox.tree().write("source/" + PlayerLayout::pathOfMusic("F00/WHOL.mp3"), "a whole song");
    }

    static std::string output() { return "home/Desktop/Songlift"; }
    static constexpr const char* pattern = "iPod_Control/Music/F00/KEMU.mp3";

    // What ddrescue rescues of the song on a player with `faults`, as long as the song, zeros
    // where it rescued nothing.
    std::string rescued(const testing_support::FaultyPlayer::Faults& faults)
    {
        testing_support::FaultyPlayer faulty(sandbox.tree() / "source", sandbox.tree() / "Volumes/Pod", faults);
        EXPECT_EQ(faulty.failure(), "");
        testing_support::Ddrescue::Result result = testing_support::Ddrescue::rescue(
            sandbox.tree() / ("Volumes/Pod/" + PlayerLayout::pathOfMusic("F00/KEMU.mp3")), sandbox.tree() / "rescue");
        EXPECT_EQ(result.failure, "");
        result.bytes.resize(song.size(), '\0');
        return result.bytes;
    }

    RecoverySummary recover(const testing_support::FaultyPlayer::Faults& faults)
    {
        testing_support::FaultyPlayer faulty(sandbox.tree() / "source", sandbox.tree() / "Volumes/Pod", faults);
        EXPECT_EQ(faulty.failure(), "");
        Quiet quiet;
        return RecoveryWorker::run(sandbox.host(), "Pod", quiet);
    }

    Sandbox sandbox;
    const std::string song = songBytes(1024 * 1024 + 100);  // the last sector is a part of one
};

struct FaultCase {
    const char* name;
    std::vector<Range> bad;
};

class RescueOnAFaultyPlayerCases : public RescueOnAFaultyPlayer, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RescueOnAFaultyPlayerCases, KeepsTheBytesThatDdrescueRescues)
{
    testing_support::FaultyPlayer::Faults faults;
    for (const Range& range : GetParam().bad)
        faults.badRanges.push_back({pattern, range.offset, range.length});
    const RecoverySummary summary = recover(faults);
    const std::string yardstick = rescued(faults);
    EXPECT_EQ(summary.copied, 2U);
    EXPECT_TRUE(summary.failed.empty());
    EXPECT_EQ(sandbox.tree().list(output()), (Names{"KEMU (damaged).mp3", "WHOL.mp3"}));
    const std::string copy = sandbox.tree().read(output() + "/KEMU (damaged).mp3");
    ASSERT_EQ(copy.size(), song.size());
    EXPECT_TRUE(copy == yardstick) << "the copy differs from what ddrescue rescued";
    const auto [kept, lost] = sectorsLost(song, GetParam().bad);
    EXPECT_TRUE(copy == kept);
    ASSERT_EQ(summary.damaged.size(), 1U);
    EXPECT_EQ(summary.damaged[0].unreadable, bytesOf(lost));
}

INSTANTIATE_TEST_SUITE_P(Table, RescueOnAFaultyPlayerCases,
                         ::testing::Values(FaultCase{"one_sector", {{300 * 1024 + 7, 1}}},
                                           FaultCase{"a_range_and_the_end", {{100000, 70000}, {1024 * 1024 + 50, 10}}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RescueOnAFaultyPlayer, AWeakRangeThatFailsOnceGivesAWholeSongUnderItsPlainName)
{
    testing_support::FaultyPlayer::Faults faults;
    faults.weakRanges = {{pattern, 256 * 1024, 4096, 1}};
    const RecoverySummary summary = recover(faults);
    EXPECT_EQ(rescued(faults), song);
    EXPECT_TRUE(summary.damaged.empty());
    EXPECT_EQ(sandbox.tree().list(output()), (Names{"KEMU.mp3", "WHOL.mp3"}));
    EXPECT_TRUE(sandbox.tree().read(output() + "/KEMU.mp3") == song);
}

// A slow damaged part, whose reads wait 300 ms before they fail: the counts name the song while
// its damaged part is read and no longer once the song is dealt with, and the time of the reads
// that failed is waited time, no part of the pace of the copy.
TEST_F(RescueOnAFaultyPlayer, ASlowDamagedPartIsToldWhileItIsReadAndItsTimeIsWaited)
{
    testing_support::FaultyPlayer::Faults faults;
    faults.badRanges = {{pattern, 300 * 1024, 1}};
    faults.failDelay = std::chrono::milliseconds(300);
    testing_support::FaultyPlayer faulty(sandbox.tree() / "source", sandbox.tree() / "Volumes/Pod", faults);
    ASSERT_EQ(faulty.failure(), "");
    struct : ProgressListener {
        void setMaxValue(double) override {}
        void incrementBy(double) override {}
        void setCounts(const ProgressCounts& counts) override { sent.push_back(counts); }
        std::vector<ProgressCounts> sent;
    } counts;
    const auto started = std::chrono::steady_clock::now();
    const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), "Pod", counts);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(summary.damaged.size(), 1U);
    EXPECT_FALSE(summary.stoppedAnsweringAfter) << "a damaged part was taken for a silent player";
    EXPECT_EQ(summary.damaged[0].unreadable, RescueCopy::sector);
    const auto told = std::find_if(counts.sent.begin(), counts.sent.end(),
                                   [](const ProgressCounts& sent) { return sent.damagedSong == "KEMU.mp3"; });
    EXPECT_NE(told, counts.sent.end()) << "the damaged part was not told";
    ASSERT_FALSE(counts.sent.empty());
    EXPECT_EQ(counts.sent.back().damagedSong, "");
    // The kernel's copy, the first pass, the second's piece and the sector's tries each failed once
    // at least, each after 300 ms; all of that is waited, and the copy itself is quick.
    const std::uint64_t waited = counts.sent.back().waitedMilliseconds;
    EXPECT_GE(waited, std::uint64_t{3 + RescueCopy::triesOfASector - 1} * 300);
    EXPECT_LE(waited, static_cast<std::uint64_t>(took.count()));
}

// A re-run with the player connected reads the damaged copy's ranges alone: the player, its
// bad range now read, gives the song whole under its plain name, and the damaged copy goes.
TEST_F(RescueOnAFaultyPlayer, AReRunReadsTheUnreadableRangesAloneAndMakesTheSongWhole)
{
    testing_support::FaultyPlayer::Faults faults;
    faults.badRanges = {{pattern, 400000, 3000}};
    testing_support::FaultyPlayer faulty(sandbox.tree() / "source", sandbox.tree() / "Volumes/Pod", faults);
    ASSERT_EQ(faulty.failure(), "");
    Quiet quiet;
    const RecoverySummary first = RecoveryWorker::run(sandbox.host(), "Pod", quiet);
    ASSERT_EQ(first.damaged.size(), 1U);
    const std::uint64_t lost = first.damaged[0].unreadable;
    const platform::UniqueFd folder(::open((sandbox.tree() / output()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() || !CopyNote::readOf(folder.get(), "KEMU (damaged).mp3"))
        GTEST_SKIP() << "the file system of the temporary folder keeps no extended attributes";

    faulty.change({});  // the range reads now
    const auto before = faulty.counts();
    const RecoverySummary second = RecoveryWorker::run(sandbox.host(), "Pod", quiet);
    const auto after = faulty.counts();
    EXPECT_EQ(second.copied, 1U);
    EXPECT_EQ(second.alreadyThere, 1U);
    EXPECT_TRUE(second.damaged.empty());
    EXPECT_EQ(sandbox.tree().list(output()), (Names{"KEMU.mp3", "WHOL.mp3"}));
    EXPECT_TRUE(sandbox.tree().read(output() + "/KEMU.mp3") == song);
    ASSERT_TRUE(before && after);
    // The counts start afresh with the change: only the lost sectors were read, in the whole
    // pages of 4 KiB that the kernel asks the player for.
    EXPECT_GE(after->bytes - before->bytes, lost);
    EXPECT_LE(after->bytes - before->bytes, lost + 2 * 4096);
}

} // namespace
} // namespace recovery

namespace recovery {
namespace {

// A song with stretches whose place was guessed, as a damaged file system's file gives them.
class GuessedSong final : public player::PlayerFile {
public:
    explicit GuessedSong(std::vector<ByteRange> guessed) : guessed_(std::move(guessed)) {}
    const struct stat& state() const override { return state_; }
    std::optional<std::size_t> readAt(std::uint64_t, std::span<std::byte>, platform::Status&) const override { return 0; }
    int descriptor() const override { return -1; }
    platform::UniqueFd releaseDescriptor() override { return {}; }
    const std::string& shownPath() const override { return path_; }
    std::vector<ByteRange> doubtfulRanges() const override { return guessed_; }

private:
    std::vector<ByteRange> guessed_;
    struct stat state_ {};
    std::string path_ = "/Volumes/Pod/song.mp3";
};

// The bytes of a copy that were read from a guessed place: the guessed stretches within the copy,
// but for its zeros.
TEST(RescueCopyDoubtful, AreTheGuessedStretchesOfTheCopyButItsZeros)
{
    using ByteRange = player::PlayerFile::ByteRange;
    const struct {
        const char* what;
        std::vector<ByteRange> guessed;
        std::uint64_t size;
        std::vector<Range> unreadable;
        std::vector<Range> doubtful;
    } cases[] = {
        {"nothing guessed", {}, 1000, {{0, 10}}, {}},
        {"guessed, all read", {{100, 400}}, 1000, {}, {{100, 400}}},
        {"cut at the copy's end", {{800, 400}}, 1000, {}, {{800, 200}}},
        {"past the copy's end", {{1000, 10}}, 1000, {}, {}},
        {"a hole of zeros inside", {{100, 400}}, 1000, {{200, 50}}, {{100, 100}, {250, 250}}},
        {"zeros over its start and its end", {{100, 400}}, 1000, {{50, 100}, {450, 100}}, {{150, 300}}},
        {"zeros over all of it", {{100, 400}}, 1000, {{0, 1000}}, {}},
        {"zeros before and after it", {{100, 100}}, 1000, {{0, 50}, {300, 10}}, {{100, 100}}},
        {"two stretches, one range of zeros across both", {{100, 100}, {300, 100}}, 1000, {{150, 200}},
         {{100, 50}, {350, 50}}},
        {"zeros touching it", {{100, 100}}, 1000, {{50, 50}, {200, 10}}, {{100, 100}}},
    };
    for (const auto& c : cases) {
        const GuessedSong song(c.guessed);
        EXPECT_EQ(RescueCopy::doubtfulOf(song, c.size, c.unreadable), c.doubtful) << c.what;
    }
}

// A song read from a guessed place keeps every byte but is named damaged, counted as guessed,
// beside the bytes that could not be read; run again, the same copy stays and is counted again.
TEST_F(RescueReadingTest, ASongReadFromAGuessedPlaceIsDamagedWithItsBytesRunAfterRun)
{
    const std::string song = songBytes(300000);
    memory.addFile(onPlayer("F00/GUES.mp3"), song);
    memory.guessPlaceOf(onPlayer("F00/GUES.mp3"), 100000, 200000);
    memory.addFile(onPlayer("F00/BOTH.mp3"), song);
    memory.guessPlaceOf(onPlayer("F00/BOTH.mp3"), 100000, 200000);
    memory.failReadsOf(onPlayer("F00/BOTH.mp3"), 150000, 512);
    memory.addFile(onPlayer("F00/WHOL.mp3"), "a whole song");
    const auto [kept, lost] = sectorsLost(song, {{150000, 512}});
    const std::vector<DamagedCopy> damaged{
        {"F00/BOTH.mp3", "BOTH (damaged).mp3", bytesOf(lost), 300000, 200000 - bytesOf(lost)},
        {"F00/GUES.mp3", "GUES (damaged).mp3", 0, 300000, 200000},
    };
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the first run" : "the second run");
        Quiet quiet;
        const RecoverySummary summary = RecoveryWorker::run(sandbox.host(), memory, quiet);
        EXPECT_TRUE(summary.failed.empty());
        EXPECT_EQ(summary.damaged, damaged);
        EXPECT_EQ(sandbox.tree().list(output()), (Names{"BOTH (damaged).mp3", "GUES (damaged).mp3", "WHOL.mp3"}));
        EXPECT_TRUE(sandbox.tree().read(output() + "/GUES (damaged).mp3") == song);
        EXPECT_TRUE(sandbox.tree().read(output() + "/BOTH (damaged).mp3") == kept);
    }
}

} // namespace
} // namespace recovery
