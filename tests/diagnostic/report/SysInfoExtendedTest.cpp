// SPDX-License-Identifier: GPL-3.0-or-later
#include "SysInfoExtended.h"

#include <gtest/gtest.h>

#include <string>

namespace diagnostic {
namespace {

// Property lists are put together as strings, parsed, and checked for which optional fields come
// out set. The helper here wraps bare key and value pairs in the XML declaration, the plist
// element and its top dictionary, so that a case spells out its entries alone. The tests hold the
// parser to two different rules: a document that is damaged as a whole yields none of the checked
// fields, even those that stood before the damage, while a single entry of the wrong type is left
// out and its neighbours are still read.
std::string document(const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries + "</dict>\n</plist>\n";
}

// The nested DBVersion of 9 comes after the top one of 3, so a parser that ignored depth would end
// with the wrong number.
const std::string whole = document(
    "<key>FireWireGUID</key><string>000A2700138A422B</string>"
    "<key>SerialNumber</key><string>8K7351ABY5N</string>"
    "<key>FamilyID</key><integer>11</integer>"
    "<key>DBVersion</key><integer>3</integer>"
    "<key>BuildID</key><string>0x01128000</string>"
    "<key>VisibleBuildID</key><string>1.1.2</string>"
    "<key>CorruptDataPartition</key><false/>"
    "<key>CorruptFirmwarePartition</key><true/>"
    "<key>AudioCodecs</key><dict><key>DBVersion</key><integer>9</integer></dict>");

TEST(SysInfoExtended, ReadsEveryKeyOfTheTopDictionary)
{
    const SysInfoExtended info = SysInfoExtended::parse(whole);
    EXPECT_EQ(info.fireWireGUID, "000A2700138A422B");
    EXPECT_EQ(info.serialNumber, "8K7351ABY5N");
    EXPECT_EQ(info.familyID, 11U);
    EXPECT_EQ(info.dbVersion, 3U) << "a key of a nested dictionary is not the top one's";
    EXPECT_EQ(info.buildID, "0x01128000");
    EXPECT_EQ(info.visibleBuildID, "1.1.2");
    // An empty optional does not equal false, so this also proves that the false element was read
    // as a value.
    EXPECT_EQ(info.corruptDataPartition, false);
    EXPECT_EQ(info.corruptFirmwarePartition, true);
}

TEST(SysInfoExtended, DamagedDocumentsGiveNothing)
{
    // Several of these hold good entries ahead of the damage. The first half of `whole`, for one,
    // still has the GUID, serial number, family and database version complete, and none of them
    // may be returned. The mebibyte of opening brackets tries a parser that would go one level
    // deeper for each.
    const std::string damaged[] = {
        "",
        "not XML at all",
        whole.substr(0, whole.size() / 2),
        document("<key>DBVersion</key><integer>3</integer><key>FamilyID</integer>"),
        whole + "<trailing/>",
        std::string(1 << 20, '<'),
        document("<key>SerialNumber</key><string>\xff\xfe</string>"),
    };
    for (const std::string& text : damaged) {
        const SysInfoExtended info = SysInfoExtended::parse(text);
        // Presence alone fails the test, even of a zero. The message is cut to 80 characters
        // because one of the texts is a mebibyte long.
        EXPECT_FALSE(info.dbVersion || info.familyID || info.serialNumber || info.fireWireGUID) << text.substr(0, 80);
    }
}

TEST(SysInfoExtended, KeysOfAnUnexpectedTypeAreLeftOut)
{
    struct Case {
        const char* entries;
        // Whether each field is expected to be set; the values themselves are not compared.
        bool dbVersion, familyID, serial, flag;
    };
    // A number must be digits throughout and fit its type: 3x is not taken as 3, and the 23-digit
    // value is dropped rather than wrapped. In the cases with FamilyID, a bad entry comes first
    // and the good pair after it must still be read.
    const Case cases[] = {
        {"<key>DBVersion</key><string>3</string>", false, false, false, false},
        {"<key>DBVersion</key><integer>-3</integer>", false, false, false, false},
        {"<key>DBVersion</key><integer>3x</integer>", false, false, false, false},
        {"<key>DBVersion</key><integer>99999999999999999999999</integer>", false, false, false, false},
        {"<key>DBVersion</key><integer></integer><key>FamilyID</key><integer>7</integer>", false, true, false, false},
        {"<key>SerialNumber</key><integer>5</integer>", false, false, false, false},
        {"<key>SerialNumber</key><string></string>", false, false, false, false},
        {"<key>SerialNumber</key><array><string>x</string></array>", false, false, false, false},
        {"<key>CorruptDataPartition</key><string>true</string>", false, false, false, false},
        {"<key>CorruptDataPartition</key><true/>", false, false, false, true},
        {"<string>no key before</string><key>FamilyID</key><integer>7</integer>", false, true, false, false},
    };
    for (const Case& c : cases) {
        const SysInfoExtended info = SysInfoExtended::parse(document(c.entries));
        EXPECT_EQ(info.dbVersion.has_value(), c.dbVersion) << c.entries;
        EXPECT_EQ(info.familyID.has_value(), c.familyID) << c.entries;
        EXPECT_EQ(info.serialNumber.has_value(), c.serial) << c.entries;
        EXPECT_EQ(info.corruptDataPartition.has_value(), c.flag) << c.entries;
    }
}

TEST(SysInfoExtended, ATopLevelThatIsNoDictionaryGivesNothing)
{
    // The pair inside the array would be valid in a dictionary, so it is the container that rules
    // it out.
    const SysInfoExtended info =
        SysInfoExtended::parse("<plist><array><key>DBVersion</key><integer>3</integer></array></plist>");
    EXPECT_FALSE(info.dbVersion);
}

} // namespace
} // namespace diagnostic
