// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportSummary.h"

#include "PlayerLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace diagnostic {
namespace {

using Signature = ModelTable::Signature;

// The summary's lines on `device` and `checks`.
std::vector<std::string> lines(const DeviceReport& device, const LibraryChecks& checks)
{
    std::istringstream text(ReportSummary::text(device, checks, 3, 1));
    std::vector<std::string> result;
    for (std::string line; std::getline(text, line);)
        result.push_back(line);
    return result;
}

// A classic player with a sound database, a music folder in order and room to spare.
DeviceReport soundDevice()
{
    DeviceReport device;
    device.sysInfo = SysInfo::parse("ModelNumStr: xB029\nFirewireGuid: 0x000A27\nvisibleBuildID: 1.1.2\n");
    device.model = ModelTable::byModelNumber("xB029");
    device.header = DatabaseHeader{0xF4, 0x19, 1, {Signature::Hash58}};
    device.expected = Signature::Hash58;
    device.decoded = "iTunesDB";
    device.mount = platform::Mount{"/media/ann/IPOD", "/dev/sdb2", "8:18", "vfat"};
    device.capacity = 80'000'000'000;
    device.freeSpace = 20'000'000'000;
    return device;
}

LibraryChecks soundChecks()
{
    LibraryChecks checks;
    checks.checked = true;
    checks.tracks = 3;
    checks.files = 3;
    return checks;
}

TEST(ReportSummary, EveryLineOfASoundPlayerEndsOK)
{
    const std::vector<std::string> summary = lines(soundDevice(), soundChecks());
    EXPECT_EQ(summary, (std::vector<std::string>{
                           "Model: iPod classic 80 GB silver, iPod classic (6th generation) (MB029) OK",
                           "Firmware: 1.1.2 OK",
                           "FireWire GUID: 0x000A27 OK",
                           "Database: iTunesDB, version 25, signature hash58, expected hash58 OK",
                           "Library: 3 tracks, 1 playlist OK",
                           "Files: 3 files in " + std::string(player::PlayerLayout::musicFolder) + ", every track's file there, none left over OK",
                           "File system: vfat, 60 GB of 80 GB used (75%) OK",
                       }));
}

TEST(ReportSummary, EachFaultIsSaidOnItsLine)
{
    const struct {
        const char* what;
        std::function<void(DeviceReport&, LibraryChecks&)> fault;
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
         [](DeviceReport&, LibraryChecks& c) { c.missing = {"a"}; c.extra = {"b", "c"}; }, 5,
         "Files: 3 files in " + std::string(player::PlayerLayout::musicFolder) + ", 1 track whose file is missing, 2 files no track names"},
        {"an unreadable music folder", [](DeviceReport&, LibraryChecks& c) { c.checked = false; }, 5,
         "Files: the music folder could not be read"},
        {"a full disk", [](DeviceReport& d, LibraryChecks&) { d.freeSpace = 4'000'000; }, 6,
         "File system: vfat, 80 GB of 80 GB used (99%); it is full"},
        {"no size", [](DeviceReport& d, LibraryChecks&) { d.mount.reset(); d.capacity.reset(); }, 6,
         "File system: type unknown, its size unknown"},
        {"free space beyond the capacity", [](DeviceReport& d, LibraryChecks&) { d.freeSpace = 90'000'000'000; }, 6,
         "File system: vfat, 0 bytes of 80 GB used (0%) OK"},
    };
    for (const auto& c : cases) {
        DeviceReport device = soundDevice();
        LibraryChecks checks = soundChecks();
        c.fault(device, checks);
        const std::vector<std::string> summary = lines(device, checks);
        ASSERT_EQ(summary.size(), 7U) << c.what;
        EXPECT_EQ(summary[c.line], c.said) << c.what;
    }
}

// With a rescue map, a line of its own after the files' line says which files lie where the rescue
// did not read; without one there is no such line.
TEST(ReportSummary, TheRescueMapsLineNamesWhatMeetsAreasNotRescued)
{
    using Unrescued = LibraryChecks::Unrescued;
    const struct {
        const char* what;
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
        checks.unrescued = c.unrescued;
        const std::vector<std::string> summary = lines(soundDevice(), checks);
        ASSERT_EQ(summary.size(), 8U) << c.what;
        EXPECT_EQ(summary[6], c.said) << c.what;
        EXPECT_EQ(summary[7].rfind("File system: ", 0), 0U) << c.what;
    }
}

TEST(ReportSummary, ValuesThePlayerGivesAreShownReadably)
{
    DeviceReport device = soundDevice();
    device.sysInfo->firewireGuid = std::string("0x00\n\xff", 6);
    const std::vector<std::string> summary = lines(device, soundChecks());
    ASSERT_EQ(summary.size(), 7U) << "no value may break a line";
}

} // namespace
} // namespace diagnostic
