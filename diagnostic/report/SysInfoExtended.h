// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace diagnostic {

// What a player says about itself in its device folder's SysInfoExtended, an XML property list
// whose top dictionary holds the keys below. A key is kept only with the type it should have
// (a string, an integer, true or false); one of another type, or nested deeper, is passed over.
// A document that is no well-formed XML gives nothing at all, not the part before the damage.
class SysInfoExtended {
public:
    static SysInfoExtended parse(std::string_view document);

    std::optional<std::string> fireWireGUID;
    std::optional<std::string> serialNumber;
    std::optional<std::uint64_t> familyID;
    std::optional<std::uint64_t> dbVersion;
    std::optional<std::string> buildID;
    std::optional<std::string> visibleBuildID;
    std::optional<bool> corruptDataPartition;
    std::optional<bool> corruptFirmwarePartition;
};

} // namespace diagnostic
