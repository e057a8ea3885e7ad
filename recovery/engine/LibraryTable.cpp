// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryTable.h"

#include "RatingTags.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

namespace recovery {
namespace {

// Builds a CSV table with one row per file name, joining the tags of a catalogue track with the
// figures given beside it. `add` only gathers rows; `text` orders them, drops repeated names and
// formats everything in one string. Text values go through `appendField`, which repairs and quotes
// them, while numbers and times are appended directly. Rows keep the track pointer as given, so
// the tracks must outlive the last call of `text`. The columns here must stay in the order in
// which `appendRow` writes them.
constexpr std::string_view header =
    "File,Title,Artist,Album,Album Artist,Genre,Year,Track,Disc,Length,Rating,Plays,Skips,Last Played,Date Added";

// Whether `text` is UTF-8 throughout.
bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // A continuation byte or a lead of 0xF8 and above gets length 0 and is refused below.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        // The mask keeps the payload bits of the lead: for C3 A9, 0xC3 & 0x1F is 3, and the loop
        // makes 3 << 6 | 0x29 = 0xE9.
        unsigned point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 2)
                return false;
            point = point << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and points past U+10FFFF are no UTF-8.
        static constexpr std::array<unsigned, 5> least = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

// `text` with each byte that begins no UTF-8 character as U+FFFD; control characters stay what
// they are.
std::string repaired(std::string_view text)
{
    std::string valid;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t length = 1;
        // Tries the longest piece first, so that a character of several bytes is found before its
        // lead is judged alone. A piece may also hold several short characters, which are then
        // copied together. A cut-off E2 82 becomes two U+FFFD, one for each byte.
        for (std::size_t k = 4; k > 1; --k)
            if (i + k <= text.size() && isUtf8(text.substr(i, k))) {
                length = k;
                break;
            }
        if (length == 1 && !isUtf8(text.substr(i, 1)))
            valid += "\xEF\xBF\xBD";
        else
            valid.append(text, i, length);
        // The loop's own increment steps over the last byte.
        i += length - 1;
    }
    return valid;
}

void appendNumber(std::string& out, std::uint64_t number)
{
    // The largest 64-bit number has 20 digits, so the conversion always fits and its error needs
    // no check.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    out.append(digits.data(), end);
}

// Zero leaves the field empty, as for a year or track number that is not set.
void appendNumberOrEmpty(std::string& out, std::uint64_t number)
{
    if (number != 0)
        appendNumber(out, number);
}

// `value` in two digits, 0 to 99.
void appendTwoDigits(std::string& out, unsigned value)
{
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

// The times from 1000-01-01T00:00:00Z to 9999-12-31T23:59:59Z, whose year has four digits.
constexpr std::int64_t firstFourDigitTime = -30'610'224'000;
constexpr std::int64_t lastFourDigitTime = 253'402'300'799;

void appendTime(std::string& out, std::int64_t unixTime)
{
    // Outside the years of four digits the C library's form is the rule.
    if (unixTime < firstFourDigitTime || unixTime > lastFourDigitTime) {
        // The two-digit split of the year below holds only up to 9999, so other times must leave
        // here.
        out += RatingTags::isoTime(unixTime);
        return;
    }
    using namespace std::chrono;
    const sys_seconds at{seconds{unixTime}};
    // `floor` rounds towards the past, which keeps the clock time from going negative before 1970:
    // -1 gives 1969-12-31 and 23:59:59.
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss clock{at - day};
    const auto year = static_cast<unsigned>(static_cast<int>(date.year()));
    appendTwoDigits(out, year / 100);
    appendTwoDigits(out, year % 100);
    out += '-';
    appendTwoDigits(out, static_cast<unsigned>(date.month()));
    out += '-';
    appendTwoDigits(out, static_cast<unsigned>(date.day()));
    out += 'T';
    appendTwoDigits(out, static_cast<unsigned>(clock.hours().count()));
    out += ':';
    appendTwoDigits(out, static_cast<unsigned>(clock.minutes().count()));
    out += ':';
    appendTwoDigits(out, static_cast<unsigned>(clock.seconds().count()));
    out += 'Z';
}

void appendTimeOrEmpty(std::string& out, const std::optional<std::int64_t>& time)
{
    if (time)
        appendTime(out, *time);
}

} // namespace

// Plain ASCII without a comma, quote or line break is appended as it is, without a copy. Other
// text is made valid UTF-8 first and then quoted if it needs it, with inner quotes doubled: a "b"
// becomes "a ""b""".
void LibraryTable::appendField(std::string& out, std::string_view text)
{
    bool ascii = true;
    bool quoted = false;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
        else if (c == ',' || c == '"' || c == '\r' || c == '\n')
            quoted = true;
    }
    if (ascii && !quoted) {
        out += text;
        return;
    }
    const std::string valid = ascii || isUtf8(text) ? std::string(text) : repaired(text);
    if (valid.find_first_of(",\"\r\n") == std::string::npos) {
        out += valid;
        return;
    }
    out += '"';
    for (const char c : valid) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string LibraryTable::field(const std::string& text)
{
    std::string out;
    appendField(out, text);
    return out;
}

std::string LibraryTable::time(std::int64_t unixTime)
{
    std::string out;
    appendTime(out, unixTime);
    return out;
}

void LibraryTable::add(const std::string& name, const PlayerCatalogue::Track* track, const SongFigures& figures)
{
    rows_.push_back({name, track, figures});
}

void LibraryTable::appendRow(std::string& out, const Row& row)
{
    appendField(out, row.name);
    const PlayerCatalogue::Track* track = row.track;
    if (!track) {
        // Fourteen commas after the name leave the other columns empty, so the row still has all
        // fifteen; the figures are not written either.
        out.append(14, ',');
        return;
    }
    const auto put = [&out](std::string_view text) {
        out += ',';
        appendField(out, text);
    };
    put(track->title);
    put(track->artist);
    put(track->album);
    put(track->albumArtist);
    put(track->genre);
    // Numbers, stars and times hold nothing a field must quote.
    out += ',';
    appendNumberOrEmpty(out, track->year);
    out += ',';
    appendNumberOrEmpty(out, track->trackNumber);
    out += ',';
    appendNumberOrEmpty(out, track->discNumber);
    out += ',';
    // Rounds to the nearest second: 1499 gives 1 and 1500 gives 2. An unset length stays empty,
    // while one from 1 to 499 milliseconds is written as 0.
    if (track->milliseconds != 0)
        appendNumber(out, (track->milliseconds + 500) / 1000);
    out += ',';
    // Stars, plays and skips are written even when zero, unlike the catalogue numbers above.
    appendNumber(out, row.figures.stars);
    out += ',';
    appendNumber(out, row.figures.plays);
    out += ',';
    appendNumber(out, row.figures.skips);
    out += ',';
    appendTimeOrEmpty(out, row.figures.lastPlayed);
    out += ',';
    appendTimeOrEmpty(out, row.figures.added);
}

std::string LibraryTable::text() const
{
    // In byte order of the names, the first row of a name given again kept.
    std::vector<const Row*> order;
    order.reserve(rows_.size());
    for (const Row& row : rows_)
        order.push_back(&row);
    // The sort must be stable: equal names stay in the order they were added, so the loop below
    // meets the first one first.
    std::stable_sort(order.begin(), order.end(), [](const Row* a, const Row* b) { return a->name < b->name; });
    std::string out(header);
    out += "\r\n";
    out.reserve(out.size() + rows_.size() * 160);
    const Row* last = nullptr;
    for (const Row* row : order) {
        // Sorting has put equal names side by side, so comparing with the last row written finds
        // every repeat.
        if (last && last->name == row->name)
            continue;
        appendRow(out, *row);
        out += "\r\n";
        last = row;
    }
    return out;
}

} // namespace recovery
