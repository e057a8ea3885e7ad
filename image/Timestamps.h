// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>

namespace image {

// The times of the FAT family's directory entries as the system's struct timespec. FAT keeps the
// local time of whoever wrote it and no zone: it is read as UTC. exFAT may add the writer's offset
// from UTC, which is then taken off.
class Timestamps {
public:
    // A FAT date and time (2-second steps) with `centiseconds` (0 to 199) added; the epoch for a
    // date that is no day (a zero date, month 13).
    static timespec fat(std::uint16_t date, std::uint16_t time, std::uint8_t centiseconds = 0);
    // An exFAT timestamp, its 10-millisecond increment and its UTC offset byte.
    static timespec exfat(std::uint32_t stamp, std::uint8_t tenMilliseconds, std::uint8_t utcOffset);
};

} // namespace image
