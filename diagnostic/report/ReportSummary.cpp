// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportSummary.h"

#include "PlayerLayout.h"
#include "ReadableName.h"

#include <cstdio>

namespace diagnostic {
namespace {

// Turns the facts gathered on a player into a short plain text, one line for each subject.
// ReportSummary::text puts the damage lines first, then the helpers' lines in a fixed order, and
// drops an empty one. Each helper builds its line from the structures passed in and keeps no
// state, so the facts must be complete before text is called. A line in good order ends in OK; the
// others say what is unknown, damaged or missing.
std::string count(std::uint64_t n, const char* one, const char* many)
{
    // Zero takes the plural: "0 tracks", "1 track", "2 tracks".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A value the player gave, shown safely: its bytes may be anything.
std::string shown(const std::string& value) { return platform::readableName(value); }

std::string modelLine(const DeviceReport& device)
{
    const std::optional<std::string> number = device.sysInfo ? device.sysInfo->modelNumber : std::nullopt;
    // A recognised model decides the line alone, whether or not SysInfo gave a number; a number
    // without a model is quoted as unknown.
    if (device.model)
        return "Model: " + device.model->name + ", " + device.model->generation + " (" + device.model->number + ") OK";
    if (number)
        return "Model: " + shown(*number) + ", a model number this report does not know";
    return "Model: unknown, the player names no model number and no known serial number";
}

std::string firmwareLine(const DeviceReport& device)
{
    std::optional<std::string> firmware;
    if (device.sysInfo)
        firmware = device.sysInfo->visibleBuildID ? device.sysInfo->visibleBuildID : device.sysInfo->buildID;
    if (!firmware && device.extended)
        firmware = device.extended->visibleBuildID ? device.extended->visibleBuildID : device.extended->buildID;
    std::string line = firmware ? "Firmware: " + shown(*firmware) : "Firmware: unknown, the player does not say";
    // An absent flag counts as not damaged. The firmware partition is tested first, so when both
    // are marked only that one is told, and either mark is told even when the firmware is unknown.
    if (device.extended && device.extended->corruptFirmwarePartition.value_or(false))
        return line + ", but the player marks its firmware partition as damaged";
    if (device.extended && device.extended->corruptDataPartition.value_or(false))
        return line + ", but the player marks its data partition as damaged";
    // An unknown firmware gets no OK, though nothing is marked as damaged.
    return firmware ? line + " OK" : line;
}

std::string guidLine(const DeviceReport& device)
{
    std::optional<std::string> guid = device.sysInfo ? device.sysInfo->firewireGuid : std::nullopt;
    // SysInfo's GUID wins; the extended facts only fill the gap when it has none.
    if (!guid && device.extended)
        guid = device.extended->fireWireGUID;
    return guid ? "FireWire GUID: " + shown(*guid) + " OK" : "FireWire GUID: unknown, the player does not say";
}

std::string databaseLine(const DeviceReport& device)
{
    std::string line = "Database: " + (device.decoded.empty() ? std::string("none") : device.decoded);
    // Everything further down reads the header, so the line must end here without one.
    if (!device.header)
        return line + ", no database header could be read";
    line += ", version " + std::to_string(device.header->version) + ", signature ";
    if (device.header->signatures.empty()) {
        line += "none";
    } else {
        // Several signatures are joined with a plus sign and no spaces, in the header's order.
        for (std::size_t i = 0; i < device.header->signatures.size(); ++i)
            line += std::string(i == 0 ? "" : "+") + ModelTable::signatureName(device.header->signatures[i]);
    }
    const std::string verdict = device.verdict();
    // With no expected signature there is nothing to compare, so the verdict is left unused and
    // the line gets neither OK nor a warning.
    if (!device.expected)
        return line + "; the signature this player expects is unknown";
    line += ", expected " + std::string(ModelTable::signatureName(*device.expected));
    // Any verdict other than this exact word is told as a mismatch, so a new wording in
    // DeviceReport::verdict has to be matched here.
    if (verdict == "matches")
        return line + " OK";
    return line + "; the signature does not match what this player expects, so it may show no music";
}

std::string filesLine(const LibraryChecks& checks)
{
    if (!checks.checked)
        return "Files: the music folder could not be read";
    std::string line = "Files: " + count(checks.files, "file", "files") + " in " + std::string(player::PlayerLayout::musicFolder);
    if (!checks.unreadable.empty()) {
        // Files there may be missing or extra unseen: never OK.
        line += ", but ";
        // Three names come out as "a, b and c": the first has nothing before it, the last has "
        // and ", and those between have a comma.
        for (std::size_t i = 0; i < checks.unreadable.size(); ++i)
            line += (i == 0 ? "" : i + 1 == checks.unreadable.size() ? " and " : ", ") + shown(checks.unreadable[i]);
        // The counts cover only what could be read, hence "among the rest".
        line += " could not be read; " + count(checks.missing.size(), "track whose file is missing", "tracks whose files are missing")
                + ", " + count(checks.extra.size(), "file no track names", "files no track names") + " among the rest";
        return line;
    }
    if (checks.missing.empty() && checks.extra.empty())
        return line + ", every track's file there, none left over OK";
    return line + ", " + count(checks.missing.size(), "track whose file is missing", "tracks whose files are missing")
           + ", " + count(checks.extra.size(), "file no track names", "files no track names");
}

// The plays of a Play Counts, named `name`, that belongs to another database: none of them can
// be given to a song.
std::string unmatchedPlays(const UnsyncedPlays& plays, const std::string& name)
{
    // "None" needs a file read whole: a partial one with no play counted says "at least 0 plays",
    // since the part not read may hold some.
    const std::string held = plays.plays == 0 && !plays.partial
                                 ? std::string("none waiting to be synced")
                                 : std::string(plays.partial ? "at least " : "")
                                       + count(plays.plays, "play that cannot be matched to its song",
                                               "plays that cannot be matched to their songs");
    // Dereferences databaseTracks, so it must hold a value; playsLine comes here only when
    // plays.unmatched() is true.
    return held + " in a " + name + " that does not belong to this database (" + count(plays.entries, "entry", "entries")
           + " for its " + count(*plays.databaseTracks, "track", "tracks") + "); its copy holds it as it is";
}

std::string playsLine(const UnsyncedPlays& plays)
{
    using Found = UnsyncedPlays::Found;
    const std::string name(player::PlayerLayout::nameOf(player::PlayerLayout::ControlFile::PlayCounts));
    std::string line = "Plays: ";
    // There is no default, so a new Found value needs its own case or the line stays at "Plays: ".
    switch (plays.found) {
    case Found::NoFile: line += "none waiting to be synced"; break;
    case Found::Counted:
        if (plays.unmatched())
            line += unmatchedPlays(plays, name);
        else if (plays.plays == 0 && !plays.partial)
            line += "none waiting to be synced";
        else
            line += std::string(plays.partial ? "at least " : "") + count(plays.plays, "play", "plays") + " of "
                    + count(plays.tracks, "track", "tracks") + " waiting to be synced, kept in the copy of " + name;
        break;
    case Found::BadFormat: line += "unknown, " + name + " is damaged (Bad File Format); its copy holds it as it is"; break;
    case Found::TooLarge: line += "unknown, " + name + " is larger than any player's; its copy holds it as it is"; break;
    case Found::Unreadable: line += "unknown, " + name + " could not be read"; break;
    }
    // OK needs both no damage and a settled answer: no file at all, or plays counted that belong
    // to this database.
    if (plays.damage.empty())
        return plays.found == Found::NoFile || (plays.found == Found::Counted && !plays.unmatched()) ? line + " OK" : line;
    // Two damage lines follow as ", but first, and second", and such a line never ends in OK.
    for (std::size_t i = 0; i < plays.damage.size(); ++i)
        line += (i == 0 ? ", but " : ", and ") + plays.damage[i];
    return line;
}

// Empty without a rescue map.
std::string rescueLine(const LibraryChecks& checks)
{
    // The empty line makes text leave the subject out, so a player without a rescue map is not
    // said to be fine or otherwise.
    if (!checks.unrescued)
        return {};
    const LibraryChecks::Unrescued& unrescued = *checks.unrescued;
    if (unrescued.tracks.empty() && unrescued.databases.empty())
        return "Rescue map: every track's file and the database lie in rescued areas OK";
    std::string line = "Rescue map: ";
    if (!unrescued.tracks.empty())
        line += count(unrescued.tracks.size(), "track whose file meets", "tracks whose files meet")
                + " areas the rescue did not read (" + ReportSummary::size(unrescued.bytes) + " of them), listed in Checks";
    // The databases share the tracks' sentence when there is one: "...listed in Checks; a and b
    // too". Alone they need their own verb: "a meets areas" for one, "a and b meet areas" for two.
    if (!unrescued.databases.empty()) {
        line += unrescued.tracks.empty() ? "" : "; ";
        for (std::size_t i = 0; i < unrescued.databases.size(); ++i)
            line += (i == 0 ? "" : " and ") + unrescued.databases[i];
        if (!unrescued.tracks.empty())
            line += " too";
        else
            line += unrescued.databases.size() == 1 ? " meets areas the rescue did not read" : " meet areas the rescue did not read";
    }
    return line;
}

std::string spaceLine(const DeviceReport& device)
{
    std::string line = "File system: ";
    // A player read from a disk image has no mount: its volume names its own file system.
    if (device.mount && !device.mount->fileSystemType.empty())
        line += device.mount->fileSystemType;
    else if (device.ownFacts && !device.ownFacts->fileSystem.empty())
        line += device.ownFacts->fileSystem;
    else
        line += "type unknown";
    // A capacity of zero counts as unknown, which also keeps the percentage below from dividing by
    // zero.
    if (!device.capacity || *device.capacity == 0)
        return line + ", its size unknown";
    // An image's volume tells its size but not how much of it is free.
    if (!device.freeSpace)
        return line + ", " + ReportSummary::size(*device.capacity) + ", how much of it is used unknown";
    // Free space above the capacity is cut to it, giving 0 used; the unsigned subtraction would
    // otherwise wrap round to a huge number.
    const std::uint64_t used = *device.capacity - std::min(*device.freeSpace, *device.capacity);
    // Multiplied before dividing, since the whole-number quotient alone would be 0 for any disk
    // not full. It rounds down: 999 of 1000 gives 99%. The product fits in 64 bits up to about 184
    // PB used.
    const std::uint64_t percent = used * 100 / *device.capacity;
    line += ", " + ReportSummary::size(used) + " of " + ReportSummary::size(*device.capacity) + " used ("
            + std::to_string(percent) + "%)";
    // Full means less than 10485760 bytes free, whatever the percentage says, so a large disk at
    // 99% can still be OK.
    if (*device.freeSpace < (std::uint64_t{10} << 20))
        return line + "; it is full";
    return line + " OK";
}

} // namespace

std::string ReportSummary::size(std::uint64_t bytes)
{
    const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Units step by 1000, not 1024. The bound on unit stops at the last one, so 5000 TB stays in
    // TB instead of reading past the array.
    while (value >= 1000 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    // Below 1000 the count is printed from the integer, so it is exact; above, one decimal is kept
    // under 10 and none from there on: 1500 gives "1.5 KB", 15000 gives "15 KB".
    if (unit == 0)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

std::string ReportSummary::text(const DeviceReport& device, const LibraryChecks& checks, std::uint64_t tracks,
                                std::uint64_t playlists, const std::vector<std::string>& damage, const UnsyncedPlays& plays)
{
    std::string text;
    // Damage comes first, so that a reader meets it before the counts it puts in doubt.
    for (const std::string& line : damage)
        text += "Damage: " + line + "\n";
    // Kept without a verdict, because the list below adds either OK or the note that the damaged
    // database limits these counts.
    const std::string library = "Library: " + count(tracks, "track", "tracks") + ", " + count(playlists, "playlist", "playlists");
    // The order of this list is the order of the lines in the summary, and all of them are built
    // before the first is added.
    for (const std::string& line :
         {modelLine(device), firmwareLine(device), guidLine(device), databaseLine(device),
          damage.empty() ? library + " OK" : library + ", as far as the damaged database could be read",
          playsLine(plays), filesLine(checks), rescueLine(checks), spaceLine(device)})
        if (!line.empty())
            text += line + "\n";
    return text;
}

} // namespace diagnostic
