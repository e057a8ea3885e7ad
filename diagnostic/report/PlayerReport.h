// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceReport.h"
#include "FileHandle.h"
#include "ImageSubject.h"
#include "MusicFiles.h"
#include "PlayerDatabase.h"
#include "PlayerFiles.h"
#include "PlistValue.h"
#include "ReportFolder.h"
#include "RescuedFile.h"
#include "UnsyncedPlays.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class Host;
}

namespace diagnostic {

// Tracebox's report on one player, written into the report folder step by step: the removable
// media, or the partitions of the disk image the player is read from ("volumes"), byte copies of the player's database files ("iPodDB", "iPodCDB"), the
// database's tracks ("Songs") and playlists ("Playlist") decoded; then what the player is and
// where it is mounted ("Device", with byte copies of "SysInfo" and "SysInfoExtended", and of the
// files of its plays not yet synced, "Play Counts", "iTunesStats", "iTunesPState" and
// "OTGPlaylistInfo", when it has them), the tracks whose files are missing and the files no track names ("Checks"), and a few
// lines for a person ("Summary"); and the log of the steps passed ("DebugList"), written again
// after each step so that a report cut short shows where. A fact of the last two steps that
// cannot be read is left out and fails nothing. The player is reached through its files alone
// (player::PlayerFiles), whichever kind of player it is.
class PlayerReport {
public:
    struct Outcome {
        // 0 for a whole report; 2 when the database could not be read from the player or to
        // its end, a damaged one reported from its rescued copy too; otherwise 1 when the folder
        // kept part of the report from being written.
        int status = 0;
        // For standard error: one whole line for each failure, in the order they happened;
        // empty for a whole report, but for the files of the plays not yet synced that the
        // player gave only in part, which leave the report whole and the status 0.
        std::string message;
    };

    // Writes the report on the player mounted as the volume `playerName` of `host` (bytes: the
    // player lies at "/Volumes/NAME") into the folder at `folderPath`, a path of `host`'s system,
    // which is made when missing. A failure ends the report but is no exception: the outcome
    // tells it.
    static Outcome write(const platform::Host& host, const std::string& folderPath, const std::string& playerName);
    // The same on the player `player`, of any kind; `host` lists the volumes and holds the folder.
    static Outcome write(const platform::Host& host, const std::string& folderPath, const player::PlayerFiles& player);
    // The same on the player read from a disk image: "volumes" lists the image's partitions in
    // place of the mounted media, and "Device" adds what its file system says of itself.
    static Outcome write(const platform::Host& host, const std::string& folderPath, const ImageSubject& image);

private:
    // `player` is none when it could not be opened, with `playerError` the system's reason.
    PlayerReport(const platform::Host& host, const std::string& folderPath, std::string playerName,
                 const player::PlayerFiles* player, int playerError);
    Outcome run();

    // The steps, in their order.
    void listVolumes();
    // Each database file is opened once: the bytes copied are the bytes decoded. A file whose
    // reads fail on a player that still answers is copied as a rescue copies (RescuedFile), told
    // in damage_, and decoded as its copy holds it. Leaves the file that holds the database to
    // decode in `chosen`, or in rescued_ when it was damaged. The failure line when one cannot be read from the
    // player, which ends the report.
    std::string copyDatabases(player::PlayerDatabase& chosen);
    // The failure line of the database file `name` that could not be read from the player, with
    // what the report was doing then (" while reading the tracks") when it was past the copy.
    std::string unreadable(std::string_view name, int code, std::string_view during = {}) const;
    // Copies the database files and decodes the database the player keeps, while the music
    // folder is listed into `files` beside them; the failure line when the database cannot be
    // read to its end.
    std::string readDatabaseBesideMusic(std::optional<MusicFiles>& files);
    // Decodes the database; the failure line when it cannot be read to its end.
    std::string decodeChosenDatabase(player::PlayerDatabase chosen);
    // The last two steps, once the database has been decoded; the summary is written with the
    // checks.
    void describeDevice();
    // Part of the device step: byte copies, under their own names, of the files in which the
    // player keeps what was played on it since its last sync, where it has them. A damaged one is
    // copied as a rescue copies and told as a damaged database is, but in playDamage_; one that
    // cannot be read at all is left out and told too; a player gone leaves the rest out. Play
    // Counts is counted into plays_ from the bytes copied.
    void copyPlayFiles();
    // Whether there is no player to read from any more: none opened, or one that stopped answering.
    bool playerGone() const { return player_ == nullptr || !player_->answers(); }
    // `file`, damaged, read as a rescue reads it.
    std::shared_ptr<RescuedFile> rescue(std::unique_ptr<player::PlayerFile> file) const;
    // Copies the damaged file into the new file `copy`: what reads, zeros for the rest.
    platform::Status copyRescued(const RescuedFile& file, const std::string& copy);
    // Tells on standard error (a line added to `told`) that the copy `copy` of the player's file
    // `name` holds zeros for what could not be read; the same said for the summary.
    std::string tellDamage(std::string_view name, const std::string& copy, const RescuedFile& file, std::string& told) const;
    // `cutShort`: the database's decode failed, and the tracks and playlists are those before it.
    void checkLibrary(const std::optional<MusicFiles>& files, bool cutShort);
    Outcome outcome(std::string message) const;

    // Decodes `file` (inflated first when `compressed`; none reads as no database) into Songs and
    // Playlist. Throws what the reader raises, with reading_ naming the part it was reading.
    void decode(std::unique_ptr<player::PlayerFile> file, bool compressed);
    // The decode of `database` once it is open (`compressed`: being inflated from a file of
    // `compressedLength` bytes): `parsed` is set once its parser is made, and `initPassed` logs
    // the parser's init, which a compressed database's decode calls once its Songs are decoded.
    void decodeRecords(const std::shared_ptr<platform::FileHandle>& database, bool compressed,
                       std::uint64_t compressedLength, bool& parsed, const std::function<void()>& initPassed);
    // Opens one of the player's files; none, with the reason, when the player could not be opened.
    std::unique_ptr<player::PlayerFile> open(player::PlayerLayout::ControlFile file, platform::Status& status) const;
    void passed(const std::string& step);

    const platform::Host& host_;
    ReportFolder folder_;
    std::string playerName_;
    const player::PlayerFiles* player_;
    int playerError_;
    const ImageSubject* image_ = nullptr;  // when the player is read from a disk image
    platform::PlistValue::Array log_;
    const char* reading_ = "database";  // then "tracks", then "playlists"
    // What the decode leaves for the last steps: the decoded file's name and first bytes, each
    // track's "p" (empty for a track without one), and the number of playlists.
    std::string decoded_;
    std::string databaseStart_;
    std::string locationBytes_;  // every track's "p", one after the other
    std::vector<std::pair<std::size_t, std::size_t>> locations_;  // offset and length in locationBytes_
    std::uint64_t playlists_ = 0;
    bool tracksWhole_ = false;  // every track of the database was decoded
    std::optional<DeviceReport> device_;  // the device step's facts, for the summary
    std::shared_ptr<RescuedFile> rescued_;  // the database to decode, when it was damaged
    std::string damage_;                    // the lines for standard error on damaged database files
    std::vector<std::string> damaged_;      // the same for the summary
    std::string playDamage_;                // the lines for standard error on damaged files of the plays
    UnsyncedPlays plays_;                   // what Play Counts holds, for the summary
    bool logClosed_ = false;                // once a failure has named the log's last step
};

} // namespace diagnostic
