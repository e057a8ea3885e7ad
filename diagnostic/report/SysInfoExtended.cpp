// SPDX-License-Identifier: GPL-3.0-or-later
#include "SysInfoExtended.h"

#include <expat.h>

#include <charconv>
#include <climits>
#include <cstring>
#include <memory>

namespace diagnostic {
namespace {

// A value longer than this is no fact the report keeps.
constexpr std::size_t longestValue = 256;

// The walk through the document: `depth` counts the open elements, so that the top dictionary's
// keys and values are those at depth 3 (plist, dict, then the element).
struct Walk {
    SysInfoExtended found;
    int depth = 0;
    // Decided anew at each element of depth 2, and holds for that element's children.
    bool inTopDictionary = false;
    std::string element;  // the name of the open element at depth 3
    std::string text;     // its characters, cut at longestValue + 1
    std::string key;      // the last key read at depth 3
};

// Files one value under the last key read, by the name of its element. An empty key matches no
// row, and a field already set keeps its first value.
void assign(Walk& walk, const std::string& type, const std::string& text)
{
    SysInfoExtended& f = walk.found;
    const std::string& key = walk.key;
    // The text was cut at 257 bytes, so a value of 300 arrives as 257 and is still seen here as
    // too long.
    if (text.size() > longestValue)
        return;
    const struct {
        const char* key;
        std::optional<std::string> SysInfoExtended::*field;
    } strings[] = {{"FireWireGUID", &SysInfoExtended::fireWireGUID},
                   {"SerialNumber", &SysInfoExtended::serialNumber},
                   {"BuildID", &SysInfoExtended::buildID},
                   {"VisibleBuildID", &SysInfoExtended::visibleBuildID}};
    const struct {
        const char* key;
        std::optional<std::uint64_t> SysInfoExtended::*field;
    } integers[] = {{"FamilyID", &SysInfoExtended::familyID}, {"DBVersion", &SysInfoExtended::dbVersion}};
    const struct {
        const char* key;
        std::optional<bool> SysInfoExtended::*field;
    } flags[] = {{"CorruptDataPartition", &SysInfoExtended::corruptDataPartition},
                 {"CorruptFirmwarePartition", &SysInfoExtended::corruptFirmwarePartition}};
    for (const auto& s : strings)
        if (key == s.key && type == "string" && !text.empty() && !(f.*s.field))
            f.*s.field = text;
    for (const auto& i : integers)
        if (key == i.key && type == "integer" && !(f.*i.field)) {
            std::uint64_t number = 0;
            const char* end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, number);
            // The number must fill the whole text: "12a" stops before the end, "-1" does not
            // parse, and one beyond 64 bits gives an error. The field then stays empty.
            if (error == std::errc() && stop == end && !text.empty())
                f.*i.field = number;
        }
    // Here the element's name is the value; its text is not looked at.
    for (const auto& b : flags)
        if (key == b.key && (type == "true" || type == "false") && !(f.*b.field))
            f.*b.field = type == "true";
}

void XMLCALL started(void* data, const XML_Char* name, const XML_Char**)
{
    Walk& walk = *static_cast<Walk*>(data);
    ++walk.depth;
    if (walk.depth == 2)
        walk.inTopDictionary = std::strcmp(name, "dict") == 0;
    // Deeper elements leave the name and text alone, so a nested dictionary still ends as "dict",
    // a type that assign() keeps nowhere.
    if (walk.depth == 3) {
        walk.element = name;
        walk.text.clear();
    }
}

void XMLCALL ended(void* data, const XML_Char*)
{
    Walk& walk = *static_cast<Walk*>(data);
    if (walk.depth == 3 && walk.inTopDictionary) {
        if (walk.element == "key") {
            walk.key = walk.text;
        } else {
            assign(walk, walk.element, walk.text);
            // A key serves one value only: a second value without its own key must not be filed
            // under the old one.
            walk.key.clear();
        }
    }
    // Lowered last, so that the tests above still see the depth of the element being closed.
    --walk.depth;
}

// Expat may hand over one text in several pieces, so they are appended; started() clears the text
// for the next element.
void XMLCALL characters(void* data, const XML_Char* text, int length)
{
    Walk& walk = *static_cast<Walk*>(data);
    if (walk.depth != 3 || length <= 0)
        return;
    // Never below zero: with 250 bytes held there is room for 7, and a piece of 20 adds just
    // those.
    const std::size_t room = longestValue + 1 - std::min(walk.text.size(), longestValue + 1);
    walk.text.append(text, std::min(room, static_cast<std::size_t>(length)));
}

} // namespace

SysInfoExtended SysInfoExtended::parse(std::string_view document)
{
    const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
    // XML_Parse takes its length as an int, so a longer document is refused before the cast below
    // could change its size.
    if (!parser || document.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    Walk walk;
    XML_SetUserData(parser.get(), &walk);
    XML_SetElementHandler(parser.get(), started, ended);
    XML_SetCharacterDataHandler(parser.get(), characters);
    // XML_TRUE marks this as the last piece, so a document that breaks off is an error too. What
    // the handlers had found by then is dropped with the walk.
    if (XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE) != XML_STATUS_OK)
        return {};
    return walk.found;
}

} // namespace diagnostic
