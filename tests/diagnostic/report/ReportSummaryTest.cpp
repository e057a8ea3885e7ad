// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportSummary.h"

#include "PlayerLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace diagnostic {
namespace {

using Signature = ModelTable::Signature;

// The summary's lines on `device`, `checks` and `plays`.
std::vector<std::string> lines(const DeviceReport& device, const LibraryChecks& checks, const UnsyncedPlays& plays = {})
{
    // The 3 and 1 are the track and playlist counts that come back as "3 tracks, 1 playlist" on
    // the library line. They are fixed here, so tests vary only the device, the checks and the
    // plays.
    std::istringstream text(ReportSummary::text(device, checks, 3, 1, {}, plays));
    std::vector<std::string> result;
    // getline splits at each newline and adds no empty entry for one that ends the text. The
    // vector's size is therefore the number of lines in the summary, and a newline inside a value
    // would raise it.
    for (std::string line; std::getline(text, line);)
        result.push_back(line);
    return result;
}

// A classic player with a sound database, a music folder in order and room to spare.
DeviceReport soundDevice()
{
    DeviceReport device;
    // The three values feed the first three lines of the summary. The later tests change sysInfo
    // through its pointer-like access, so it has to be filled here.
    device.sysInfo = SysInfo::parse("ModelNumStr: xB029\nFirewireGuid: 0x000A27\nvisibleBuildID: 1.1.2\n");
    device.model = ModelTable::byModelNumber("xB029");
    // 0x19 is the 25 shown as "version 25". The signature listed here equals `expected` below,
    // which is what lets the database line end in OK.
    device.header = DatabaseHeader{0xF4, 0x19, 1, {Signature::Hash58}};
    device.expected = Signature::Hash58;
    device.decoded = "iTunesDB";
    device.mount = platform::Mount{"/media/ann/IPOD", "/dev/sdb2", "8:18", "vfat"};
    // Sizes are shown in decimal units: 80'000'000'000 less 20'000'000'000 free leaves 60 GB used,
    // and 60 of 80 is 75%.
    device.capacity = 80'000'000'000;
    device.freeSpace = 20'000'000'000;
    return device;
}

// Checks that found nothing wrong: as many files as tracks, with no missing or extra ones.
// `unrescued` is not set, so the summary has no rescue map line and stays at eight lines.
LibraryChecks soundChecks()
{
    LibraryChecks checks;
    // Without this flag the files line says the music folder could not be read, whatever the
    // counts are.
    checks.checked = true;
    checks.tracks = 3;
    checks.files = 3;
    return checks;
}

// Comparing the whole vector also fixes the number and order of the lines. The other tests pick
// lines by index, so a line added or moved here means changing their indexes too.
TEST(ReportSummary, EveryLineOfASoundPlayerEndsOK)
{
    const std::vector<std::string> summary = lines(soundDevice(), soundChecks());
    EXPECT_EQ(summary, (std::vector<std::string>{
                           "Model: iPod classic 80 GB silver, iPod classic (6th generation) (MB029) OK",
                           "Firmware: 1.1.2 OK",
                           "FireWire GUID: 0x000A27 OK",
                           "Database: iTunesDB, version 25, signature hash58, expected hash58 OK",
                           "Library: 3 tracks, 1 playlist OK",
                           "Plays: none waiting to be synced OK",
                           "Files: 3 files in " + std::string(player::PlayerLayout::musicFolder) + ", every track's file there, none left over OK",
                           "File system: vfat, 60 GB of 80 GB used (75%) OK",
                       }));
}

TEST(ReportSummary, EachFaultIsSaidOnItsLine)
{
    // Two rows rest on arithmetic. With 4'000'000 bytes free, 79'996'000'000 of 80'000'000'000 are
    // used: that rounds to 80 GB, but the share of 99.995% is cut to 99%, not rounded to 100%.
    // With 90 GB free of 80 GB, the used size stops at 0 instead of going below it, and the line
    // still ends in OK.
    const struct {
        const char* what;
        // Changes the sound values in place. Some rows reach into `sysInfo` and `header` without a
        // test, relying on soundDevice() having set both.
        std::function<void(DeviceReport&, LibraryChecks&)> fault;
        // Zero-based position of the line the fault shows on, from 0 for the model to 7 for the
        // file system.
        std::size_t line;
        std::string said;
    } cases[] = {
        {"an unknown model number", [](DeviceReport& d, LibraryChecks&) { d.model.reset(); d.sysInfo->modelNumber = "xQ999"; }, 0,
         "Model: xQ999, a model number this report does not know"},
        {"a damaged firmware partition",
         [](DeviceReport& d, LibraryChecks&) { d.extended = SysInfoExtended{}; d.extended->corruptFirmwarePartition = true; }, 1,
         "Firmware: 1.1.2, but the player marks its firmware partition as damaged"},
        {"no GUID", [](DeviceReport& d, LibraryChecks&) { d.sysInfo->firewireGuid.reset(); }, 2,
         "FireWire GUID: unknown, the player does not say"},
        {"a missing signature", [](DeviceReport& d, LibraryChecks&) { d.header->signatures.clear(); }, 3,
         "Database: iTunesDB, version 25, signature none, expected hash58; the signature does not match what this "
         "player expects, so it may show no music"},
        {"no expectation", [](DeviceReport& d, LibraryChecks&) { d.expected.reset(); }, 3,
         "Database: iTunesDB, version 25, signature hash58; the signature this player expects is unknown"},
        {"no header", [](DeviceReport& d, LibraryChecks&) { d.header.reset(); }, 3,
         "Database: iTunesDB, no database header could be read"},
        {"missing and extra files",
         [](DeviceReport&, LibraryChecks& c) { c.missing = {"a"}; c.extra = {"b", "c"}; }, 6,
         "Files: 3 files in " + std::string(player::PlayerLayout::musicFolder) + ", 1 track whose file is missing, 2 files no track names"},
        {"an unreadable music folder", [](DeviceReport&, LibraryChecks& c) { c.checked = false; }, 6,
         "Files: the music folder could not be read"},
        {"a full disk", [](DeviceReport& d, LibraryChecks&) { d.freeSpace = 4'000'000; }, 7,
         "File system: vfat, 80 GB of 80 GB used (99%); it is full"},
        {"no size", [](DeviceReport& d, LibraryChecks&) { d.mount.reset(); d.capacity.reset(); }, 7,
         "File system: type unknown, its size unknown"},
        {"a disk image's volume, which tells its size but not its free space",
         [](DeviceReport& d, LibraryChecks&) {
             // With no mount to name a type, the file system line takes it from `ownFacts`.
             d.mount.reset();
             d.freeSpace.reset();
             // This is 64 times 1024 times 1024, yet it reads as 67 MB because the units are
             // decimal.
             d.capacity = 67'108'864;
             d.ownFacts = ImageSubject::OwnFacts{"FAT32", "IPOD", 4096, false};
         },
         7, "File system: FAT32, 67 MB, how much of it is used unknown"},
        {"a disk image's volume of no known size",
         [](DeviceReport& d, LibraryChecks&) { d.mount.reset(); d.capacity.reset(); d.ownFacts = ImageSubject::OwnFacts{"HFS+", "", 4096, false}; },
         7, "File system: HFS+, its size unknown"},
        {"free space beyond the capacity", [](DeviceReport& d, LibraryChecks&) { d.freeSpace = 90'000'000'000; }, 7,
         "File system: vfat, 0 bytes of 80 GB used (0%) OK"},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so one row's fault cannot carry over into the next.
        DeviceReport device = soundDevice();
        LibraryChecks checks = soundChecks();
        c.fault(device, checks);
        const std::vector<std::string> summary = lines(device, checks);
        // An assertion, not an expectation, because the next line indexes the vector and must not
        // run on one that is too short. The row's name says which case stopped the test.
        ASSERT_EQ(summary.size(), 8U) << c.what;
        EXPECT_EQ(summary[c.line], c.said) << c.what;
    }
}

TEST(ReportSummary, ThePlaysLineSaysHowManyPlaysWaitAndWhatKeptThemUnknown)
{
    using Found = UnsyncedPlays::Found;
    const std::string kept = " waiting to be synced, kept in the copy of Play Counts";
    const std::string zeros = "512 bytes of Play Counts could not be read; its copy Play Counts holds zeros there";
    const struct {
        const char* what;
        // Filled by position: the state, plays, tracks played, whether the copy holds zeros, and
        // the damage notes, then the entries in Play Counts and the tracks in the database. Zeros
        // in the copy turn a count into "at least", even a count of 0. Notes follow "but" and are
        // joined by "and". When the last two differ, as 99 and 100 do, the plays are still counted
        // but not tied to songs.
        UnsyncedPlays plays;
        std::string said;
    } cases[] = {
        {"no Play Counts", {}, "Plays: none waiting to be synced OK"},
        {"none counted", {Found::Counted, 0, 0, false, {}}, "Plays: none waiting to be synced OK"},
        {"one", {Found::Counted, 1, 1, false, {}}, "Plays: 1 play of 1 track" + kept + " OK"},
        {"many", {Found::Counted, 312, 25, false, {}}, "Plays: 312 plays of 25 tracks" + kept + " OK"},
        {"counted from a copy with zeros", {Found::Counted, 0, 0, true, {zeros}},
         "Plays: at least 0 plays of 0 tracks" + kept + ", but " + zeros},
        {"another file damaged beside", {Found::Counted, 2, 1, false, {"iTunesStats could not be read", "x"}},
         "Plays: 2 plays of 1 track" + kept + ", but iTunesStats could not be read, and x"},
        {"no Play Counts, another file damaged", {Found::NoFile, 0, 0, false, {"iTunesStats could not be read"}},
         "Plays: none waiting to be synced, but iTunesStats could not be read"},
        {"bad format", {Found::BadFormat, 0, 0, false, {}},
         "Plays: unknown, Play Counts is damaged (Bad File Format); its copy holds it as it is"},
        {"too large", {Found::TooLarge, 0, 0, false, {}},
         "Plays: unknown, Play Counts is larger than any player's; its copy holds it as it is"},
        {"unreadable", {Found::Unreadable, 0, 0, false, {}}, "Plays: unknown, Play Counts could not be read"},
        {"an entry for each of the database's tracks", {Found::Counted, 2, 1, false, {}, 3, 3},
         "Plays: 2 plays of 1 track" + kept + " OK"},
        {"an entry fewer than the tracks, counted from a copy with zeros", {Found::Counted, 164, 82, true, {zeros}, 99, 100},
         "Plays: at least 164 plays that cannot be matched to their songs in a Play Counts that does not belong to this "
         "database (99 entries for its 100 tracks); its copy holds it as it is, but " + zeros},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> summary = lines(soundDevice(), soundChecks(), c.plays);
        ASSERT_EQ(summary.size(), 8U) << c.what;
        // Index 5 is the plays line, between the library and the files.
        EXPECT_EQ(summary[5], c.said) << c.what;
    }
}

// With a rescue map, a line of its own after the files' line says which files lie where the rescue
// did not read; without one there is no such line.
TEST(ReportSummary, TheRescueMapsLineNamesWhatMeetsAreasNotRescued)
{
    using Unrescued = LibraryChecks::Unrescued;
    const struct {
        const char* what;
        // Holds the tracks met, the unread bytes in their files, and the databases met. The bytes
        // are told only along with tracks, and 2'000'000 reads as 2.0 MB.
        Unrescued unrescued;
        std::string said;
    } cases[] = {
        {"all rescued", {}, "Rescue map: every track's file and the database lie in rescued areas OK"},
        {"one track", {{"a"}, 512, {}},
         "Rescue map: 1 track whose file meets areas the rescue did not read (512 bytes of them), listed in Checks"},
        {"tracks and the database", {{"a", "b"}, 2'000'000, {"iTunesDB"}},
         "Rescue map: 2 tracks whose files meet areas the rescue did not read (2.0 MB of them), listed in Checks; "
         "iTunesDB too"},
        {"the database alone", {{}, 0, {"iTunesDB"}}, "Rescue map: iTunesDB meets areas the rescue did not read"},
        {"both databases", {{}, 0, {"iTunesDB", "iTunesCDB"}},
         "Rescue map: iTunesDB and iTunesCDB meet areas the rescue did not read"},
    };
    for (const auto& c : cases) {
        LibraryChecks checks = soundChecks();
        // Setting the value is what adds the line, even when it is empty as in the first row,
        // which then reports OK.
        checks.unrescued = c.unrescued;
        const std::vector<std::string> summary = lines(soundDevice(), checks);
        ASSERT_EQ(summary.size(), 9U) << c.what;
        EXPECT_EQ(summary[7], c.said) << c.what;
        // rfind from position 0 can match only at the start, so this is a prefix test. It shows
        // that the file system line moved from index 7 to 8 to make room.
        EXPECT_EQ(summary[8].rfind("File system: ", 0), 0U) << c.what;
    }
}

TEST(ReportSummary, ValuesThePlayerGivesAreShownReadably)
{
    DeviceReport device = soundDevice();
    // Six characters: "0x00", a newline and a byte that is never valid in UTF-8. If the newline
    // reached the text as it is, lines() would return nine entries instead of eight.
    device.sysInfo->firewireGuid = std::string("0x00\n\xff", 6);
    const std::vector<std::string> summary = lines(device, soundChecks());
    ASSERT_EQ(summary.size(), 8U) << "no value may break a line";
}

} // namespace
} // namespace diagnostic
