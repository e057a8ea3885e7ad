// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceReport.h"

#include "Host.h"
#include "PlayerLayout.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <span>

namespace diagnostic {
namespace {

using platform::PlistValue;

using player::PlayerLayout;

// The database files a player may keep in its database folder besides iTunesDB and iTunesCDB, in
// the order they are listed after those two.
constexpr const char* otherDatabaseNames[] = {"iTunesSD", "Play Counts", "iTunesStats", "PlayCounts.plist", "OTGPlaylistInfo"};
// The folder of the newest players' databases, whose ".itdb" files are listed as "FOLDER/NAME".
constexpr const char* libraryFolder = "iTunes Library.itlp";

// The comparison is case-sensitive.
bool endsWith(const std::string& text, std::string_view end) { return text.size() >= end.size() && text.ends_with(end); }

// Appends the regular files of interest to `files` in three groups: the fixed names, then the
// ".itdb" files of the database folder, then those of the library folder. A name that belongs to a
// folder or a link is passed over.
void listDatabaseFiles(const player::PlayerFiles& player, std::vector<DeviceReport::DatabaseFile>& files)
{
    const std::string folder(PlayerLayout::databaseFolder);
    // Listed once and filtered twice below. Without a database folder `files` stays as it was.
    const auto entries = player.listFolder(folder);
    if (!entries)
        return;
    const auto add = [&](const std::string& name, const struct stat& state) {
        files.push_back({name, static_cast<std::uint64_t>(state.st_size), static_cast<std::int64_t>(state.st_mtime)});
    };
    std::vector<std::string> names = {std::string(PlayerLayout::nameOf(PlayerLayout::ControlFile::Database)),
                                      std::string(PlayerLayout::nameOf(PlayerLayout::ControlFile::CompressedDatabase))};
    names.insert(names.end(), std::begin(otherDatabaseNames), std::end(otherDatabaseNames));
    // The names form the outer loop, so the files come out in the order of `names` whatever order
    // the folder was listed in. A name that is not there adds nothing.
    for (const std::string& name : names)
        for (const player::PlayerFiles::FolderEntry& entry : *entries)
            if (entry.name == name && S_ISREG(entry.state.st_mode))
                add(entry.name, entry.state);
    for (const player::PlayerFiles::FolderEntry& entry : *entries)
        if (endsWith(entry.name, ".itdb") && S_ISREG(entry.state.st_mode))
            add(entry.name, entry.state);
    // Players without this folder give no listing here, which is no error. The folder's name is
    // put in front so that an entry cannot be confused with a file of the same name one level up.
    if (const auto inside = player.listFolder(folder + "/" + libraryFolder))
        for (const player::PlayerFiles::FolderEntry& entry : *inside)
            if (endsWith(entry.name, ".itdb") && S_ISREG(entry.state.st_mode))
                add(std::string(libraryFolder) + "/" + entry.name, entry.state);
}

// The signature that a DBVersion from SysInfoExtended calls for.
std::optional<ModelTable::Signature> signatureOfDBVersion(std::uint64_t version)
{
    // Versions 0, 1 and 2 call for no signature, which is a known expectation and differs from the
    // empty result at the end: a version of 6 or more says nothing, and read then turns to the
    // model's generation.
    if (version <= 2)
        return ModelTable::Signature::None;
    if (version == 3)
        return ModelTable::Signature::Hash58;
    if (version == 4)
        return ModelTable::Signature::Hash72;
    if (version == 5)
        return ModelTable::Signature::HashAB;
    return std::nullopt;
}

// The three overloads leave the key out when the value is absent, so a reader can tell a fact that
// is missing from one that is empty or zero.
void put(PlistValue& dictionary, platform::PlistKey key, const std::optional<std::string>& value)
{
    if (value)
        dictionary.append(key, *value);
}

void put(PlistValue& dictionary, platform::PlistKey key, const std::optional<std::uint64_t>& value)
{
    if (value)
        dictionary.append(key, *value);
}

// Truth values are written as the texts "true" and "false", as plist does for its other yes-or-no
// facts.
void put(PlistValue& dictionary, platform::PlistKey key, const std::optional<bool>& value)
{
    if (value)
        dictionary.append(key, *value ? "true" : "false");
}

// Keeps a dictionary that gathered no facts from appearing as an empty one.
void putNonEmpty(PlistValue& dictionary, platform::PlistKey key, const PlistValue& value)
{
    if (!value.entries().empty())
        dictionary.append(key, value);
}

} // namespace

std::optional<std::string> DeviceReport::readStart(const player::PlayerFile& file, std::size_t limit)
{
    // Cast to std::size_t a negative size would become a huge one, and the buffer would then take
    // the whole `limit`.
    if (file.state().st_size < 0)
        return std::nullopt;
    // The buffer is sized before reading, so the limit also bounds the memory used: a file of
    // 10,000 bytes read with longestDeviceFile takes 10,000 bytes, one of 10 MiB takes 4 MiB.
    std::string bytes(std::min(static_cast<std::size_t>(file.state().st_size), limit), '\0');
    platform::Status status;
    const std::optional<std::size_t> got = file.readAt(0, std::as_writable_bytes(std::span(bytes)), status);
    if (!got)
        return std::nullopt;
    bytes.resize(*got);  // fewer when the file was cut while it was read
    return bytes;
}

std::string DeviceReport::utcTime(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts {};
    // gmtime_r fails when the year does not fit into its int; the result is then an empty text.
    if (::gmtime_r(&time, &parts) == nullptr)
        return {};
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 give "2026-12".
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

// Gathers the facts in order of dependence: the device files first, then the model found through
// them, then the signature expected by way of DBVersion or the model, and last the volume. It does
// not fill ownFacts, which plist also writes.
DeviceReport DeviceReport::read(const Sources& sources, const platform::Host& host)
{
    DeviceReport report;
    if (sources.sysInfo)
        report.sysInfo = SysInfo::parse(*sources.sysInfo);
    if (sources.sysInfoExtended)
        report.extended = SysInfoExtended::parse(*sources.sysInfoExtended);

    // The model number goes first; the serial number is tried when there is no model number or the
    // table does not know it.
    if (report.sysInfo && report.sysInfo->modelNumber) {
        report.model = ModelTable::byModelNumber(*report.sysInfo->modelNumber);
        report.modelFrom = "ModelNumStr";
    }
    if (!report.model) {
        // The serial number in SysInfo wins over the one in SysInfoExtended. The second is used
        // only when the first is absent, not when the first leads to no model.
        std::optional<std::string> serial = report.sysInfo ? report.sysInfo->serialNumber : std::nullopt;
        if (!serial && report.extended)
            serial = report.extended->serialNumber;
        if (serial) {
            report.model = ModelTable::bySerialNumber(*serial);
            report.modelFrom = "serial number";
        }
    }
    // modelFrom was set before the outcome of the lookup was known, so it is cleared when neither
    // way found a model.
    if (!report.model)
        report.modelFrom = nullptr;

    // Without a decoded database the bytes are empty; parse then gives no header and the verdict
    // is "unknown".
    report.header = DatabaseHeader::parse(sources.databaseStart);
    // What the player itself declares outranks what its generation implies. A DBVersion of 6
    // leaves `expected` empty, so the generation decides after all.
    if (report.extended && report.extended->dbVersion) {
        report.expected = signatureOfDBVersion(*report.extended->dbVersion);
        report.expectedFrom = "DBVersion";
    }
    if (!report.expected && report.model) {
        report.expected = report.model->signature;
        report.expectedFrom = "generation";
    }
    // Needed where DBVersion was present but told nothing and no model was found: expectedFrom
    // would otherwise name a source for an expectation that is not there.
    if (!report.expected)
        report.expectedFrom = nullptr;

    report.decoded = sources.decoded;
    // Without an opened player there is no folder to list and no file system to ask, so the host's
    // mount is all that is added; the sizes and the database files stay empty.
    if (!sources.player) {
        report.mount = host.volumeMount(sources.volumePath);
        return report;
    }
    listDatabaseFiles(*sources.player, report.databaseFiles);
    const player::PlayerFiles::FileSystem fileSystem = sources.player->fileSystem();
    report.mount = fileSystem.mount;
    report.capacity = fileSystem.capacity;
    report.freeSpace = fileSystem.freeSpace;
    report.blockSize = fileSystem.blockSize;
    return report;
}

// Writes from the fields alone and reads nothing from the player, so whatever is to appear,
// ownFacts included, must be set before the call.
PlistValue DeviceReport::plist() const
{
    PlistValue device;
    // Appended even when none of the values is present: the entry itself tells that the file was
    // there and was parsed.
    if (sysInfo) {
        PlistValue said;
        put(said, "ModelNumStr", sysInfo->modelNumber);
        put(said, "pszSerialNumber", sysInfo->serialNumber);
        put(said, "visibleBuildID", sysInfo->visibleBuildID);
        put(said, "buildID", sysInfo->buildID);
        put(said, "FirewireGuid", sysInfo->firewireGuid);
        device.append("SysInfo", said);
    }
    if (extended) {
        PlistValue said;
        put(said, "FireWireGUID", extended->fireWireGUID);
        put(said, "SerialNumber", extended->serialNumber);
        put(said, "FamilyID", extended->familyID);
        put(said, "DBVersion", extended->dbVersion);
        put(said, "BuildID", extended->buildID);
        put(said, "VisibleBuildID", extended->visibleBuildID);
        put(said, "CorruptDataPartition", extended->corruptDataPartition);
        put(said, "CorruptFirmwarePartition", extended->corruptFirmwarePartition);
        device.append("SysInfoExtended", said);
    }
    if (model) {
        PlistValue described;
        described.append("number", model->number);
        described.append("name", model->name);
        described.append("generation", model->generation);
        // read leaves modelFrom set whenever it finds a model, so the pointer is not null here.
        described.append("from", modelFrom);
        device.append("model", described);
    }
    // This dictionary always has at least its verdict, so it is appended without a test for
    // emptiness.
    PlistValue database;
    if (!decoded.empty())
        database.append("file", decoded);
    if (header) {
        database.append("version", header->version);
        database.append("checksum scheme", std::uint64_t{header->checksumScheme});
        PlistValue::Array present;
        // The list is written even when it is empty: a header without signatures is a finding,
        // while a missing header leaves out the key.
        for (const ModelTable::Signature signature : header->signatures)
            present.emplace_back(ModelTable::signatureName(signature));
        database.append("signatures", std::move(present));
    }
    if (expected) {
        database.append("expected signature", ModelTable::signatureName(*expected));
        database.append("expected from", expectedFrom);
    }
    database.append("verdict", verdict());
    device.append("database", database);
    if (!databaseFiles.empty()) {
        PlistValue::Array files;
        for (const DatabaseFile& file : databaseFiles) {
            PlistValue entry;
            entry.append("name", file.name);
            entry.append("size", file.size);
            entry.append("modified", utcTime(file.modified));
            files.emplace_back(std::move(entry));
        }
        device.append("database files", std::move(files));
    }
    PlistValue volume;
    if (mount) {
        volume.append("mount point", mount->mountPoint);
        if (!mount->fileSystemType.empty())
            volume.append("file system", mount->fileSystemType);
        if (!mount->source.empty())
            volume.append("source", mount->source);
    }
    put(volume, "capacity", capacity);
    put(volume, "free", freeSpace);
    put(volume, "block size", blockSize);
    if (ownFacts) {
        // With a mount, "file system" is left to the block above, so that the key is not appended
        // twice.
        if (!mount)
            volume.append("file system", ownFacts->fileSystem);
        volume.append("label", ownFacts->label);
        volume.append("cluster size", ownFacts->clusterSize);
        volume.append("dirty", ownFacts->dirty ? "true" : "false");
        // A journaled HFS+ volume is mounted read-only by Linux unless forced: the journal's facts
        // as its info block and header give them; it is never replayed.
        if (ownFacts->hfs)
            volume.append("journaled", ownFacts->journal ? "true" : "false");
        if (const std::optional<image::HfsVolume::Journal>& journal = ownFacts->journal) {
            platform::PlistValue facts;
            facts.append("info block", journal->infoBlock);
            if (journal->infoRead) {
                facts.append("where", journal->onOtherDevice ? "another device" : "this volume");
                // The offset and size are given only for a journal that lies on this volume.
                if (!journal->onOtherDevice) {
                    facts.append("offset", journal->offset);
                    facts.append("size", journal->size);
                }
            } else {
                facts.append("where", "unknown: its info block cannot be read");
            }
            // `pending` has three states: yes, no, and not known, in which case the key is left
            // out.
            if (journal->pending)
                facts.append("transactions not replayed", *journal->pending ? "true" : "false");
            volume.append("journal", std::move(facts));
        }
    }
    // Empty when there is neither a mount, nor a size, nor an image's own facts.
    putNonEmpty(device, "volume", volume);
    return device;
}

} // namespace diagnostic
