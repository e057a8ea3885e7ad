#include "First.h"

#include "Application.h"
#include "BadFileFormat.h"
#include "CompressedDatabase.h"
#include "FileHandle.h"
#include "FileManager.h"
#include "FileReadError.h"
#include "PathString.h"
#include "PlayerVolumes.h"
#include "ReadableName.h"
#include "ReportFolder.h"
#include "Workspace.h"
#include "iTunesDBParser.h"
#include "iTunesDBPlaylistEnumerator.h"
#include "iTunesDBSongEnumerator.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace diagnostic {
namespace {

constexpr const char* reportPath = "/Tracebox";

// Writes every object still to come on `enumerator` into the array `name`, each as it is decoded.
template <class Enumerator>
void writeEach(ReportFolder& folder, const std::string& name, Enumerator& enumerator)
{
    folder.writeArray(name, [&](const auto& append) {
        while (const std::optional<platform::PlistValue> object = enumerator.nextObject())
            append(*object);
    });
}

// One of the player's database files, opened below the player's own folder so that no link
// leads out of it; links that stay on the player are followed.
struct DatabaseFile {
    platform::UniqueFd fd;
    // Whether an entry stands there, readable or not. A link that leads out of the player, loops
    // or ends nowhere counts as no entry at all.
    bool present = false;
};

DatabaseFile openDatabase(const std::optional<platform::Directory>& player, const std::string& name)
{
    DatabaseFile file;
    if (!player)
        return file;
    struct stat info {};
    platform::Status status;
    file.fd = player->openFileBeneath("iPod_Control/iTunes/" + name, true, info, status);
    const int code = status.code();
    file.present = file.fd.valid() || (code != ENOENT && code != ENOTDIR && code != EXDEV && code != ELOOP);
    return file;
}

} // namespace

First::First() = default;

First::~First()
{
    if (observer_ != 0)
        platform::Workspace::sharedWorkspace().removeObserver(observer_);
}

void First::awakeFromNib()
{
    observer_ = platform::Workspace::sharedWorkspace().addObserver([this] { trigger(); });
    trigger();
}

std::string First::podName() const { return iPodName_.value_or(std::string()); }

void First::trigger()
{
    const auto entries = platform::FileManager::defaultManager().directoryContentsAtPath("/Volumes");
    const auto count = static_cast<std::int32_t>(entries ? entries->size() : 0);
    if (count == numOfItems_)
        return;
    numOfItems_ = count;

    const std::vector<platform::PlayerVolumes::Volume> players = platform::PlayerVolumes::mounted();
    if (players.empty())
        return;
    iPodName_ = players.front().name;
    startProcess();
}

void First::passed(ReportFolder& folder, platform::PlistValue::Array& log, const char* step)
{
    log.emplace_back(step);
    folder.writePropertyList("DebugList", platform::PlistValue(log));
}

void First::startProcess()
{
    ReportFolder folder(reportPath);
    platform::PlistValue::Array volumes;
    for (const std::string& path : platform::Workspace::sharedWorkspace().mountedRemovableMedia())
        volumes.emplace_back(path);
    folder.writePropertyList("volumes", platform::PlistValue(std::move(volumes)));

    platform::PlistValue::Array log;
    passed(folder, log, "passed volumes");
    // Each database file is opened once: the bytes copied are the bytes decoded.
    platform::Status opened;
    const std::optional<platform::Directory> player =
        platform::FileManager::defaultManager().openDirectoryAtPath(platform::stringWithFormat("/Volumes/%@", {podName()}), opened);
    const std::string database = platform::stringWithFormat("/Volumes/%@/iPod_Control/iTunes/iTunesDB", {podName()});
    DatabaseFile plain = openDatabase(player, "iTunesDB");
    folder.copyNewFile(plain.fd.get(), database, "iPodDB");
    // A player that keeps its database compressed is reported from that file; the plain one
    // beside it, if any, is left over from before.
    const std::string compressed = platform::stringWithFormat("/Volumes/%@/iPod_Control/iTunes/iTunesCDB", {podName()});
    DatabaseFile packed = openDatabase(player, "iTunesCDB");
    folder.copyNewFile(packed.fd.get(), compressed, "iPodCDB");
    passed(folder, log, "passed database");

    int status = 0;
    const char* reading = "database";
    const auto stopped = [&](const char* failure) {
        const std::string last(log.back().string());
        std::fprintf(stderr, "tracebox: %s while reading the %s of \"%s\"; the log ends with \"%s\"\n", failure,
                     reading, platform::readableName(podName()).c_str(), last.c_str());
        status = 2;
    };
    try {
        if (packed.present)
            reportDatabase(folder, log, std::move(packed.fd), compressed, true, reading);
        else
            reportDatabase(folder, log, std::move(plain.fd), database, false, reading);
    } catch (const itunesdb::BadFileFormat& failure) {
        stopped(failure.what());
    } catch (const platform::FileReadError& failure) {
        stopped(failure.what());
    }

    platform::Workspace::sharedWorkspace().openFile(reportPath, "Finder");
    if (const auto& failure = folder.failure()) {
        std::fprintf(stderr, "tracebox: the report folder %s could not be written: %s\n", reportPath,
                     platform::readableName(failure->message()).c_str());
        if (status == 0)
            status = 1;
    }
    platform::Application::terminate(status);
}

void First::reportDatabase(ReportFolder& folder, platform::PlistValue::Array& log, platform::UniqueFd file,
                           const std::string& path, bool compressed, const char*& reading)
{
    reading = "database";
    std::shared_ptr<platform::FileHandle> handle;
    if (file.valid())
        handle = platform::FileHandle::fileHandleForReadingDescriptor(file.release(), path);
    parser_ = itunesdb::iTunesDBParser::initWithHandle(compressed ? itunesdb::CompressedDatabase::inflateFile(handle, path)
                                                                  : handle);
    passed(folder, log, "passed database init");
    reading = "tracks";
    // Every track, then every playlist, written as it is decoded: the whole arrays that allSongs
    // and allPlaylists would give are never held.
    if (parser_)
        writeEach(folder, "Songs", *parser_->songEnumerator());
    passed(folder, log, "songs passed");
    reading = "playlists";
    if (parser_)
        writeEach(folder, "Playlist", *parser_->playlistEnumerator());
    passed(folder, log, "playlist passed");
}

} // namespace diagnostic
