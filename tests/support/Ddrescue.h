// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// GNU ddrescue, the yardstick of reading a dying disk: run over one file (of a faulty player) as
// a careful user runs it, with direct reads that bypass the kernel's cache (-d), sectors of 512
// bytes (-b 512) and three retry passes over the sectors that failed (-r3), into an output file
// with a mapfile, and what it rescued read back.
//
//     if (const std::string why = Ddrescue::unavailable(); !why.empty())
//         GTEST_SKIP() << why;
//     const Ddrescue::Result result = Ddrescue::rescue(player(song), tree / "rescue");
//     ASSERT_EQ(result.failure, "");
class Ddrescue {
public:
    // One area of the mapfile: `size` bytes from `position`, with ddrescue's status for them:
    // '+' rescued, '-' a bad sector, '*' not yet trimmed, '/' not yet scraped, '?' not tried.
    struct Area {
        std::uint64_t position = 0;
        std::uint64_t size = 0;
        char status = '?';
        bool operator==(const Area&) const = default;
    };

    struct Result {
        // Why ddrescue did not run to its end or left a mapfile that cannot be read, with what it
        // said; empty when it did. ddrescue's status for a run that read all it could is 0, even
        // with sectors left bad.
        std::string failure;
        int exitStatus = -1;
        // The output file: the rescued bytes at their places, zeros in the areas not rescued (and
        // shorter than the input when its end was not rescued).
        std::string bytes;
        // The mapfile's areas, in order, covering the input from its start.
        std::vector<Area> areas;
        // What ddrescue printed.
        std::string log;

        // The bytes of the areas with `status`.
        std::uint64_t bytesWith(char status) const;
    };

    // How long a run may take before it is stopped and counted as failed.
    static constexpr std::chrono::minutes runLimit{5};

    // Why ddrescue cannot be run here (no ddrescue on PATH, with Debian's package for it); empty
    // when it can. Asked once per process.
    static std::string unavailable();

    // Rescues the file `input` into the folder `folder` (made when missing; its files "output",
    // "mapfile" and "log" are replaced). Blocks until ddrescue ends, or runLimit has passed.
    static Result rescue(const std::string& input, const std::string& folder);

    // The areas of a mapfile's text; none when it is not a mapfile (no status line, an area
    // that is not "POSITION SIZE STATUS" with a known status, areas that do not follow one
    // another from position 0).
    static std::optional<std::vector<Area>> readMap(const std::string& text);
};

} // namespace testing_support
