// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleCatalogue.h"

#include <cstdio>

namespace sample {
namespace {

// A title of 300 characters, some of them two bytes long, so longer than any file name.
std::string longTitle()
{
    // One round is 10 + 7 + 14 + 17 = 48 characters. Six rounds make 288, then "Long Drive" and "
    // a" reach 300; the six two-byte letters bring it to 306 bytes.
    const std::string words[] = {"Long Drive", " and on", " past the caf\u00e9", " into the night, "};
    std::string title;
    std::size_t characters = 0;
    for (std::size_t word = 0; characters < 300; ++word) {
        for (const char c : words[word % 4]) {
            // UTF-8 continuation bytes have the form 10xxxxxx: of the two bytes C3 A9, only C3
            // counts as a character.
            const bool startsCharacter = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            // Stops only at the start of a further character, so the last one is never cut in
            // half.
            if (startsCharacter && characters == 300)
                break;
            title += c;
            characters += startsCharacter ? 1 : 0;
        }
    }
    return title;
}

// The catalogue's figures of the song at `index` of the catalogue, and what the player counted of
// it since its last sync: every third song played again, some skipped, two rated anew.
void count(Track& track, std::uint32_t index)
{
    const std::uint32_t n = 101 + index;
    track.rating = static_cast<std::uint8_t>(20 * (n % 6));
    track.plays = n * 7 % 300;
    track.skips = n % 4;
    track.lastPlayed = n % 3 == 0 ? 0 : 3700000000U + n * 60;
    track.lastSkipped = track.skips == 0 ? 0 : 3710000000U + n * 60;
    track.added = 3660000000U + n;
    track.year = 2000 + n % 20;
    if (track.trackNumber == 0) {
        track.trackNumber = 1 + n % 12;
        track.trackCount = 12;
    }
    if (index % 3 == 1) {
        track.newPlays = 1 + index % 4;
        track.newLastPlayed = 3800000000U + index * 3600;
    }
    if (index % 5 == 2) {
        track.newSkips = 1;
        track.newLastSkipped = 3800000000U + index * 3600 + 1800;
    }
    if (index == 4 || index == 9)
        track.newRating = index == 4 ? 100 : 20;
}

} // namespace

std::vector<Track> tracks()
{
    static const char* const titles[] = {
        "Morning Scale", "Low Hum", "Bright Bell", "Quiet Room", "Second Wind", "Paper Boats",
        "Long Drive", "Open Window", "Small Hours", "Blue Line", "North Star", "Soft Rain",
        "Clockwork", "Harbour", "Slow Train", "Tin Roof", "Glass Bead", "Far Shore",
        "Lantern", "Copper Sky", "Cold Tea", "Warm Front", "Echo Park", "Last Call",
        "Wide Awake", "Salt Flats", "Birdsong", "Undertow", "Moth Light", "Evening Scale",
        "Still Water", "Coda"};
    static const char* const artists[] = {"The Sine Waves", "Pure Tone Trio", "Octave", "Café Bleu"};
    std::vector<Track> list;
    int index = 0;
    for (int folder = 0; folder < 9; ++folder) {
        for (int slot = 0; slot < 4; ++slot, ++index) {
            char folderName[8];
            char file[16];
            std::snprintf(folderName, sizeof folderName, "F%02d", folder);
            std::snprintf(file, sizeof file, "%c%c%c%c.wav", 'A' + index % 26, 'Z' - index % 26, 'C' + (index * 7) % 24,
                          'K' + (index * 3) % 16);
            const char* artist = artists[index % 4];
            list.push_back({folderName, file, titles[index % 32], artist,
                            std::string(artist) + (index % 2 == 0 ? ": First Light" : ": Night Songs"),
                            220.0 * (1.0 + index / 12.0), 0.4 + 0.05 * (index % 5)});
        }
    }
    // Names the player happened to give twice, in two folders: another song and the same one.
    list.push_back({"F06", "KQRT.wav", "Twin Name", "Octave", "Octave: Night Songs", 660.0, 0.5});
    list.push_back({"F02", "KQRT.wav", "Twin Name Too", "Octave", "Octave: Night Songs", 880.0, 0.45});
    list.push_back({"F07", list[5].file, list[5].title, list[5].artist, list[5].album, list[5].frequency, list[5].seconds});
    for (Track& track : list) {
        track.tagTitle = track.title;
        track.tagArtist = track.artist;
    }
    for (int only : {3, 12, 21, 30})
        list[only].tagArtist.clear();
    list[10].tagged = false;
    list[7].tagTitle = "Open Window/Closed Door";
    list[6].tagTitle = longTitle();
    // Another song under the same artist and title as song 4.
    list[20].tagTitle = list[4].tagTitle;
    list[20].tagArtist = list[4].tagArtist;
    // An album of two discs: the nine songs of "The Sine Waves: First Light", five on the first.
    std::uint32_t onAlbum = 0;
    for (Track& track : list) {
        if (track.album != "The Sine Waves: First Light")
            continue;
        track.discNumber = onAlbum < 5 ? 1 : 2;
        track.discCount = 2;
        track.trackNumber = onAlbum < 5 ? onAlbum + 1 : onAlbum - 4;
        track.trackCount = onAlbum < 5 ? 5 : 4;
        ++onAlbum;
    }
    // Songs the catalogue gives no album or no artist: one without an album; one without either,
    // whose tags name no artist either; one without an artist, which its tags name.
    list[13].album.clear();
    list[17].album.clear();
    list[17].artist.clear();
    list[17].tagArtist.clear();
    list[22].artist.clear();
    for (std::uint32_t i = 0; i < list.size(); ++i)
        count(list[i], i);
    return list;
}

std::vector<Track> catalogue()
{
    std::vector<Track> songs = tracks();
    songs.push_back(missingTrack());
    count(songs.back(), static_cast<std::uint32_t>(songs.size() - 1));
    return songs;
}

Track missingTrack()
{
    // The tag fields keep their defaults: tagged is true, but both texts are empty.
    return {"F03", "GONE.wav", "Lost in the Sync", "Octave", "Octave: Night Songs", 550.0, 0.5};
}

StrayFile strayFile()
{
    return {"F04", "XTRA.wav", "RIFF\x04\x00\x00\x00WAVE"};
}

// The serial number, build and GUID must agree with sysInfoExtended(), which writes the GUID
// without the 0x prefix.
std::string sysInfo()
{
    return "BoardHwName: iPod Q98\n"
           "pszSerialNumber: 8K7351ABY5N\n"
           "ModelNumStr: xB029\n"
           "FirewireGuid: 0x000A2700138A422B\n"
           "HddFirmwareRev: BU014B\n"
           "buildID: 0x01128000 (1.1.2)\n"
           "visibleBuildID: 0x01128000 (1.1.2)\n";
}

std::string sysInfoExtended()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "\t<key>BuildID</key>\n\t<string>0x01128000</string>\n"
           "\t<key>CorruptDataPartition</key>\n\t<false/>\n"
           "\t<key>CorruptFirmwarePartition</key>\n\t<false/>\n"
           "\t<key>DBVersion</key>\n\t<integer>3</integer>\n"
           "\t<key>FamilyID</key>\n\t<integer>11</integer>\n"
           "\t<key>FireWireGUID</key>\n\t<string>000A2700138A422B</string>\n"
           "\t<key>SerialNumber</key>\n\t<string>8K7351ABY5N</string>\n"
           "\t<key>VisibleBuildID</key>\n\t<string>0x01128000</string>\n"
           "</dict>\n</plist>\n";
}

} // namespace sample
