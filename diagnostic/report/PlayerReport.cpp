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
#include "RescuedFile.h"
#include "WorkerThreads.h"
#include "iTunesDBParser.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <span>
#include <thread>

namespace diagnostic {
namespace {

// Whether an open that failed for `code` found no such file where the player keeps it: none
// there, a folder or something else in its place, or a link that leads off the player.
bool meansNoFile(int code)
{
    return code == ENOENT || code == ENOTDIR || code == EISDIR || code == ELOOP || code == EXDEV || code == EINVAL;
}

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

// A read of the file whose bytes `bytes` holds, as PlayerFile::readAt reads.
ReportFolder::ReadFunction readerOf(const std::string& bytes)
{
    return [&bytes](std::uint64_t offset, std::span<std::byte> into, platform::Status&) {
        const auto got = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), bytes.size() - offset));
        std::memcpy(into.data(), bytes.data() + offset, got);
        return std::optional<std::size_t>(got);
    };
}

// The bytes of the damaged file as its copy holds them; none once the player no longer answers.
std::optional<std::string> wholeOf(const RescuedFile& file)
{
    std::string bytes(static_cast<std::size_t>(file.length()), '\0');
    platform::Status failed;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::optional<std::size_t> got = file.readAt(at, std::as_writable_bytes(std::span(bytes).subspan(at)), failed);
        if (!got || *got == 0)
            return std::nullopt;
        at += *got;
    }
    return bytes;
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

PlayerReport::Outcome PlayerReport::write(const platform::Host& host, const std::string& folderPath,
                                          const ImageSubject& image)
{
    PlayerReport report(host, folderPath, image.player().volumeName(), &image.player(), 0);
    report.image_ = &image;
    return report.run();
}

PlayerReport::Outcome PlayerReport::run()
{
    listVolumes();
    std::optional<MusicFiles> files;
    const std::string failure = readDatabaseBesideMusic(files);
    // Whatever became of the database, the player is described from what can still be read;
    // only one that no longer answers has nothing more to give. The log stays at the step the
    // failure names.
    if (!failure.empty())
        logClosed_ = true;
    if (failure.empty() || (player_ != nullptr && player_->answers())) {
        describeDevice();
        checkLibrary(files, !failure.empty());
    }
    return outcome(damage_ + failure);
}

void PlayerReport::passed(const std::string& step)
{
    if (logClosed_)
        return;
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
    if (image_ != nullptr) {
        folder_.writePropertyList("volumes", image_->volumes());
    } else {
        platform::PlistValue::Array volumes;
        for (const std::string& path : host_.mountedRemovableMedia())
            volumes.emplace_back(path);
        folder_.writePropertyList("volumes", platform::PlistValue(std::move(volumes)));
    }
    passed("passed volumes");
}

std::string PlayerReport::unreadable(std::string_view name, int code, std::string_view during) const
{
    return "tracebox: could not read " + std::string(name) + " from \"" + platform::readableName(playerName_)
           + "\": " + platform::Status::reasonOf(code) + std::string(during) + "; the log ends with \"" + std::string(log_.back().string())
           + "\"\n";
}

std::shared_ptr<RescuedFile> PlayerReport::rescue(std::unique_ptr<player::PlayerFile> file) const
{
    return std::make_shared<RescuedFile>(std::move(file), [this] { return player_->answers(); });
}

platform::Status PlayerReport::copyRescued(const RescuedFile& file, const std::string& copy)
{
    return folder_.copyNewFileThrough(
        [&file](std::uint64_t offset, std::span<std::byte> into, platform::Status& failed) { return file.readAt(offset, into, failed); },
        file.length(), copy);
}

std::string PlayerReport::tellDamage(std::string_view name, const std::string& copy, const RescuedFile& file,
                                     std::string& told) const
{
    const std::string lost = ReportSummary::size(file.unreadableBytes()) + " of " + std::string(name);
    told += "tracebox: " + lost + " could not be read from \"" + platform::readableName(playerName_)
               + "\": " + platform::Status::reasonOf(file.firstReason()) + "; its copy " + copy + " holds zeros there\n";
    return lost + " could not be read; its copy " + copy + " holds zeros there";
}

std::string PlayerReport::copyDatabases(player::PlayerDatabase& chosen)
{
    const struct {
        PlayerLayout::ControlFile which;
        const char* copy;
    } files[] = {{PlayerLayout::ControlFile::Database, "iPodDB"}, {PlayerLayout::ControlFile::CompressedDatabase, "iPodCDB"}};
    std::unique_ptr<player::PlayerFile> opened[std::size(files)];
    std::shared_ptr<RescuedFile> rescued[std::size(files)];
    std::uint64_t unreadableBytes = 0;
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
            if (!copied.ok() && !player_->answers())
                return unreadable(name, copied.code());
            if (!copied.ok()) {
                // A damaged file: copied as a rescue copies, zeros for what cannot be read.
                rescued[i] = rescue(std::move(opened[i]));
                const std::shared_ptr<RescuedFile>& file = rescued[i];
                const platform::Status again = copyRescued(*file, files[i].copy);
                if (!again.ok())
                    return unreadable(name, again.code());
                // Nothing of it read: no copy of zeros alone, and no database, as from a player gone.
                if (file->unreadableBytes() == file->length() && file->length() > 0) {
                    folder_.removeCopy(files[i].copy);
                    return unreadable(name, file->firstReason());
                }
                unreadableBytes += file->unreadableBytes();
                damaged_.push_back(tellDamage(name, files[i].copy, *file, damage_));
            }
        }
        if (files[i].which == PlayerLayout::ControlFile::CompressedDatabase)
            compressedStands = stands;
    }
    // A player that keeps its database compressed is reported from that file, whenever it stands
    // there; the plain one beside it, if any, is left over from before.
    chosen.compressed = compressedStands;
    chosen.file = std::move(opened[compressedStands ? 1 : 0]);
    rescued_ = rescued[compressedStands ? 1 : 0];
    passed(rescued[0] || rescued[1] ? "passed database, " + ReportSummary::size(unreadableBytes) + " unreadable"
                                    : std::string("passed database"));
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
        if (chosen.file || rescued_) {
            decoded_ = PlayerLayout::nameOf(chosen.compressed ? PlayerLayout::ControlFile::CompressedDatabase
                                                              : PlayerLayout::ControlFile::Database);
            if (chosen.file)
                databaseStart_ = DeviceReport::readStart(*chosen.file, DatabaseHeader::longestRead).value_or("");
        }
        if (rescued_) {
            // The header as the copy holds it.
            std::string start(static_cast<std::size_t>(std::min<std::uint64_t>(DatabaseHeader::longestRead, rescued_->length())), '\0');
            platform::Status status;
            if (rescued_->readAt(0, std::as_writable_bytes(std::span(start)), status))
                databaseStart_ = std::move(start);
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
    std::string shown = file ? file->shownPath() : std::string();
    std::shared_ptr<platform::FileHandle> database;
    if (rescued_) {
        // A damaged file is decoded as its copy holds it: the same zeros for the same sectors.
        shown = rescued_->file().shownPath();
        database = platform::FileHandle::fileHandleForReadingWith(
            [file = rescued_](std::uint64_t offset, std::span<std::byte> into, platform::Status& status) {
                return file->readAt(offset, into, status);
            },
            rescued_->length(), shown);
    } else {
        database = handleOn(std::move(file));
    }
    // A compressed database is decoded while it is inflated. A stream that fails is the
    // database's failure, whatever the decode met first: the decode's init is logged only once the
    // stream has proved whole, and a failure of the decode is first held against the stream.
    const std::uint64_t compressedLength = compressed && database ? database->seekToEndOfFile() : 0;
    if (compressed && database)
        database = itunesdb::CompressedDatabase::inflateFile(database, shown);
    bool parsed = false;  // the decode's init passed, whether or not it was logged yet
    bool initLogged = false;
    const auto initPassed = [&] {
        if (initLogged)
            return;
        if (database)
            database->waitUntilWritten();
        passed("passed database init");
        initLogged = true;
    };
    try {
        decodeRecords(database, compressed, compressedLength, parsed, initPassed);
    } catch (...) {
        if (!initLogged && database) {
            const char* const was = reading_;
            reading_ = "database";
            database->waitUntilWritten();  // the stream's own failure, where it failed
            reading_ = was;
            if (parsed)
                passed("passed database init");
        }
        throw;
    }
}

void PlayerReport::decodeRecords(const std::shared_ptr<platform::FileHandle>& database, bool compressed,
                                 std::uint64_t compressedLength, bool& parsed, const std::function<void()>& initPassed)
{
    const std::unique_ptr<itunesdb::iTunesDBParser> parser = itunesdb::iTunesDBParser::initWithHandle(database);
    parsed = true;
    if (!compressed || !parser)
        initPassed();
    reading_ = "tracks";
    // Every track, then every playlist, written as it is decoded: the whole arrays that allSongs
    // and allPlaylists would give are never held. Those of a large database are decoded and
    // written out as text on threads of their own, a few batches ahead of the writing. A database
    // still being inflated is not waited for to count its bytes: its compressed file, four times
    // over, stands for it (a database inflates to many times that).
    const unsigned threads = !parser    ? 0
                             : compressed ? platform::WorkerThreads::forDecoding(4 * compressedLength)
                                          : platform::WorkerThreads::forDecoding(parser->databaseLength());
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
            initPassed();
            tracksWhole_ = true;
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

void PlayerReport::copyPlayFiles()
{
    using Control = PlayerLayout::ControlFile;
    for (const Control which : {Control::PlayCounts, Control::Statistics, Control::PlayerState, Control::OnTheGoPlaylists}) {
        const std::string name(PlayerLayout::nameOf(which));
        const bool counted = which == Control::PlayCounts;
        platform::Status status;
        std::unique_ptr<player::PlayerFile> opened = open(which, status);
        // None there (or a folder, or a link off the player): nothing to copy, no plays waiting.
        // One that could not be opened for another reason, or on a player that no longer
        // answers, may well hold plays: they are unknown then.
        if (!opened) {
            if (counted && (playerGone() || !meansNoFile(status.code())))
                plays_.found = UnsyncedPlays::Found::Unreadable;
            continue;
        }
        const auto length = static_cast<std::uint64_t>(std::max<off_t>(opened->state().st_size, 0));
        const bool read = counted && length <= UnsyncedPlays::longestRead;
        // Play Counts is read once: the bytes counted are the bytes copied.
        std::optional<std::string> bytes = read ? DeviceReport::readStart(*opened, UnsyncedPlays::longestRead) : std::nullopt;
        const platform::Status copied =
            bytes ? folder_.copyNewFileThrough(readerOf(*bytes), bytes->size(), name) : folder_.copyNewFile(*opened, name);
        std::vector<std::string> damage;
        if (!copied.ok()) {
            // A player gone leaves the copy out, as it does the device files; Play Counts' plays
            // are then unknown, never none.
            const std::shared_ptr<RescuedFile> file = playerGone() ? nullptr : rescue(std::move(opened));
            if (!file || !copyRescued(*file, name).ok()) {
                if (counted)
                    plays_.found = UnsyncedPlays::Found::Unreadable;
                continue;
            }
            if (file->unreadableBytes() == file->length() && file->length() > 0) {
                folder_.removeCopy(name);
                playDamage_ += "tracebox: could not read " + name + " from \"" + platform::readableName(playerName_)
                               + "\": " + platform::Status::reasonOf(file->firstReason()) + "\n";
                if (counted)
                    plays_.found = UnsyncedPlays::Found::Unreadable;
                else
                    plays_.damage.push_back(name + " could not be read");
                continue;
            }
            damage.push_back(tellDamage(name, name, *file, playDamage_));
            if (read)
                bytes = wholeOf(*file);
        }
        if (counted) {
            const UnsyncedPlays found = bytes ? UnsyncedPlays::count(std::as_bytes(std::span(*bytes)))
                                              : UnsyncedPlays{read ? UnsyncedPlays::Found::Unreadable : UnsyncedPlays::Found::TooLarge};
            plays_.found = found.found;
            plays_.plays = found.plays;
            plays_.tracks = found.tracks;
            plays_.entries = found.entries;
            plays_.partial = !damage.empty();
        }
        plays_.damage.insert(plays_.damage.end(), damage.begin(), damage.end());
    }
}

void PlayerReport::describeDevice()
{
    copyPlayFiles();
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
        (void)folder_.copyNewFile(*opened, std::string(PlayerLayout::nameOf(file.which)), DeviceReport::longestDeviceFile);
    }
    device_ = DeviceReport::read(sources, host_);
    if (image_ != nullptr)
        device_->ownFacts = image_->ownFacts();
    folder_.writePropertyList("Device", device_->plist());
    passed("device passed");
}

void PlayerReport::checkLibrary(const std::optional<MusicFiles>& files, bool cutShort)
{
    std::vector<std::string_view> locations;
    locations.reserve(locations_.size());
    for (const auto& [offset, length] : locations_)
        locations.push_back(std::string_view(locationBytes_).substr(offset, length));
    LibraryChecks checks = LibraryChecks::run(files, locations);
    if (image_ != nullptr && files)
        checks.findUnrescued(image_->player(), *files, locations);
    folder_.writePropertyList("Checks", checks.plist());
    std::vector<std::string> damage = damaged_;
    if (cutShort)
        damage.push_back("the database could be decoded only in part: " + std::to_string(locations_.size()) + " tracks and "
                         + std::to_string(playlists_) + " playlists, up to where the " + reading_ + " stopped");
    // Play Counts is weighed against the tracks only where the database gave every one of them.
    if (tracksWhole_)
        plays_.databaseTracks = locations_.size();
    folder_.writeText("Summary",
                      ReportSummary::text(device_ ? *device_ : DeviceReport(), checks, locations_.size(), playlists_, damage, plays_));
    passed("checks passed");
}

PlayerReport::Outcome PlayerReport::outcome(std::string message) const
{
    // A damaged database reported as far as it could be read is still one that could not be read
    // to its end: status 2, as for one the report could not copy.
    Outcome outcome{message.empty() ? 0 : 2, std::move(message) + playDamage_};
    if (const auto& failure = folder_.failure()) {
        outcome.message += "tracebox: the report folder " + folder_.path()
                           + " could not be written: " + platform::readableName(failure->message()) + "\n";
        if (outcome.status == 0)
            outcome.status = 1;
    }
    return outcome;
}

} // namespace diagnostic
