// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace diagnostic {

// What a player says about itself in its device folder's SysInfo (player::PlayerLayout): lines "Key: Value", ended by
// LF or CRLF. Only the keys below are kept; a key without a value, a line without ": ", and any
// other key are passed over. Where a key stands twice the first line wins. Any bytes at all are
// accepted; nothing is allocated beyond the values kept.
class SysInfo {
public:
    static SysInfo parse(std::string_view text);

    std::optional<std::string> modelNumber;       // ModelNumStr, e.g. "xB029"
    std::optional<std::string> serialNumber;      // pszSerialNumber
    std::optional<std::string> visibleBuildID;    // visibleBuildID, e.g. "0x01128000 (1.1.2)"
    std::optional<std::string> buildID;           // buildID
    std::optional<std::string> firewireGuid;      // FirewireGuid, e.g. "0x000A27001A2B3C4D"
};

} // namespace diagnostic
