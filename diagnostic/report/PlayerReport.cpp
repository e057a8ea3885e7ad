#include "PlayerReport.h"

#include "BadFileFormat.h"
#include "CompressedDatabase.h"
#include "FileHandle.h"
#include "FileManager.h"
#include "FileReadError.h"
#include "Host.h"
#include "PathString.h"
#include "ReadableName.h"
#include "iTunesDBParser.h"
#include "iTunesDBPlaylistEnumerator.h"
#include "iTunesDBSongEnumerator.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace diagnostic {
namespace {

// Writes every object still to come on `enumerator` into the array `name`, each as it is decoded.
template <class Enumerator>
void writeEach(ReportFolder& folder, const std::string& name, Enumerator& enumerator)
{
    folder.writeArray(name, [&](const auto& append) {
        while (const std::optional<platform::PlistValue> object = enumerator.nextObject())
            append(*object);
    });
}

} // namespace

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
    if (failure.empty())
        failure = report.decodeChosenDatabase(std::move(databases));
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

std::string PlayerReport::unreadable(const char* name, int code) const
{
    return "tracebox: could not read " + std::string(name) + " from \"" + platform::readableName(playerName_)
           + "\": " + std::strerror(code) + "; the log ends with \"" + std::string(log_.back().string()) + "\"\n";
}

std::string PlayerReport::copyDatabases(Databases& databases)
{
    platform::Status opened;
    const std::optional<platform::OpenFolder> player =
        platform::FileManager::defaultManager().openFolderAtPath(platform::stringWithFormat("/Volumes/%@", {playerName_}), opened);
    const struct {
        DatabaseFile Databases::*file;
        const char* name;
        const char* copy;
    } files[] = {{&Databases::plain, "iTunesDB", "iPodDB"}, {&Databases::compressed, "iTunesCDB", "iPodCDB"}};
    for (const auto& file : files) {
        DatabaseFile& database = databases.*file.file;
        database = openDatabase(player, opened.code(), file.name);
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
        if (databases.compressed.present)
            decode(std::move(databases.compressed.fd), databasePath("iTunesCDB"), true);
        else
            decode(std::move(databases.plain.fd), databasePath("iTunesDB"), false);
    } catch (const itunesdb::BadFileFormat& failure) {
        return stopped(failure.what());
    } catch (const platform::FileReadError& failure) {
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
    const std::unique_ptr<itunesdb::iTunesDBParser> parser =
        itunesdb::iTunesDBParser::initWithHandle(compressed ? itunesdb::CompressedDatabase::inflateFile(handle, path) : handle);
    passed("passed database init");
    reading_ = "tracks";
    // Every track, then every playlist, written as it is decoded: the whole arrays that allSongs
    // and allPlaylists would give are never held.
    if (parser)
        writeEach(folder_, "Songs", *parser->songEnumerator());
    passed("songs passed");
    reading_ = "playlists";
    if (parser)
        writeEach(folder_, "Playlist", *parser->playlistEnumerator());
    passed("playlist passed");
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
