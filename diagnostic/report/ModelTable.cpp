// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelTable.h"

#include <algorithm>
#include <cctype>

namespace diagnostic {
namespace {

using Signature = ModelTable::Signature;

// One row of the model table, built of pointers to string literals so that the whole table is a
// compile-time constant. The number has to be exactly four characters with its letters in upper
// case, since modelOf compares it whole with text that has already been put in upper case. The
// signature belongs to the row and is not derived from the generation, so each new row has to
// state it.
struct Known {
    const char* number;  // the four characters after the region letter
    const char* name;
    const char* generation;
    Signature signature;
};

// The generation names are shared by the rows below, so that models of one generation report
// exactly the same text.
constexpr const char* g4 = "iPod (4th generation)";
constexpr const char* photo = "iPod photo";
constexpr const char* mini1 = "iPod mini (1st generation)";
constexpr const char* mini2 = "iPod mini (2nd generation)";
constexpr const char* video = "iPod with video (5th generation)";
constexpr const char* video55 = "iPod with video (5.5th generation)";
constexpr const char* classic6 = "iPod classic (6th generation)";
constexpr const char* classic65 = "iPod classic (6.5th generation)";
constexpr const char* classic7 = "iPod classic (7th generation)";
constexpr const char* nano1 = "iPod nano (1st generation)";
constexpr const char* nano2 = "iPod nano (2nd generation)";
constexpr const char* nano3 = "iPod nano (3rd generation)";
constexpr const char* nano4 = "iPod nano (4th generation)";
constexpr const char* nano5 = "iPod nano (5th generation)";
constexpr const char* nano6 = "iPod nano (6th generation)";
constexpr const char* shuffle1 = "iPod shuffle (1st generation)";

// Searched from the top, the first match winning. The numbers are distinct, so the order of the
// rows does not affect a result.
constexpr Known models[] = {
    {"9282", "iPod 20 GB", g4, Signature::None},
    {"9268", "iPod 40 GB", g4, Signature::None},
    {"9585", "iPod photo 40 GB", photo, Signature::None},
    {"9586", "iPod photo 60 GB", photo, Signature::None},
    {"9160", "iPod mini 4 GB silver", mini1, Signature::None},
    {"9800", "iPod mini 4 GB silver", mini2, Signature::None},
    {"9801", "iPod mini 6 GB silver", mini2, Signature::None},
    {"9724", "iPod shuffle 512 MB", shuffle1, Signature::None},
    {"9725", "iPod shuffle 1 GB", shuffle1, Signature::None},
    {"A002", "iPod 30 GB white", video, Signature::None},
    {"A146", "iPod 30 GB black", video, Signature::None},
    {"A003", "iPod 60 GB white", video, Signature::None},
    {"A147", "iPod 60 GB black", video, Signature::None},
    {"A444", "iPod 30 GB white", video55, Signature::None},
    {"A446", "iPod 30 GB black", video55, Signature::None},
    {"A448", "iPod 80 GB white", video55, Signature::None},
    {"A450", "iPod 80 GB black", video55, Signature::None},
    {"B029", "iPod classic 80 GB silver", classic6, Signature::Hash58},
    {"B147", "iPod classic 80 GB black", classic6, Signature::Hash58},
    {"B145", "iPod classic 160 GB silver", classic6, Signature::Hash58},
    {"B150", "iPod classic 160 GB black", classic6, Signature::Hash58},
    {"B562", "iPod classic 120 GB silver", classic65, Signature::Hash58},
    {"B565", "iPod classic 120 GB black", classic65, Signature::Hash58},
    {"C293", "iPod classic 160 GB silver", classic7, Signature::Hash58},
    {"C297", "iPod classic 160 GB black", classic7, Signature::Hash58},
    {"A350", "iPod nano 1 GB white", nano1, Signature::None},
    {"A352", "iPod nano 1 GB black", nano1, Signature::None},
    {"A004", "iPod nano 2 GB white", nano1, Signature::None},
    {"A099", "iPod nano 2 GB black", nano1, Signature::None},
    {"A005", "iPod nano 4 GB white", nano1, Signature::None},
    {"A107", "iPod nano 4 GB black", nano1, Signature::None},
    {"A477", "iPod nano 2 GB silver", nano2, Signature::None},
    {"A426", "iPod nano 4 GB silver", nano2, Signature::None},
    {"A497", "iPod nano 8 GB black", nano2, Signature::None},
    {"A978", "iPod nano 4 GB silver", nano3, Signature::Hash58},
    {"A980", "iPod nano 8 GB silver", nano3, Signature::Hash58},
    {"B261", "iPod nano 8 GB black", nano3, Signature::Hash58},
    {"B598", "iPod nano 8 GB silver", nano4, Signature::Hash58},
    {"B754", "iPod nano 16 GB black", nano4, Signature::Hash58},
    {"C031", "iPod nano 8 GB silver", nano5, Signature::Hash72},
    {"C060", "iPod nano 16 GB silver", nano5, Signature::Hash72},
    {"C525", "iPod nano 8 GB silver", nano6, Signature::HashAB},
    {"C526", "iPod nano 16 GB silver", nano6, Signature::HashAB},
};

// Leads from the end of a serial number to a row of `models` through that row's number. The link
// is plain text which the compiler does not check: a number without a row there builds, but its
// lookup gives no model.
struct Suffix {
    const char* suffix;
    const char* number;
};

// The last three characters of a serial number and the model they name.
constexpr Suffix suffixes[] = {
    {"PS9", "9282"}, {"PQ7", "9268"}, {"SAZ", "9585"}, {"SB1", "9586"}, {"QKL", "9160"},
    {"S41", "9800"}, {"S43", "9801"}, {"RS9", "9724"}, {"QGV", "9725"}, {"SZ9", "A002"},
    {"WEC", "A146"}, {"SZB", "A003"}, {"WEE", "A147"}, {"V9K", "A444"}, {"V9M", "A446"},
    {"V9P", "A448"}, {"V9R", "A450"}, {"Y5N", "B029"}, {"YMU", "B147"}, {"YMV", "B145"},
    {"YMX", "B150"}, {"2C5", "B562"}, {"2C7", "B565"}, {"9ZS", "C293"}, {"9ZU", "C297"},
    {"TJT", "A350"}, {"TJU", "A352"}, {"SZW", "A004"}, {"SZV", "A099"}, {"SZT", "A005"},
    {"SZU", "A107"}, {"V8T", "A477"}, {"V8U", "A426"}, {"WL3", "A497"}, {"Y0P", "A978"},
    {"Y0R", "A980"}, {"YXX", "B261"}, {"1P1", "B598"}, {"37P", "B754"},
};

// Both public lookups end here. `core` is the number without its region letter, in upper case; a
// shorter, longer or lower-case one matches nothing. The result owns copies of its texts, so it
// may outlive the string that `core` views.
std::optional<ModelTable::Model> modelOf(std::string_view core)
{
    // The "M" is put in front whatever letter the caller's number began with: "xB029" arrives here
    // as "B029" and is reported as "MB029".
    for (const Known& known : models)
        if (core == known.number)
            return ModelTable::Model{std::string("M") + known.number, known.name, known.generation, known.signature};
    return std::nullopt;
}

// Gives an upper-case copy and leaves the caller's text untouched.
std::string upper(std::string_view text)
{
    std::string result(text);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold for bytes above 0x7F.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return result;
}

} // namespace

std::optional<ModelTable::Model> ModelTable::byModelNumber(std::string_view modelNumber)
{
    // Five characters are the region letter and the four that are looked up. With fewer, substr
    // would give a shorter piece, or throw for an empty text.
    if (modelNumber.size() < 5)
        return std::nullopt;
    // "MB029LL" gives "B029": the first character is skipped without being examined, and "LL" is
    // not read.
    return modelOf(upper(modelNumber.substr(1, 4)));
}

std::optional<ModelTable::Model> ModelTable::bySerialNumber(std::string_view serialNumber)
{
    // Without this check the subtraction below would wrap around for a shorter text, and substr
    // would throw.
    if (serialNumber.size() < 3)
        return std::nullopt;
    // Counted from the very end, so a trailing blank or line break would take the place of a
    // character of the suffix; the serial number has to come without them.
    const std::string suffix = upper(serialNumber.substr(serialNumber.size() - 3));
    // A serial number ending in "YMU" leads to "B147", and modelOf turns that into the model
    // "MB147", the black 80 GB classic.
    for (const Suffix& known : suffixes)
        if (suffix == known.suffix)
            return modelOf(known.number);
    return std::nullopt;
}

// The names are string literals, valid for the whole run, so the caller neither copies nor frees
// them.
const char* ModelTable::signatureName(Signature signature)
{
    // There is no default case, so that a compiler warning about unhandled enumerators can point
    // here when one is added.
    switch (signature) {
    case Signature::None: return "none";
    case Signature::Hash58: return "hash58";
    case Signature::Hash72: return "hash72";
    case Signature::HashAB: return "hashAB";
    }
    // Reached only by a value that is none of the enumerators, which a cast could produce.
    return "none";
}

} // namespace diagnostic
