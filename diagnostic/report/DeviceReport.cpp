// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceReport.h"

#include "FolderEntries.h"
#include "Host.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace diagnostic {
namespace {

using platform::PlistValue;

// The database files a player may keep in iPod_Control/iTunes, in the order they are listed.
constexpr const char* databaseNames[] = {"iTunesDB",    "iTunesCDB",        "iTunesSD",        "Play Counts",
                                         "iTunesStats", "PlayCounts.plist", "OTGPlaylistInfo"};
// The folder of the newest players' databases, whose ".itdb" files are listed as "FOLDER/NAME".
constexpr const char* libraryFolder = "iTunes Library.itlp";

// Gathers what can be learned of the player into fields, then writes them as a property list. The
// order in read matters: the model is settled before the expected signature, because its
// generation stands in when DBVersion gives none, and the verdict rests on that expectation and
// the header. A fact that is not found stays empty and plist leaves out its key, but the
// "database" dictionary is always written, with at least a verdict.
bool endsWith(const std::string& text, std::string_view end) { return text.size() >= end.size() && text.ends_with(end); }

void listDatabaseFiles(const platform::OpenFolder& player, std::vector<DeviceReport::DatabaseFile>& files)
{
    // Each folder is opened from the one above it, since openFolder refuses a link only at the
    // name it is given. One path such as "iPod_Control/iTunes" would let a link at its first part
    // be followed. When a folder is missing, nothing is listed.
    const platform::UniqueFd control = FolderEntries::openFolder(player.fd(), "iPod_Control");
    const platform::UniqueFd iTunes = control.valid() ? FolderEntries::openFolder(control.get(), "iTunes") : platform::UniqueFd();
    if (!iTunes.valid())
        return;
    const std::optional<std::vector<FolderEntries::Entry>> entries = FolderEntries::list(iTunes.get());
    if (!entries)
        return;
    const auto add = [&](const std::string& name, const struct stat& info) {
        files.push_back({name, static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtime)});
    };
    // The names are the outer loop, so the files come in the order of the table and not in that of
    // the folder. The entries were examined without following links, so S_ISREG leaves out links
    // as well as folders.
    for (const char* name : databaseNames)
        for (const FolderEntries::Entry& entry : *entries)
            if (entry.name == name && S_ISREG(entry.info.st_mode))
                add(entry.name, entry.info);
    // None of the fixed names ends in ".itdb", so no file is added twice.
    for (const FolderEntries::Entry& entry : *entries)
        if (endsWith(entry.name, ".itdb") && S_ISREG(entry.info.st_mode))
            add(entry.name, entry.info);
    const platform::UniqueFd library = FolderEntries::openFolder(iTunes.get(), libraryFolder);
    if (!library.valid())
        return;
    if (const auto inside = FolderEntries::list(library.get()))
        for (const FolderEntries::Entry& entry : *inside)
            if (endsWith(entry.name, ".itdb") && S_ISREG(entry.info.st_mode))
                add(std::string(libraryFolder) + "/" + entry.name, entry.info);
}

// The signature that a DBVersion from SysInfoExtended calls for.
std::optional<ModelTable::Signature> signatureOfDBVersion(std::uint64_t version)
{
    // None is an answer, that no signature is needed, while nullopt is the lack of one: for
    // version 6, read turns to the model's generation instead.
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

void put(PlistValue& dictionary, platform::PlistKey key, const std::optional<bool>& value)
{
    // Written as text, not as a boolean of the property list.
    if (value)
        dictionary.append(key, *value ? "true" : "false");
}

void putNonEmpty(PlistValue& dictionary, platform::PlistKey key, const PlistValue& value)
{
    if (!value.entries().empty())
        dictionary.append(key, value);
}

} // namespace

std::optional<std::string> DeviceReport::readStart(int fd, std::size_t limit)
{
    struct stat info {};
    // Only a regular file has a size that tells how much there is to read. The check for a
    // negative size must come before the cast below, which would make it huge.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
        return std::nullopt;
    // The smaller of size and limit: a file of 3000 bytes gets a buffer of 3000 even under a limit
    // of 4 MiB.
    std::string bytes(std::min(static_cast<std::size_t>(info.st_size), limit), '\0');
    std::size_t got = 0;
    // One pread may give fewer bytes than asked for, so it is repeated from where the last one
    // stopped. It takes its position as an argument, which leaves the file's offset alone.
    while (got < bytes.size()) {
        const ssize_t read = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;  // the file was cut while it was read
        got += static_cast<std::size_t>(read);
    }
    // Takes off the zeros that were never overwritten when the file ended early.
    bytes.resize(got);
    return bytes;
}

std::string DeviceReport::utcTime(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts {};
    // Fails when the year does not fit its field; the time is then an empty string.
    if (::gmtime_r(&time, &parts) == nullptr)
        return {};
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0: 126 and 11 are written as 2026-12.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

DeviceReport DeviceReport::read(const Sources& sources)
{
    DeviceReport report;
    if (sources.sysInfo)
        report.sysInfo = SysInfo::parse(*sources.sysInfo);
    if (sources.sysInfoExtended)
        report.extended = SysInfoExtended::parse(*sources.sysInfoExtended);

    // The model number goes first. modelFrom is set even when the table does not know the number;
    // the serial number then gets its turn.
    if (report.sysInfo && report.sysInfo->modelNumber) {
        report.model = ModelTable::byModelNumber(*report.sysInfo->modelNumber);
        report.modelFrom = "ModelNumStr";
    }
    if (!report.model) {
        std::optional<std::string> serial = report.sysInfo ? report.sysInfo->serialNumber : std::nullopt;
        // The serial number of SysInfoExtended is used only when SysInfo has none, not when the
        // table fails to find the one from SysInfo.
        if (!serial && report.extended)
            serial = report.extended->serialNumber;
        if (serial) {
            report.model = ModelTable::bySerialNumber(*serial);
            report.modelFrom = "serial number";
        }
    }
    // Undoes the origin left by a lookup that found nothing, so that modelFrom is set exactly when
    // there is a model.
    if (!report.model)
        report.modelFrom = nullptr;

    report.header = DatabaseHeader::parse(sources.databaseStart);
    // What the player says of itself goes before what its generation suggests. A DBVersion without
    // a known signature leaves `expected` empty, and the model decides below.
    if (report.extended && report.extended->dbVersion) {
        report.expected = signatureOfDBVersion(*report.extended->dbVersion);
        report.expectedFrom = "DBVersion";
    }
    if (!report.expected && report.model) {
        report.expected = report.model->signature;
        report.expectedFrom = "generation";
    }
    // As with modelFrom, an origin must not outlive a failed search: plist writes it whenever
    // there is an expectation.
    if (!report.expected)
        report.expectedFrom = nullptr;

    report.decoded = sources.decoded;
    if (sources.player) {
        listDatabaseFiles(*sources.player, report.databaseFiles);
        struct statvfs space {};
        if (::fstatvfs(sources.player->fd(), &space) == 0) {
            // f_blocks and f_bavail count units of f_frsize; f_bsize serves only where that is 0.
            // With a unit of 4096, 1000 blocks make 4096000 bytes.
            const std::uint64_t unit = space.f_frsize != 0 ? space.f_frsize : space.f_bsize;
            report.capacity = std::uint64_t{space.f_blocks} * unit;
            // f_bavail counts the blocks open to ordinary users, which can be fewer than all the
            // free ones.
            report.freeSpace = std::uint64_t{space.f_bavail} * unit;
            report.blockSize = unit;
        }
    }
    // Found by the volume's path, so it can be known even when the player's folder could not be
    // opened.
    report.mount = platform::Host::current().volumeMount(sources.volumePath);
    return report;
}

PlistValue DeviceReport::plist() const
{
    PlistValue device;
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
        described.append("from", modelFrom);
        device.append("model", described);
    }
    PlistValue database;
    if (!decoded.empty())
        database.append("file", decoded);
    // With a header, "signatures" is written even when empty: that tells a header without
    // signatures from no header at all.
    if (header) {
        database.append("version", header->version);
        database.append("checksum scheme", std::uint64_t{header->checksumScheme});
        PlistValue::Array present;
        for (const ModelTable::Signature signature : header->signatures)
            present.emplace_back(ModelTable::signatureName(signature));
        database.append("signatures", std::move(present));
    }
    if (expected) {
        database.append("expected signature", ModelTable::signatureName(*expected));
        database.append("expected from", expectedFrom);
    }
    // Written without a condition, as verdict gives "unknown" when the header or the expectation
    // is missing.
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
    // Empty when neither the mount nor the sizes were found; the key is then left out.
    putNonEmpty(device, "volume", volume);
    return device;
}

} // namespace diagnostic
