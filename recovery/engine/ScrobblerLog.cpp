// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScrobblerLog.h"

namespace recovery {
namespace {

std::string oneLine(std::string text)
{
    // Tabs part the fields and line breaks end the record, so one left in a title would shift or
    // split the line.
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace

ScrobblerLog::ScrobblerLog(std::string version) : version_(std::move(version)) {}

void ScrobblerLog::add(const PlayerCatalogue::Track& track, const SongFigures::Unsynced& unsynced)
{
    if (unsynced.plays == 0 || !unsynced.lastPlayed)
        return;
    // The length is rounded to the nearest second: 215500 ms gives 216, 215499 ms gives 215. An
    // unknown track number, 0, leaves its field empty but keeps its tab.
    lines_ += oneLine(track.artist) + '\t' + oneLine(track.album) + '\t' + oneLine(track.title) + '\t'
        + (track.trackNumber == 0 ? std::string() : std::to_string(track.trackNumber)) + '\t'
        + std::to_string((track.milliseconds + 500) / 1000) + "\tL\t" + std::to_string(*unsynced.lastPlayed) + "\t\n";
    plays_ += unsynced.plays;
}

std::string ScrobblerLog::text() const
{
    return "#AUDIOSCROBBLER/1.1\n#TZ/UTC\n#CLIENT/Songlift " + version_ + '\n' + lines_;
}

} // namespace recovery
