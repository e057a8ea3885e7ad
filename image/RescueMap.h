// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace image {

// The map that GNU ddrescue keeps beside the image it writes (its "mapfile", once "logfile"):
// which areas of the image were rescued, and which were not (bad, not yet trimmed or scraped, not
// tried). Bytes of an area that was not rescued are zeros in the image: they were never read.
// Read from its text, every line checked; an area that the map does not describe counts as not
// tried. Immutable once read: safe on any thread.
class RescueMap {
public:
    enum class Fault {
        Unreadable,       // the file could not be read (`code` says why)
        TooLarge,         // larger than any map of a real disk
        NoStatusLine,     // no line but comments
        BadNumber,        // not an integer as C++ writes one (decimal, 0x hexadecimal, 0 octal), or past 2^63 - 1
        BadStatus,        // a status character that is none of the map's
        WrongFieldCount,  // a status line of other than 2 or 3 fields, a block of other than 3
        NotContiguous,    // a block that does not begin where the one before it ends
        PastTheEnd,       // a block whose end lies past 2^63 - 1
    };
    // Why a map cannot be used, and where.
    struct Failure {
        Fault fault = Fault::Unreadable;
        std::size_t line = 0;  // from 1; 0 for the file as a whole
        int code = 0;          // the system's reason, for Unreadable
        // In English, for standard error and the report: "line 7: a block must begin where the one before it ends".
        std::string describe() const;
    };
    struct Area {
        std::uint64_t begin;
        std::uint64_t end;
        bool operator==(const Area&) const = default;
    };

    // Maps larger than this are refused: ddrescue's lines take about 26 bytes, so that this
    // holds some ten million blocks, far more than a dying player's rescue leaves.
    static constexpr std::size_t largestMap = std::size_t{256} << 20;

    // The map in `text`; none with `failure` saying why.
    static std::optional<RescueMap> parse(std::string_view text, Failure& failure);
    // The map in the file at `path`; none with `failure` saying why.
    static std::optional<RescueMap> load(const std::string& path, Failure& failure);
    // The map beside the image at `imagePath`: the first of IMAGE.map, IMAGE.mapfile and IMAGE.log
    // that is a regular file; none when there is none.
    static std::optional<std::string> besideImage(const std::string& imagePath);

    // The areas that were rescued, in order, none touching another.
    const std::vector<Area>& rescued() const { return rescued_; }
    // The bytes of [begin, end) of the image that lie outside the rescued areas.
    std::uint64_t unrescuedIn(std::uint64_t begin, std::uint64_t end) const;
    // Whether any byte of [begin, end) lies outside the rescued areas.
    bool meetsUnrescued(std::uint64_t begin, std::uint64_t end) const { return unrescuedIn(begin, end) != 0; }

private:
    std::vector<Area> rescued_;
};

} // namespace image
