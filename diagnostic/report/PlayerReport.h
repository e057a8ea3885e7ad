// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceReport.h"
#include "MusicFiles.h"
#include "OpenFolder.h"
#include "PlistValue.h"
#include "ReportFolder.h"
#include "UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace diagnostic {

// Tracebox's report on one mounted player, written into the report folder step by step: the
// removable media ("volumes"), byte copies of the player's database files ("iPodDB", "iPodCDB"),
// the database's tracks ("Songs") and playlists ("Playlist") decoded; then what the player is and
// where it is mounted ("Device", with byte copies of "SysInfo" and "SysInfoExtended" when it has
// them), the tracks whose files are missing and the files no track names ("Checks"), and a few
// lines for a person ("Summary"); and the log of the steps passed ("DebugList"), written again
// after each step so that a report cut short shows where. A fact of the last two steps that
// cannot be read is left out and fails nothing.
class PlayerReport {
public:
    struct Outcome {
        // 0 for a whole report; 2 when the database could not be read from the player or to
        // its end; otherwise 1 when the folder kept part of the report from being written.
        int status = 0;
        // For standard error: one whole line for each failure, in the order they happened;
        // empty for a whole report.
        std::string message;
    };

    // Writes the report on the player whose volume name is `playerName` (bytes: the player lies
    // at "/Volumes/NAME") into the folder at `folderPath`, a path of the system, which is made
    // when missing. A failure ends the report but is no exception: the outcome tells it.
    static Outcome write(const std::string& folderPath, const std::string& playerName);

private:
    // One of the player's database files, opened below the player's own folder so that no link
    // leads out of it; links that stay on the player are followed.
    struct DatabaseFile {
        platform::UniqueFd fd;
        // Whether an entry stands there, readable or not. A link that leads out of the player,
        // loops or ends nowhere counts as no entry at all.
        bool present = false;
        // Why a regular file that stands there could not be opened from the player (EIO, or
        // ENOTCONN for a player that has gone); 0 when it was opened, or is no file to read.
        int unreadable = 0;
    };
    struct Databases {
        DatabaseFile plain;       // iTunesDB
        DatabaseFile compressed;  // iTunesCDB
    };

    PlayerReport(const std::string& folderPath, const std::string& playerName);

    // The steps, in their order.
    void listVolumes();
    // Each database file is opened once: the bytes copied are the bytes decoded. The failure
    // line when one cannot be read from the player, which ends the report.
    std::string copyDatabases(Databases& databases);
    // The failure line of the database file `name` that could not be read from the player, with
    // what the report was doing then (" while reading the tracks") when it was past the copy.
    std::string unreadable(std::string_view name, int code, std::string_view during = {}) const;
    // Decodes the database the player keeps; the failure line when it cannot be read to its end.
    std::string decodeChosenDatabase(Databases databases);
    // The last two steps, once the database has been decoded; the summary is written with the
    // checks.
    void describeDevice();
    // The files below the player's music folder, listed on a thread of their own while the
    // database is decoded: the listing needs nothing from the decode. None without a player.
    std::future<std::optional<MusicFiles>> listMusicBeside() const;
    void checkLibrary(const std::optional<MusicFiles>& files);
    Outcome outcome(std::string message) const;

    // Decodes the open database `file` (inflated while it is read when `compressed`; no
    // descriptor reads as no database), named `path` in failures, into Songs and Playlist. Throws
    // what the reader raises, with reading_ naming the part it was reading; a failed inflation
    // ends the report as if it had come before the decode.
    void decode(platform::UniqueFd file, const std::string& path, bool compressed);
    // The player's folder failed to open with `playerError` when there is no `player`.
    static DatabaseFile openDatabase(const std::optional<platform::OpenFolder>& player, int playerError, const char* name);
    // How many threads decode a database of `databaseLength` bytes besides the report's own.
    static unsigned decodingThreads(std::uint64_t databaseLength);
    void passed(const char* step);
    std::string databasePath(const char* name) const;

    ReportFolder folder_;
    std::string playerName_;
    platform::PlistValue::Array log_;
    const char* reading_ = "database";  // then "tracks", then "playlists"
    // The player's folder, opened once by the database step; none when it could not be.
    std::optional<platform::OpenFolder> player_;
    int playerError_ = 0;
    // What the decode leaves for the last steps: the decoded file's name and first bytes, each
    // track's "p" (empty for a track without one), and the number of playlists.
    std::string decoded_;
    std::string databaseStart_;
    std::string locationBytes_;  // every track's "p", one after the other
    std::vector<std::pair<std::size_t, std::size_t>> locations_;  // offset and length in locationBytes_
    std::uint64_t playlists_ = 0;
    std::optional<DeviceReport> device_;  // the device step's facts, for the summary
};

} // namespace diagnostic
