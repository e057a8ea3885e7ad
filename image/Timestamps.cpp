// SPDX-License-Identifier: GPL-3.0-or-later
#include "Timestamps.h"

#include <algorithm>

namespace image {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days. For 1970-01-01 the era is 4 and the day in it 135080,
    // so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

} // namespace

timespec Timestamps::fat(std::uint16_t date, std::uint16_t time, std::uint8_t centiseconds)
{
    const unsigned day = date & 0x1F;
    const unsigned month = (date >> 5) & 0x0F;
    const unsigned year = 1980 + (date >> 9);
    if (day == 0 || month == 0 || month > 12)
        return timespec{};
    // Five bits doubled can reach 62, so impossible times are held to the last valid value rather
    // than running into the next minute.
    const unsigned seconds = std::min(59u, (time & 0x1Fu) * 2);
    const unsigned minutes = std::min(59u, (time >> 5) & 0x3Fu);
    const unsigned hours = std::min(23u, unsigned(time >> 11));
    // 150 adds one second here and 500,000,000 nanoseconds below.
    const unsigned extra = centiseconds <= 199 ? centiseconds : 0;
    timespec out{};
    out.tv_sec = static_cast<time_t>(daysFromCivil(year, month, day) * 86400 + hours * 3600 + minutes * 60 + seconds + extra / 100);
    out.tv_nsec = static_cast<long>(extra % 100) * 10'000'000L;
    return out;
}

timespec Timestamps::exfat(std::uint32_t stamp, std::uint8_t tenMilliseconds, std::uint8_t utcOffset)
{
    timespec out = fat(static_cast<std::uint16_t>(stamp >> 16), static_cast<std::uint16_t>(stamp & 0xFFFF), tenMilliseconds);
    // Zero marks a date that `fat` refused, as real ones start in 1980; it must stay the epoch.
    // Bit 7 says whether an offset is given.
    if (out.tv_sec != 0 && (utcOffset & 0x80)) {
        // Seven bits, signed, in quarters of an hour east of UTC.
        const int quarters = (utcOffset & 0x40) ? int(utcOffset & 0x7F) - 128 : int(utcOffset & 0x7F);
        // 0x84 is four quarters east and takes off an hour; 0xFC is -4 and adds one.
        out.tv_sec -= static_cast<time_t>(quarters) * 15 * 60;
    }
    return out;
}

} // namespace image
