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
#include "LibraryChecks.h"
#include "MountedPlayer.h"
#include "PathString.h"
#include "PlistWriter.h"
#include "ReadableName.h"
#include "ReportSummary.h"
#include "WorkerThreads.h"
#include "iTunesDBParser.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <span>
#include <thread>

namespace diagnostic {
namespace {

using player::PlayerLayout;

// A handle that reads the player's file `file`: through its descriptor where it has one, else
// through its reads, which the decoding threads then take in turn. None without a file.
std::shared_ptr<platform::FileHandle> handleOn(std::unique_ptr<player::PlayerFile> file)
{
    if (!file)
        return nullptr;
    std::string shown = file->shownPath();
    if (file->descriptor() >= 0)
        return platform::FileHandle::fileHandleForReadingDescriptor(file->releaseDescriptor().release(), std::move(shown));
    const auto length = static_cast<std::uint64_t>(file->state().st_size);
    const std::shared_ptr<const player::PlayerFile> shared(std::move(file));
    const auto turns = std::make_shared<std::mutex>();
    return platform::FileHandle::fileHandleForReadingWith(
        [shared, turns](std::uint64_t offset, std::span<std::byte> into, platform::Status& status) {
            const std::lock_guard<std::mutex> turn(*turns);
            return shared->readAt(offset, into, status);
        },
        length, std::move(shown));
}

} // namespace

PlayerReport::PlayerReport(const platform::Host& host, const std::string& folderPath, std::string playerName,
                           const player::PlayerFiles* player, int playerError)
    : host_(host), folder_(platform::FileManager(host), folderPath), playerName_(std::move(playerName)), player_(player),
      playerError_(playerError)
{
}

PlayerReport::Outcome PlayerReport::write(const platform::Host& host, const std::string& folderPath,
                                          const std::string& playerName)
{
    platform::Status opened;
    const std::unique_ptr<player::MountedPlayer> player = player::MountedPlayer::open(host, playerName, opened);
    return PlayerReport(host, folderPath, playerName, player.get(), opened.code()).run();
}

PlayerReport::Outcome PlayerReport::write(const platform::Host& host, const std::string& folderPath,
                                          const player::PlayerFiles& player)
{
    return PlayerReport(host, folderPath, player.volumeName(), &player, 0).run();
}

PlayerReport::Outcome PlayerReport::run()
{
    listVolumes();
    std::optional<MusicFiles> files;
    std::string failure = readDatabaseBesideMusic(files);
    if (failure.empty()) {
        describeDevice();
        checkLibrary(files);
    }
    return outcome(std::move(failure));
}

void PlayerReport::passed(const char* step)
{
    log_.emplace_back(step);
    folder_.writePropertyList("DebugList", platform::PlistValue(log_));
}

std::unique_ptr<player::PlayerFile> PlayerReport::open(PlayerLayout::ControlFile file, platform::Status& status) const
{
    if (player_ == nullptr) {
        status = platform::Status::failure("open", playerName_, playerError_);
        return nullptr;
    }
    return player_->openControlFile(file, status);
}

void PlayerReport::listVolumes()
{
    platform::PlistValue::Array volumes;
    for (const std::string& path : host_.mountedRemovableMedia())
        volumes.emplace_back(path);
    folder_.writePropertyList("volumes", platform::PlistValue(std::move(volumes)));
    passed("passed volumes");
}

std::string PlayerReport::unreadable(std::string_view name, int code, std::string_view during) const
{
    return "tracebox: could not read " + std::string(name) + " from \"" + platform::readableName(playerName_)
           + "\": " + platform::Status::reasonOf(code) + std::string(during) + "; the log ends with \"" + std::string(log_.back().string())
           + "\"\n";
}

std::string PlayerReport::copyDatabases(player::PlayerDatabase& chosen)
{
    const struct {
        PlayerLayout::ControlFile which;
        const char* copy;
    } files[] = {{PlayerLayout::ControlFile::Database, "iPodDB"}, {PlayerLayout::ControlFile::CompressedDatabase, "iPodCDB"}};
    std::unique_ptr<player::PlayerFile> opened[std::size(files)];
    bool compressedStands = false;
    for (std::size_t i = 0; i < std::size(files); ++i) {
        const std::string_view name = PlayerLayout::nameOf(files[i].which);
        platform::Status status;
        opened[i] = open(files[i].which, status);
        const bool stands = opened[i] || player::PlayerDatabase::stands(status.code());
        // A folder or a device there is no file to read; anything else that stands must be read.
        if (!opened[i] && stands && status.code() != EISDIR && status.code() != EINVAL)
            return unreadable(name, status.code());
        if (opened[i]) {
            const platform::Status copied = folder_.copyNewFile(*opened[i], files[i].copy);
            if (!copied.ok())
                return unreadable(name, copied.code());
        }
        if (files[i].which == PlayerLayout::ControlFile::CompressedDatabase)
            compressedStands = stands;
    }
    // A player that keeps its database compressed is reported from that file, whenever it stands
    // there; the plain one beside it, if any, is left over from before.
    chosen.compressed = compressedStands;
    chosen.file = std::move(opened[compressedStands ? 1 : 0]);
    passed("passed database");
    return {};
}

std::string PlayerReport::readDatabaseBesideMusic(std::optional<MusicFiles>& files)
{
    // The listing needs nothing from the database: a thread of its own makes it meanwhile, or the
    // report's thread after a decode that passed when no thread can be started. The copies and
    // the decode stay on the report's thread.
    std::string failure;
    std::atomic<bool> listingTaken{false};
    const auto list = [&] {
        if (!listingTaken.exchange(true) && player_ != nullptr)
            files = MusicFiles::list(*player_);
    };
    const std::thread::id reportThread = std::this_thread::get_id();
    platform::WorkerThreads::run(2, [&] {
        if (std::this_thread::get_id() != reportThread) {
            list();
            return;
        }
        player::PlayerDatabase chosen;
        failure = copyDatabases(chosen);
        if (failure.empty())
            failure = decodeChosenDatabase(std::move(chosen));
        if (failure.empty())
            list();
    });
    return failure;
}

std::string PlayerReport::decodeChosenDatabase(player::PlayerDatabase chosen)
{
    const auto stopped = [&](const char* failure) {
        return "tracebox: " + std::string(failure) + " while reading the " + reading_ + " of \""
               + platform::readableName(playerName_) + "\"; the log ends with \"" + std::string(log_.back().string()) + "\"\n";
    };
    try {
        if (chosen.file) {
            decoded_ = PlayerLayout::nameOf(chosen.compressed ? PlayerLayout::ControlFile::CompressedDatabase
                                                              : PlayerLayout::ControlFile::Database);
            databaseStart_ = DeviceReport::readStart(*chosen.file, DatabaseHeader::longestRead).value_or("");
        }
        decode(std::move(chosen.file), chosen.compressed);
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

void PlayerReport::decode(std::unique_ptr<player::PlayerFile> file, bool compressed)
{
    reading_ = "database";
    const std::string shown = file ? file->shownPath() : std::string();
    std::shared_ptr<platform::FileHandle> database = handleOn(std::move(file));
    if (compressed && database) {
        // A stream that fails is the database's failure, whatever the decode would meet first:
        // it is inflated whole before the decode, a few megabytes for a real player's database.
        database = itunesdb::CompressedDatabase::inflateFile(database, shown);
        database->waitUntilWritten();
    }
    const std::unique_ptr<itunesdb::iTunesDBParser> parser = itunesdb::iTunesDBParser::initWithHandle(database);
    passed("passed database init");
    reading_ = "tracks";
    // Every track, then every playlist, written as it is decoded: the whole arrays that allSongs
    // and allPlaylists would give are never held. Those of a large database are decoded and
    // written out as text on threads of their own, a few batches ahead of the writing.
    const unsigned threads = parser ? platform::WorkerThreads::forDecoding(parser->databaseLength()) : 0;
    const auto prepare = [](itunesdb::RecordBatchDecoder::Batch& batch) {
        platform::PlistWriter::appendElements(batch.text, batch.records);
    };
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
        });
    passed("songs passed");
    reading_ = "playlists";
    if (parser)
        folder_.writeArrayText("Playlist", [&](const auto& append) {
            parser->decodePlaylists(threads, prepare, [&](itunesdb::RecordBatchDecoder::Batch& batch) {
                playlists_ += batch.records.size();
                append(batch.text);
            });
        });
    passed("playlist passed");
}

void PlayerReport::describeDevice()
{
    DeviceReport::Sources sources;
    sources.player = player_;
    sources.volumePath = platform::stringWithFormat("/Volumes/%@", {playerName_});
    sources.databaseStart = std::as_bytes(std::span(databaseStart_));
    sources.decoded = decoded_;
    const struct {
        std::optional<std::string> DeviceReport::Sources::*bytes;
        PlayerLayout::ControlFile which;
    } files[] = {{&DeviceReport::Sources::sysInfo, PlayerLayout::ControlFile::SysInfo},
                 {&DeviceReport::Sources::sysInfoExtended, PlayerLayout::ControlFile::SysInfoExtended}};
    for (const auto& file : files) {
        // The bytes read are those copied: the one open file serves both, read from its start.
        platform::Status status;
        const std::unique_ptr<player::PlayerFile> opened = open(file.which, status);
        if (!opened)
            continue;
        sources.*file.bytes = DeviceReport::readStart(*opened, DeviceReport::longestDeviceFile);
        // A copy that cannot be read from the player is left out, like the fact.
        (void)folder_.copyNewFile(*opened, std::string(PlayerLayout::nameOf(file.which)));
    }
    device_ = DeviceReport::read(sources, host_);
    folder_.writePropertyList("Device", device_->plist());
    passed("device passed");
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
