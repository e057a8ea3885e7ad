// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecoveryWorker.h"

#include "DiskOrder.h"
#include "FlatFolder.h"
#include "Host.h"
#include "LibraryTable.h"
#include "MachineFiles.h"
#include "MountedPlayer.h"
#include "PathString.h"
#include "PlayerCatalogue.h"
#include "PlayerWatch.h"
#include "PlaylistFiles.h"
#include "ProgressTally.h"
#include "QuickCheck.h"
#include "RatingTags.h"
#include "ScrobblerLog.h"
#include "SongFigures.h"
#include "SongName.h"
#include "SortedFolder.h"
#include "TagReader.h"
#include "TagNamer.h"
#include "PlaysSinceSync.h"
#include "WatchedSong.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <vector>

namespace recovery {
namespace {

using player::PlayerFiles;
using CopyList = std::vector<PlayerFiles::MusicEntry>;

// Why a file of the player could not be opened; `kind` is what the listing found.
CopyFailure sourceFailure(int code, PlayerFiles::EntryKind kind)
{
    const bool link = kind == PlayerFiles::EntryKind::Link;
    switch (code) {
    case EXDEV: return CopyFailure::LinkOutsidePlayer;
    case EISDIR: return link ? CopyFailure::LinkToFolder : CopyFailure::NotARegularFile;
    case EINVAL: return CopyFailure::NotARegularFile;
    case ENOENT:
    case ELOOP: return link ? CopyFailure::LinkToNothing : CopyFailure::UnreadableOnPlayer;
    default: return CopyFailure::UnreadableOnPlayer;
    }
}

CopyFailure copyFailure(const FlatFolder::Result& result)
{
    const int code = result.status.code();
    if (code == ENOSPC || code == EDQUOT)
        return CopyFailure::NoSpace;
    if (code == EFBIG)
        return CopyFailure::TooLargeForTheDisk;
    return result.status.operation() == platform::MachineFiles::readOperation ? CopyFailure::UnreadableOnPlayer
                                                                             : CopyFailure::CouldNotWrite;
}

// How often a file that failed on a player that went silent is tried again once it answers.
constexpr int triesAfterASilence = 3;

// Whether a player whose own folder could not be opened, for `code`, is no longer connected: its
// mount point is gone, or the file system mounted there no longer answers. Any other reason (a
// folder this user may not read, say) is a music folder that could not be read, or none at all
// (ENOTDIR).
bool playerFolderGone(int code) { return code == ENOENT || code == EIO || PlayerWatch::meansDeviceGone(code); }

// Whether the music folder could not be listed, for `code`, because there is none: it is missing,
// is no folder, or is reached through a link. Any other reason is a music folder that could not
// be read.
bool noMusicFolder(int code) { return code == ENOENT || code == ENOTDIR || code == ELOOP || code == EXDEV; }

// The summary of a recovery of a player that is no longer connected: nothing is made.
RecoverySummary playerGone(const std::string& volumeName, ProgressListener& listener)
{
    RecoverySummary summary;
    summary.player = volumeName;
    summary.playerGone = true;
    summary.outputFolderMade = false;
    listener.setMaxValue(0);
    return summary;
}

// The output folder, made with its missing parents (so that a home without a desktop folder loses
// nothing) and rid of the temporaries a killed recovery left; none when it cannot be made, and
// `status` says why.
std::optional<FlatFolder> openOutputFolder(const platform::Host& host, platform::Status& status)
{
    auto folder = FlatFolder::open(host, RecoveryWorker::outputFolder, status);
    if (folder)
        folder->removeLeftoverTemporaries();
    return folder;
}

void noteFailure(RecoverySummary& summary, const PlayerFiles::MusicEntry& entry, CopyFailure reason)
{
    summary.failed.push_back({entry.path, reason});
}

// What became of one entry of the copy list.
struct EntryOutcome {
    FlatFolder::Outcome outcome = FlatFolder::Outcome::Failed;
    CopyFailure reason = CopyFailure::UnreadableOnPlayer;  // why it failed
    int code = 0;  // the system's reason for a failure to open or read the file on the player
    std::string name;  // the name the file has in the output folder, unless it failed
    std::uint64_t unreadable = 0;  // Copied: the bytes that could not be read
    std::uint64_t size = 0;        // Copied: the bytes of the copy
    bool diskFilled = false;       // Failed: the output disk filled up meanwhile
    std::uint64_t guessed = 0;     // Copied: the bytes read from a guessed place
    bool ratingsRefused = false;   // Copied: the copy could not take its ratings
};

// What a recovery that keeps the ratings knows of the songs of its copy list: each entry's
// catalogue track (none where the catalogue has none), whether it is to be rated, and its
// figures; and the plays since the last sync, by the catalogue's track order.
struct Rated {
    std::vector<const PlayerCatalogue::Track*> tracks;
    std::vector<bool> wanted;
    std::vector<SongFigures> figures;
    std::vector<SongFigures::Unsynced> unsynced;
    // The player's plays since the last sync were left out: its Play Counts held something, but
    // not one entry for each of the catalogue's tracks.
    bool unsyncedUnmatched = false;
};

// Whether the entry `since` of a Play Counts file adds anything to its track's figures.
bool addsAnything(const SongFigures::Unsynced& since)
{
    return since.plays != 0 || since.skips != 0 || since.lastPlayed || since.lastSkipped || since.rating;
}

Rated ratedOf(const PlayerCatalogue& catalogue, const CopyList& copyList, std::vector<SongFigures::Unsynced> unsynced)
{
    Rated rated;
    // Entry i belongs to track i only in the file the player wrote beside this catalogue; one of
    // another length was left by whatever rewrote the database, and would give its plays to the
    // wrong songs.
    if (unsynced.size() == catalogue.tracks().size())
        rated.unsynced = std::move(unsynced);
    else
        rated.unsyncedUnmatched = std::any_of(unsynced.begin(), unsynced.end(), addsAnything);
    rated.tracks.reserve(copyList.size());
    rated.wanted.reserve(copyList.size());
    rated.figures.reserve(copyList.size());
    for (const PlayerFiles::MusicEntry& entry : copyList) {
        const PlayerCatalogue::Track* track = catalogue.trackOfFile(entry.path);
        rated.tracks.push_back(track);
        rated.wanted.push_back(track != nullptr);
        const SongFigures::Unsynced* since =
            track && track->position < rated.unsynced.size() ? &rated.unsynced[track->position] : nullptr;
        rated.figures.push_back(track ? SongFigures::of(*track, since) : SongFigures{});
    }
    return rated;
}

// Whether `copy`, a failure, may be the player's rather than its file's: a file that could not be
// read or was no longer found.
bool mayBeThePlayers(const EntryOutcome& copy)
{
    return copy.code != 0 && (copy.reason == CopyFailure::UnreadableOnPlayer || copy.reason == CopyFailure::LinkToNothing);
}

// The name after the player's catalogue of the file at `path` below the music folder, named
// `ownName`: none when the catalogue has no entry for it or no title.
std::optional<std::string> nameAfterCatalogue(const PlayerCatalogue* catalogue, const std::string& path,
                                              std::string_view ownName)
{
    const PlayerCatalogue::Track* track = catalogue ? catalogue->trackOfFile(path) : nullptr;
    if (!track || nameSafeText(track->title).empty())
        return std::nullopt;
    return songFileName(SongTags{track->artist, track->title}, ownName);
}

// The place in the sorted folder of the file at `path` below the music folder, whose tags are
// `tags`: the catalogue's fields where `catalogue` has them, the tags' for the rest.
AlbumPath placeOf(const PlayerCatalogue* catalogue, std::optional<SongTags> tags, const std::string& path)
{
    const std::string ownName = platform::lastPathComponent(path);
    const PlayerCatalogue::Track* track = catalogue ? catalogue->trackOfFile(path) : nullptr;
    if (track) {
        SongTags details = tags.value_or(SongTags{});
        const auto prefer = [](std::string& field, const std::string& known) {
            if (!nameSafeText(known).empty())
                field = known;
        };
        prefer(details.title, track->title);
        prefer(details.artist, track->artist);
        prefer(details.album, track->album);
        prefer(details.albumArtist, track->albumArtist);
        if (track->trackNumber != 0)
            details.track = track->trackNumber;
        if (track->discNumber != 0)
            details.disc = track->discNumber;
        tags = details;
    }
    return AlbumPath::of(tags, ownName);
}

// Copies `entry`, entry `index` of the copy list, from `player` into `folder` under the name
// `namer` gives it where it `namesAfterTags` (the catalogue's, where `catalogue` has one, before
// it), or its own name; `progress` hears of each piece written. An entry that the quick check
// found `there` is not opened. With `sorted`, the namer gives the song's AlbumPath as text, and
// the song goes into its album's folder. The song is read through `watch`, which waits for a
// player that stops answering meanwhile, and `tally` hears of its damaged parts. A song `rated`
// takes the bytes of its ratings that the namer prepared, where it did.
EntryOutcome copyEntry(const PlayerFiles& player, const PlayerFiles::MusicEntry& entry, std::size_t index,
                       TagNamer* namer, bool namesAfterTags, const PlayerCatalogue* catalogue,
                       const std::optional<std::string>& there, const FlatFolder& folder, const SortedFolder* sorted,
                       const platform::MachineFiles::CopyProgress& progress, PlayerWatch& watch, ProgressTally& tally,
                       const Rated* rated)
{
    const bool rate = rated && rated->wanted[index];
    if (there)
        return {FlatFolder::Outcome::AlreadyThere, CopyFailure::UnreadableOnPlayer, 0, *there};
    if (entry.kind == PlayerFiles::EntryKind::Other)
        return {FlatFolder::Outcome::Failed, CopyFailure::NotARegularFile};
    platform::Status status;
    std::unique_ptr<player::PlayerFile> opened = player.openMusic(entry, status);
    if (!opened)
        return {FlatFolder::Outcome::Failed, sourceFailure(status.code(), entry.kind), status.code()};
    const auto song = std::make_unique<WatchedSong>(std::move(opened), entry, watch, &tally);
    struct stat info = song->state();
    const CopyNote::Source from{player.volumeName(), entry.path};
    // A song there by its note needs no name, and so no tag read.
    if (namesAfterTags)
        if (std::optional<std::string> byNote =
                sorted ? sorted->findSorted(info, from, rate) : folder.findNamedAfterTags(info, from, rate))
            return {FlatFolder::Outcome::AlreadyThere, CopyFailure::UnreadableOnPlayer, 0, std::move(*byNote)};
    // The namer is asked all the same: it gives the file back the access time its read moved.
    // Under their own names it read only the songs to be rated.
    TagNamer::Named read{platform::lastPathComponent(entry.path)};
    if (namer && (namesAfterTags || rate))
        read = namer->nameOf(index, *song, info);
    std::string name = std::move(read.name);
    if (namesAfterTags && !sorted)
        if (std::optional<std::string> named = nameAfterCatalogue(catalogue, entry.path, platform::lastPathComponent(entry.path)))
            name = std::move(*named);
    std::optional<FlatFolder::Amendment> amendment;
    if (rate)
        amendment = FlatFolder::Amendment{[figures = &rated->figures[index], ahead = read.prepared ? &*read.prepared : nullptr](
                                              int fd, const std::string& copyName) {
            switch (RatingTags::write(fd, copyName, *figures, ahead)) {
            case RatingTags::Outcome::Written: return FlatFolder::Amendment::Outcome::Written;
            case RatingTags::Outcome::Refused: return FlatFolder::Amendment::Outcome::Refused;
            case RatingTags::Outcome::Spoiled: break;
            }
            return FlatFolder::Amendment::Outcome::Spoiled;
        }};
    const FlatFolder::Amendment* amend = amendment ? &*amendment : nullptr;
    // The sorting namer gives every song an album path; a name of any other form would put the
    // song at the top, as the flat folder does, rather than lose it.
    const std::optional<AlbumPath> place = sorted ? AlbumPath::parse(name) : std::nullopt;
    FlatFolder::Result result =
        place ? sorted->add(*song, info, *place, from, progress, amend)
              : folder.add(*song, info, name, from, namesAfterTags ? Naming::AfterTags : Naming::OwnNames, progress, amend);
    if (result.outcome != FlatFolder::Outcome::Failed) {
        // A copy found there by its content has no size of its own: it has the song's.
        const std::uint64_t size = result.size != 0 ? result.size : static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
        const std::uint64_t guessed = RescueCopy::bytesOf(RescueCopy::doubtfulOf(*song, size, result.unreadable));
        const std::uint64_t unreadable = RescueCopy::bytesOf(result.unreadable);
        // A song copied whole is one the player gave: the watch reads it again to tell whether
        // the player answers.
        if (result.outcome == FlatFolder::Outcome::Copied && result.size > 0 && unreadable == 0)
            watch.keep(song->release());
        EntryOutcome outcome{result.outcome, CopyFailure::UnreadableOnPlayer, 0, std::move(result.name), unreadable,
                             guessed > 0 ? size : result.size, false, guessed};
        outcome.ratingsRefused = result.amendmentRefused;
        return outcome;
    }
    const CopyFailure reason = copyFailure(result);
    return {result.outcome, reason, reason == CopyFailure::UnreadableOnPlayer ? result.status.code() : 0, {}, 0, 0,
            result.diskFilled};
}

// The order in which the files of `copyList` are copied: the disk's, where `player` tells the
// places of the files not `there` already (DiskOrder); the names the files ask for are their
// own, or with a `catalogue` its names, where it has one for every file.
std::vector<std::size_t> copyOrder(const PlayerFiles& player, const CopyList& copyList,
                                   const std::vector<std::optional<std::string>>& there, const PlayerCatalogue* catalogue,
                                   Naming naming, std::stop_token stop)
{
    // Only the files to be read need a place.
    CopyList toRead;
    for (std::size_t index = 0; index < copyList.size(); ++index)
        if (!there[index])
            toRead.push_back(copyList[index]);
    const std::vector<std::optional<std::uint64_t>> found =
        toRead.empty() ? std::vector<std::optional<std::uint64_t>>() : player.placesOnDisk(toRead, std::move(stop));
    std::vector<std::size_t> listingOrder(copyList.size());
    std::iota(listingOrder.begin(), listingOrder.end(), std::size_t{0});
    if (std::none_of(found.begin(), found.end(), [](const auto& place) { return place.has_value(); }))
        return listingOrder;
    std::vector<std::optional<std::uint64_t>> places(copyList.size());
    for (std::size_t index = 0, read = 0; index < copyList.size() && read < found.size(); ++index)
        if (!there[index])
            places[index] = found[read++];
    std::vector<std::optional<std::string>> keys(copyList.size());
    for (std::size_t index = 0; index < copyList.size(); ++index) {
        const std::string ownName = platform::lastPathComponent(copyList[index].path);
        if (naming == Naming::OwnNames)
            keys[index] = DiskOrder::nameKey(ownName);
        else if (std::optional<std::string> named = nameAfterCatalogue(catalogue, copyList[index].path, ownName))
            keys[index] = DiskOrder::nameKey(*named);
        else
            return listingOrder;
    }
    return DiskOrder::of(places, keys);
}

// `summary`'s files, noted in the copy's order, back in the listing's order.
void inListingOrder(RecoverySummary& summary, const CopyList& copyList)
{
    std::unordered_map<std::string_view, std::size_t> listed;
    for (std::size_t index = 0; index < copyList.size(); ++index)
        listed.emplace(copyList[index].path, index);
    const auto byListing = [&](const auto& a, const auto& b) { return listed[a.path] < listed[b.path]; };
    std::stable_sort(summary.failed.begin(), summary.failed.end(), byListing);
    std::stable_sort(summary.damaged.begin(), summary.damaged.end(), byListing);
}

// `rated`, of the listing, for the copy list of the listing's entries `order`.
Rated inOrder(Rated rated, const std::vector<std::size_t>& order)
{
    Rated reordered;
    reordered.unsynced = std::move(rated.unsynced);
    reordered.unsyncedUnmatched = rated.unsyncedUnmatched;
    for (const std::size_t index : order) {
        reordered.tracks.push_back(rated.tracks[index]);
        reordered.wanted.push_back(rated.wanted[index]);
        reordered.figures.push_back(std::move(rated.figures[index]));
    }
    return reordered;
}

// Writes the library table `library` and, where the player holds plays since its last sync, the
// scrobbling log of them into `folder`; `summary` hears how that went.
void writeRatingFiles(const FlatFolder& folder, const LibraryTable& library, const PlayerCatalogue* catalogue,
                      const Rated* rated, RatingSummary& summary)
{
    if (!library.empty()) {
        const FlatFolder::Result table = folder.putOwnBytes(library.text(), LibraryTable::fileName);
        if (table.outcome == FlatFolder::Outcome::Failed)
            summary.libraryFailure = table.status;
    }
    if (!catalogue || !rated)
        return;
    ScrobblerLog log(PROGRAM_VERSION);
    for (const PlayerCatalogue::Track& track : catalogue->tracks())
        if (track.position < rated->unsynced.size())
            log.add(track, rated->unsynced[track.position]);
    if (log.empty())
        return;
    const FlatFolder::Result written = folder.putOwnBytes(log.text(), ScrobblerLog::fileName);
    if (written.outcome == FlatFolder::Outcome::Failed)
        summary.logFailure = written.status;
    else
        summary.unsyncedPlays = log.plays();
}

// The recovery of `player`, of the volume `volumeName`, whose music folder could not be listed
// when `player` is none, for the reason `unopened`. A mounted player whose folder no longer holds
// the player's control folder is a file system that ended and left its empty mount point.
RecoverySummary recover(const platform::Host& host, const std::string& volumeName, const PlayerFiles* player,
                        const platform::Status& unopened, bool mounted, ProgressListener& listener,
                        std::stop_token stop, Naming naming, RecoveryWorker::Playlists playlists,
                        RecoveryWorker::Folders folders, RecoveryWorker::Ratings ratings,
                        std::chrono::milliseconds silence)
{
    const bool sorting = folders == RecoveryWorker::Folders::ByArtistAndAlbum;
    const bool keepRatings = ratings == RecoveryWorker::Ratings::Keep;
    RecoverySummary summary;
    summary.player = volumeName;
    summary.outputFolder = host.shownPath(RecoveryWorker::outputFolder);
    platform::Status status = unopened;
    const std::optional<CopyList> listed =
        player ? player->listMusic(status, summary.unlistedFolders) : std::nullopt;
    // A player that is gone gets no output folder: there is nothing to put in it.
    if (player && !listed
        && (!player->answers()
            || (mounted && status.code() == ENOENT && !player->listFolder(player::PlayerLayout::controlFolder))))
        return playerGone(volumeName, listener);
    // Nor does one whose music folder could not be read: there is nothing to copy, and the
    // summary says why.
    if (!listed && !noMusicFolder(status.code())) {
        summary.musicFolderFailure = status;
        summary.outputFolderMade = false;
        listener.setMaxValue(0);
        return summary;
    }
    CopyList listing = listed.value_or(CopyList{});
    // The catalogue is read once, before the copy, and only when something asks for it.
    std::optional<PlayerCatalogue> catalogue;
    if (player && (naming == Naming::AfterTags || sorting || playlists == RecoveryWorker::Playlists::Write || keepRatings))
        catalogue = PlayerCatalogue::read(*player);
    std::optional<Rated> rated;
    if (catalogue && keepRatings)
        rated = ratedOf(*catalogue, listing, PlaysSinceSync::read(*player));
    std::optional<PlaylistFiles> lists;
    if (catalogue && playlists == RecoveryWorker::Playlists::Write)
        lists.emplace(*catalogue, listing, summary.unlistedFolders);
    const std::optional<FlatFolder> folder = openOutputFolder(host, summary.outputFolderFailure);
    listener.setMaxValue(static_cast<double>(listing.size()));
    // One look at each file on the player gives the counts their bytes and the quick check its states.
    QuickCheck::States listingStates =
        player ? player->lookAtMusic(listing, stop) : QuickCheck::States(listing.size());
    // Under their own names the files already there are found before they are opened, and before
    // the order is chosen: the places of those are not asked for.
    std::vector<std::optional<std::string>> listingThere(listing.size());
    if (naming == Naming::OwnNames && !sorting && folder && player && !folder->startedEmpty()) {
        QuickCheck quick(*folder, listingStates, listing, volumeName, rated ? &rated->wanted : nullptr);
        for (std::size_t index = 0; index < listing.size() && !stop.stop_requested(); ++index)
            listingThere[index] = quick.nameThere(index);
    }
    // The files are copied in the disk's order; what they are named, and the lists, is as in the
    // listing's. Sorted into album folders, a song's name is known only from its tags, once it is
    // read: any two may share a name, so the listing's order holds.
    const std::vector<std::size_t> order =
        player && !sorting ? copyOrder(*player, listing, listingThere, catalogue ? &*catalogue : nullptr, naming, stop)
               : std::vector<std::size_t>();
    const bool reordered = !std::is_sorted(order.begin(), order.end());
    CopyList copyList;
    QuickCheck::States states;
    std::vector<std::optional<std::string>> there;
    if (reordered) {
        for (const std::size_t index : order) {
            copyList.push_back(listing[index]);
            states.push_back(listingStates[index]);
            there.push_back(std::move(listingThere[index]));
        }
    } else {
        copyList = std::move(listing);
        states = std::move(listingStates);
        there = std::move(listingThere);
    }
    if (reordered && rated)
        rated = inOrder(std::move(*rated), order);
    ProgressTally tally(listener, ProgressTally::sizesOf(states));
    const platform::MachineFiles::CopyProgress moved = [&tally](std::size_t bytes) { tally.moved(bytes); };

    std::optional<SortedFolder> sorted;
    if (sorting && folder)
        sorted.emplace(*folder);
    // The tags are read ahead on a thread of their own, so that the copy seldom waits for them,
    // and so are the bytes that write the ratings into the copies.
    const bool namesAfterTags = naming == Naming::AfterTags || sorted;
    std::optional<TagNamer> namer;
    if ((namesAfterTags || rated) && folder && player) {
        const PlayerCatalogue* known = catalogue ? &*catalogue : nullptr;
        // A rated song's tags come from the same read as its ratings' bytes, where that read
        // prepared them.
        const TagNamer::Name name = [&, known](const player::PlayerFile& song, std::size_t index) {
            const std::string& path = copyList[index].path;
            const std::string ownName = platform::lastPathComponent(path);
            TagNamer::Named named;
            std::optional<SongTags> tags;
            bool tagsRead = false;
            if (rated && rated->wanted[index])
                named.prepared = RatingTags::prepare(song, ownName, rated->figures[index],
                                                     namesAfterTags ? &tags : nullptr, &tagsRead);
            if (!namesAfterTags) {
                named.name = ownName;
                return named;
            }
            if (!tagsRead)
                tags = TagReader::read(song, ownName);
            named.name = sorted ? placeOf(known, std::move(tags), path).text() : songFileName(tags, ownName);
            return named;
        };
        namer.emplace(
            copyList,
            [&](const PlayerFiles::MusicEntry& entry, std::size_t index) -> std::unique_ptr<player::PlayerFile> {
                const bool rate = rated && rated->wanted[index];
                // Under their own names only the songs to be rated are read ahead, and not those
                // already there.
                if (!namesAfterTags && (!rate || there[index]))
                    return nullptr;
                platform::Status why;
                std::unique_ptr<player::PlayerFile> song = player->openMusic(entry, why);
                // The copy takes a song there by its note for there before it asks for a name.
                const CopyNote::Source from{volumeName, entry.path};
                if (song && namesAfterTags
                    && (sorted ? sorted->findSorted(song->state(), from, rate)
                               : folder->findNamedAfterTags(song->state(), from, rate)))
                    song.reset();
                return song;
            },
            name);
    }
    summary.files = copyList.size();
    summary.outputFolderMade = folder.has_value();
    // Without the player there is no copy list, and so nothing to watch.
    std::optional<PlayerWatch> watch;
    if (player)
        watch.emplace(*player, stop, &tally, host.resolve(player->shownPath()), silence);
    std::optional<LibraryTable> library;
    if (keepRatings) {
        summary.ratings.emplace();
        summary.ratings->unsyncedUnmatched = rated && rated->unsyncedUnmatched;
        library.emplace();
    }
    for (std::size_t index = 0; index < copyList.size() && !stop.stop_requested(); ++index) {
        listener.incrementBy(1.0);
        const PlayerFiles::MusicEntry& entry = copyList[index];
        // Without a folder no file is tried: the summary tells the folder's failure once.
        if (!folder) {
            tally.fileDone(false);
            continue;
        }
        // Without the player there is no copy list, so `player` is there. A file that fails
        // because the player stopped answering is tried again once it answers (a few times, for
        // a player that keeps going silent); one gone, or silent for the longest silence, would
        // fail every file left, each maybe after a time-out of its own: the rest is not tried.
        EntryOutcome copy;
        PlayerWatch::Answer answer = PlayerWatch::Answer::Answers;
        int tries = 0;
        do {
            copy = copyEntry(*player, entry, index, namer ? &*namer : nullptr, namesAfterTags,
                             catalogue ? &*catalogue : nullptr,
                             there[index], *folder, sorted ? &*sorted : nullptr, moved, *watch, tally,
                             rated ? &*rated : nullptr);
            if (mayBeThePlayers(copy) && !stop.stop_requested())
                answer = watch->awaitAnswer(copy.code, {});
        } while (answer == PlayerWatch::Answer::Back && mayBeThePlayers(copy) && ++tries < triesAfterASilence);
        // A copy abandoned for a stop is no failure of its file.
        if (mayBeThePlayers(copy) && stop.stop_requested())
            break;
        if (mayBeThePlayers(copy) && answer == PlayerWatch::Answer::Gone) {
            summary.stoppedAnsweringAfter = index;
            break;
        }
        switch (copy.outcome) {
        case FlatFolder::Outcome::Copied: ++summary.copied; break;
        case FlatFolder::Outcome::AlreadyThere: ++summary.alreadyThere; break;
        case FlatFolder::Outcome::Failed: noteFailure(summary, entry, copy.reason); break;
        }
        if (copy.outcome != FlatFolder::Outcome::Failed && (copy.unreadable > 0 || copy.guessed > 0))
            summary.damaged.push_back({entry.path, copy.name, copy.unreadable, copy.size, copy.guessed});
        tally.fileDone(copy.outcome != FlatFolder::Outcome::Failed);
        if (lists && copy.outcome != FlatFolder::Outcome::Failed)
            lists->songInFolder(reordered ? order[index] : index, copy.name);
        if (library && copy.outcome != FlatFolder::Outcome::Failed)
            library->add(copy.name, rated ? rated->tracks[index] : nullptr, rated ? rated->figures[index] : SongFigures{});
        if (copy.ratingsRefused)
            ++summary.ratings->refused;
        // A full disk would fail every file left: the rest is not tried.
        if (copy.diskFilled) {
            summary.diskFullAfter = index;
            break;
        }
    }
    // A table of part of the songs would replace that of all of them.
    if (library && folder && !stop.stop_requested() && !summary.stoppedAnsweringAfter && !summary.diskFullAfter)
        writeRatingFiles(*folder, *library, catalogue ? &*catalogue : nullptr, rated ? &*rated : nullptr,
                         *summary.ratings);
    if (playlists == RecoveryWorker::Playlists::Write && !stop.stop_requested()) {
        PlaylistSummary written;
        if (!catalogue)
            written.catalogueRead = false;
        else if (folder)
            written = lists->write(*folder);
        else
            written.failed = catalogue->playlists().size();
        summary.playlists = written;
    }
    if (reordered)
        inListingOrder(summary, listing);
    return summary;
}

} // namespace

RecoverySummary RecoveryWorker::run(const platform::Host& host, const std::string& volumeName, ProgressListener& listener,
                                    std::stop_token stop, Naming naming, Playlists playlists, Folders folders,
                                    Ratings ratings, std::chrono::milliseconds silence)
{
    platform::Status status;
    const std::unique_ptr<player::MountedPlayer> player = player::MountedPlayer::open(host, volumeName, status);
    if (!player && playerFolderGone(status.code()))
        return playerGone(volumeName, listener);
    return recover(host, volumeName, player.get(), status, true, listener, std::move(stop), naming, playlists,
                   folders, ratings, silence);
}

RecoverySummary RecoveryWorker::run(const platform::Host& host, const PlayerFiles& player, ProgressListener& listener,
                                    std::stop_token stop, Naming naming, Playlists playlists, Folders folders,
                                    Ratings ratings, std::chrono::milliseconds silence)
{
    return recover(host, player.volumeName(), &player, platform::Status::success(), false, listener, std::move(stop),
                   naming, playlists, folders, ratings, silence);
}

} // namespace recovery
