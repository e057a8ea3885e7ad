// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace player {

// A track's location as the player's database gives it, ":iPod_Control:Music:F00:ABCD.mp3", and
// the file it names; and names compared as the players' file systems (FAT, HFS+) compare them,
// with ASCII letters of either case alike and every other byte as it is.
class TrackLocation {
public:
    // The place below the music folder of `location` (":iPod_Control:Music:F00:ABCD.mp3" gives
    // "F00/ABCD.mp3"), the folder's own name compared as the players compare names; empty for a
    // location that lies elsewhere or names the music folder itself.
    static std::string fileOfLocation(std::string_view location);
    // The location of `file`, a path below the music folder ("F00/ABCD.mp3"), in the database's
    // form.
    static std::string locationOfFile(std::string_view file);
    // The key that two paths below the top of the volume share when the players' file systems
    // take them for one file: letters folded as `folded` does, ":" and "/" alike (a location parts
    // its components with ":", and HFS+ shows a "/" in a name as ":"), a leading ":" of the
    // database's form left out. "iPod_Control/Music/F00/AB:C.mp3" and
    // ":IPOD_CONTROL:MUSIC:F00:ab/c.MP3" share "ipod_control/music/f00/ab/c.mp3".
    static std::string comparedPath(std::string_view path);
    // The same into `key`, whose memory serves call after call.
    static void comparedPath(std::string_view path, std::string& key);
    // `name` with its ASCII letters in lower case: equal for two names the players take for one.
    static std::string folded(std::string_view name);
    static char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
    // A byte of a path as comparedPath makes it: folded, ":" as "/".
    static char compared(char c) { return c == ':' ? '/' : folded(c); }
};

} // namespace player
