// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DatabaseHeader.h"
#include "ImageSubject.h"
#include "ModelTable.h"
#include "MountTable.h"
#include "PlayerFiles.h"
#include "PlistValue.h"
#include "SysInfo.h"
#include "SysInfoExtended.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {
class Host;
}

namespace diagnostic {

// What the player is and where it is mounted, for the report's "Device": what it says about
// itself, the model that makes it, its database header against the signature the model expects,
// the database files it holds, and its file system (for a player read from a disk image, with
// what the file system says of itself). Every fact that cannot be read is left out.
class DeviceReport {
public:
    // The most bytes of SysInfo or SysInfoExtended that are read; real ones hold a few kilobytes.
    static constexpr std::size_t longestDeviceFile = 4 << 20;

    struct DatabaseFile {
        std::string name;
        std::uint64_t size = 0;
        std::int64_t modified = 0;  // seconds since 1970, UTC
    };

    struct Sources {
        const player::PlayerFiles* player = nullptr;  // none when the player could not be opened
        std::string volumePath;                       // "/Volumes/NAME", where the host mounts it
        std::optional<std::string> sysInfo;            // the files' bytes, when the player has them
        std::optional<std::string> sysInfoExtended;
        std::span<const std::byte> databaseStart;      // the decoded database's first bytes
        std::string decoded;                           // the name of the database file decoded
    };

    // The facts of `sources`; of a player that could not be opened, `host` still tells the mount.
    static DeviceReport read(const Sources& sources, const platform::Host& host);

    // At most `limit` bytes of `file` from its start, never more than it holds; none when it
    // cannot be read.
    static std::optional<std::string> readStart(const player::PlayerFile& file, std::size_t limit);
    // "2026-12-18T22:44:35Z"
    static std::string utcTime(std::int64_t seconds);

    // The property list written as "Device".
    platform::PlistValue plist() const;
    const char* verdict() const { return DatabaseHeader::verdict(header, expected); }

    std::optional<SysInfo> sysInfo;
    std::optional<SysInfoExtended> extended;
    std::optional<ModelTable::Model> model;
    const char* modelFrom = nullptr;  // "ModelNumStr" or "serial number"
    std::optional<DatabaseHeader> header;
    std::optional<ModelTable::Signature> expected;
    const char* expectedFrom = nullptr;  // "DBVersion" or "generation"
    std::vector<DatabaseFile> databaseFiles;
    std::string decoded;
    std::optional<platform::Mount> mount;
    std::optional<std::uint64_t> capacity;
    std::optional<std::uint64_t> freeSpace;
    std::optional<std::uint64_t> blockSize;
    // What the file system says of itself: only for a player read from a disk image.
    std::optional<ImageSubject::OwnFacts> ownFacts;
};

} // namespace diagnostic
