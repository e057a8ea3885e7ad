// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerReport.h"

#include "BadFileFormat.h"
#include "CompressedDatabase.h"
#include "DatabaseHeader.h"
#include "DeviceReport.h"
#include "FileHandle.h"
#include "FileManager.h"
#include "FileReadError.h"
#include "Host.h"
#include "PathString.h"
#include "ReadableName.h"
#include "LibraryChecks.h"
#include "PlistWriter.h"
#include "ReportSummary.h"
#include "iTunesDBParser.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

namespace diagnostic {

PlayerReport::PlayerReport(const std::string& folderPath, const std::string& playerName)
    : folder_(folderPath), playerName_(playerName)
{
}

PlayerReport::Outcome PlayerReport::write(const std::string& folderPath, const std::string& playerName)
{
    PlayerReport report(folderPath, playerName);
    report.listVolumes();
    Databases databases;
    std::string failure = report.copyDatabases(databases);
    if (failure.empty()) {
        std::future<std::optional<MusicFiles>> files = report.listMusicBeside();
        failure = report.decodeChosenDatabase(std::move(databases));
        // A failed decode ends the report; the listing is waited for as `files` goes.
        if (failure.empty()) {
            report.describeDevice();
            report.checkLibrary(files.get());
        }
    }
    return report.outcome(std::move(failure));
}

void PlayerReport::passed(const char* step)
{
    log_.emplace_back(step);
    folder_.writePropertyList("DebugList", platform::PlistValue(log_));
}

std::string PlayerReport::databasePath(const char* name) const
{
    return platform::stringWithFormat("/Volumes/%@/iPod_Control/iTunes/%@", {playerName_, name});
}

void PlayerReport::listVolumes()
{
    platform::PlistValue::Array volumes;
    for (const std::string& path : platform::Host::current().mountedRemovableMedia())
        volumes.emplace_back(path);
    folder_.writePropertyList("volumes", platform::PlistValue(std::move(volumes)));
    passed("passed volumes");
}

namespace {

// Whether an entry that failed to open with `code` counts as none: nothing there, or a link that
// leads out of the player, loops or ends nowhere.
bool missing(int code) { return code == ENOENT || code == ENOTDIR || code == EXDEV || code == ELOOP; }

} // namespace

PlayerReport::DatabaseFile PlayerReport::openDatabase(const std::optional<platform::OpenFolder>& player, int playerError,
                                                      const char* name)
{
    DatabaseFile file;
    if (!player) {
        // A player that is gone, or whose folder cannot be read, has a database that cannot be.
        if (!missing(playerError)) {
            file.present = true;
            file.unreadable = playerError;
        }
        return file;
    }
    struct stat info {};
    platform::Status status;
    file.fd = player->openFileBeneath(std::string("iPod_Control/iTunes/") + name, true, info, status);
    const int code = status.code();
    file.present = file.fd.valid() || !missing(code);
    // A folder or a device there is no file to read.
    if (!file.fd.valid() && file.present && code != EISDIR && code != EINVAL)
        file.unreadable = code;
    return file;
}

std::string PlayerReport::unreadable(std::string_view name, int code, std::string_view during) const
{
    return "tracebox: could not read " + std::string(name) + " from \"" + platform::readableName(playerName_)
           + "\": " + platform::Status::reasonOf(code) + std::string(during) + "; the log ends with \"" + std::string(log_.back().string())
           + "\"\n";
}

std::string PlayerReport::copyDatabases(Databases& databases)
{
    platform::Status opened;
    player_ = platform::FileManager::defaultManager().openFolderAtPath(platform::stringWithFormat("/Volumes/%@", {playerName_}), opened);
    playerError_ = opened.code();
    const struct {
        DatabaseFile Databases::*file;
        const char* name;
        const char* copy;
    } files[] = {{&Databases::plain, "iTunesDB", "iPodDB"}, {&Databases::compressed, "iTunesCDB", "iPodCDB"}};
    for (const auto& file : files) {
        DatabaseFile& database = databases.*file.file;
        database = openDatabase(player_, playerError_, file.name);
        if (database.unreadable != 0)
            return unreadable(file.name, database.unreadable);
        const platform::Status copied = folder_.copyNewFile(database.fd.get(), databasePath(file.name), file.copy);
        if (!copied.ok())
            return unreadable(file.name, copied.code());
    }
    passed("passed database");
    return {};
}

std::string PlayerReport::decodeChosenDatabase(Databases databases)
{
    const auto stopped = [&](const char* failure) {
        return "tracebox: " + std::string(failure) + " while reading the " + reading_ + " of \""
               + platform::readableName(playerName_) + "\"; the log ends with \"" + std::string(log_.back().string()) + "\"\n";
    };
    try {
        // A player that keeps its database compressed is reported from that file; the plain one
        // beside it, if any, is left over from before.
        DatabaseFile& chosen = databases.compressed.present ? databases.compressed : databases.plain;
        if (chosen.fd.valid())
            decoded_ = databases.compressed.present ? "iTunesCDB" : "iTunesDB";
        databaseStart_ = DeviceReport::readStart(chosen.fd.get(), DatabaseHeader::longestRead).value_or("");
        if (databases.compressed.present)
            decode(std::move(databases.compressed.fd), databasePath("iTunesCDB"), true);
        else
            decode(std::move(databases.plain.fd), databasePath("iTunesDB"), false);
    } catch (const itunesdb::BadFileFormat& failure) {
        return stopped(failure.what());
    } catch (const platform::FileReadError& failure) {
        // The player's file failed to read: named as a copy that failed is, with the system's reason.
        if (failure.code() != 0)
            return unreadable(decoded_, failure.code(), " while reading the " + std::string(reading_));
        return stopped(failure.what());
    }
    return {};
}

void PlayerReport::decode(platform::UniqueFd file, const std::string& path, bool compressed)
{
    reading_ = "database";
    std::shared_ptr<platform::FileHandle> handle;
    if (file.valid())
        handle = platform::FileHandle::fileHandleForReadingDescriptor(file.release(), path);
    // A database still being inflated is not waited for to count its bytes for the threads: its
    // compressed file, four times over, stands for it (a database inflates to many times that).
    const std::uint64_t compressedLength = compressed && handle ? handle->seekToEndOfFile() : 0;
    const std::shared_ptr<platform::FileHandle> database = compressed ? itunesdb::CompressedDatabase::inflateFile(handle, path) : handle;
    const std::size_t logged = log_.size();
    try {
        const std::unique_ptr<itunesdb::iTunesDBParser> parser = itunesdb::iTunesDBParser::initWithHandle(database);
        passed("passed database init");
        reading_ = "tracks";
        // Every track, then every playlist, written as it is decoded: the whole arrays that
        // allSongs and allPlaylists would give are never held. Those of a large database are
        // decoded and written out as text on threads of their own, a few batches ahead of the
        // writing.
        const unsigned threads = !parser ? 0
                                 : compressed ? decodingThreads(4 * compressedLength)
                                              : decodingThreads(parser->databaseLength());
        const auto prepare = [](itunesdb::RecordBatchDecoder::Batch& batch) {
            platform::PlistWriter::appendElements(batch.text, batch.records);
        };
        // An array is complete only once the database, when it is still being inflated, is whole.
        if (parser)
            folder_.writeArrayText("Songs", [&](const auto& append) {
                const auto prepareTracks = [&](itunesdb::RecordBatchDecoder::Batch& batch) {
                    prepare(batch);
                    // Each track's "p", empty for a track without one, kept where it was decoded.
                    for (const platform::PlistValue& track : batch.records) {
                        const platform::PlistValue* location = track.find("p");
                        if (location != nullptr && location->isString())
                            batch.notes += location->string();
                        batch.noteEnds.push_back(batch.notes.size());
                    }
                };
                parser->decodeSongs(threads, prepareTracks, [&](itunesdb::RecordBatchDecoder::Batch& batch) {
                    std::size_t start = 0;
                    for (const std::size_t end : batch.noteEnds) {
                        locations_.emplace_back(locationBytes_.size() + start, end - start);
                        start = end;
                    }
                    // Kept in one buffer: a string of its own for each of 100,000 tracks costs more than the checks.
                    locationBytes_ += batch.notes;
                    append(batch.text);
                });
                database->waitUntilWritten();
            });
        passed("songs passed");
        reading_ = "playlists";
        if (parser)
            folder_.writeArrayText("Playlist", [&](const auto& append) {
                parser->decodePlaylists(threads, prepare, [&](itunesdb::RecordBatchDecoder::Batch& batch) {
                    playlists_ += batch.records.size();
                    append(batch.text);
                });
                database->waitUntilWritten();
            });
        passed("playlist passed");
    } catch (...) {
        // A compressed database is inflated while its tracks are decoded, and the Songs wait for the
        // whole of it. A stream that fails is the database's failure, whatever the decode met first,
        // as when the stream was inflated whole before the decode began.
        if (database) {
            try {
                database->waitUntilWritten();
            } catch (...) {
                reading_ = "database";
                if (log_.size() != logged) {
                    log_.erase(log_.begin() + static_cast<std::ptrdiff_t>(logged), log_.end());
                    folder_.writePropertyList("DebugList", platform::PlistValue(log_));
                }
                throw;
            }
        }
        throw;
    }
}

unsigned PlayerReport::decodingThreads(std::uint64_t databaseLength)
{
    // One for each megabyte, so that a small database is decoded on the report's own thread, at
    // most six, and one core left: the documents are written out by one thread in the end.
    const unsigned cores = std::thread::hardware_concurrency();
    const std::uint64_t wanted = std::min<std::uint64_t>({databaseLength >> 20, 6, cores > 1 ? cores - 1 : 0});
    return static_cast<unsigned>(wanted);
}

void PlayerReport::describeDevice()
{
    DeviceReport::Sources sources;
    sources.player = player_ ? &*player_ : nullptr;
    sources.volumePath = platform::stringWithFormat("/Volumes/%@", {playerName_});
    sources.databaseStart = std::as_bytes(std::span(databaseStart_));
    sources.decoded = decoded_;
    const struct {
        std::optional<std::string> DeviceReport::Sources::*bytes;
        const char* name;
    } files[] = {{&DeviceReport::Sources::sysInfo, "SysInfo"}, {&DeviceReport::Sources::sysInfoExtended, "SysInfoExtended"}};
    for (const auto& file : files) {
        if (!player_)
            break;
        // The bytes read are those copied: the one descriptor serves both, read from its start.
        struct stat info {};
        platform::Status status;
        const platform::UniqueFd fd = player_->openFileBeneath(std::string("iPod_Control/Device/") + file.name, true, info, status);
        if (!fd.valid())
            continue;
        sources.*file.bytes = DeviceReport::readStart(fd.get(), DeviceReport::longestDeviceFile);
        const std::string path = platform::stringWithFormat("/Volumes/%@/iPod_Control/Device/%@", {playerName_, file.name});
        // A copy that cannot be read from the player is left out, like the fact.
        (void)folder_.copyNewFile(fd.get(), path, file.name);
    }
    device_ = DeviceReport::read(sources);
    folder_.writePropertyList("Device", device_->plist());
    passed("device passed");
}

std::future<std::optional<MusicFiles>> PlayerReport::listMusicBeside() const
{
    const platform::OpenFolder* player = player_ ? &*player_ : nullptr;
    const auto list = [player] { return player != nullptr ? MusicFiles::list(*player) : std::optional<MusicFiles>(); };
    try {
        return std::async(std::launch::async, list);
    } catch (const std::system_error&) {
        // No thread to be had: listed when the checks ask for it.
        return std::async(std::launch::deferred, list);
    }
}

void PlayerReport::checkLibrary(const std::optional<MusicFiles>& files)
{
    std::vector<std::string_view> locations;
    locations.reserve(locations_.size());
    for (const auto& [offset, length] : locations_)
        locations.push_back(std::string_view(locationBytes_).substr(offset, length));
    const LibraryChecks checks = LibraryChecks::run(files, locations);
    folder_.writePropertyList("Checks", checks.plist());
    folder_.writeText("Summary", ReportSummary::text(device_ ? *device_ : DeviceReport(), checks, locations_.size(), playlists_));
    passed("checks passed");
}

PlayerReport::Outcome PlayerReport::outcome(std::string message) const
{
    Outcome outcome{message.empty() ? 0 : 2, std::move(message)};
    if (const auto& failure = folder_.failure()) {
        outcome.message += "tracebox: the report folder " + folder_.path()
                           + " could not be written: " + platform::readableName(failure->message()) + "\n";
        if (outcome.status == 0)
            outcome.status = 1;
    }
    return outcome;
}

} // namespace diagnostic
