// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>
#include <vector>

// The bytes of song tags and of the containers that hold them, laid out by hand, for the sample
// player, the tests and the benchmarks: an ID3v2.4 tag, an ID3v1 tag, a RIFF or AIFF chunk,
// MPEG frames and whole minimal WAV, AIFF and MP4 files. Empty text leaves its field out.
namespace tagbytes {

// An ID3v2.4 tag with a title (TIT2) and an artist (TPE1) frame in UTF-8, padded with
// `padding` zero bytes.
std::string id3v2(const std::string& title, const std::string& artist, std::size_t padding = 0);

// An ID3v2.4 tag of the text frames `frames` (identifier and UTF-8 text: "TALB", "TPE2",
// "TRCK" "3/12", "TPOS" "1/2", ...), in that order, padded as `id3v2` pads.
std::string id3v2Frames(const std::vector<std::pair<std::string, std::string>>& frames, std::size_t padding = 0);

// The 128-byte ID3v1 tag that ends a file, fields cut to their 30 bytes.
std::string id3v1(const std::string& title, const std::string& artist);

// A chunk of a RIFF (little-endian sizes) or AIFF (big-endian sizes) file, padded to even length.
std::string riffChunk(const std::string& id, const std::string& payload);
std::string aiffChunk(const std::string& id, const std::string& payload);

// An MP4 box (atom): its 32-bit size, its four-letter type, its content.
std::string mp4Box(const std::string& type, const std::string& content);

// A minimal MP4 file ("ftyp", "moov" with the "udta/meta/ilst" title and artist items, then an
// "mdat" of `audio`).
std::string mp4File(const std::string& title, const std::string& artist, const std::string& audio);

// `count` silent MPEG-1 Layer III frames of 128 kbit/s at 44.1 kHz, 417 bytes each.
std::string mpegFrames(std::size_t count);

// A mono 16-bit WAV file at 8000 Hz of the samples `audio`, followed by `chunks` (tags).
std::string wavFile(const std::string& audio, const std::string& chunks);

// A mono 16-bit AIFF file at 8000 Hz of the samples `audio`, followed by `chunks` (tags).
std::string aiffFile(const std::string& audio, const std::string& chunks);

} // namespace tagbytes
