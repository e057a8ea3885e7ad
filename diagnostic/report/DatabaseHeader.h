// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ModelTable.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace diagnostic {

// The facts of a database's root record header ("mhbd"): its version, its checksum scheme field
// and which of the three signature areas hold data. An area counts only when the header's own
// length and the bytes given both cover it, and holds data when any of its bytes is not zero.
class DatabaseHeader {
public:
    // The most bytes of a database the header is read from.
    static constexpr std::size_t longestRead = 0x100;

    // None when `bytes` (the start of the file) holds no root record header: too short for its
    // first 0x32 bytes, or no "mhbd" in front.
    static std::optional<DatabaseHeader> parse(std::span<const std::byte> bytes);

    // The verdict on a header (none when there is none) against the signature the player
    // expects (none when unknown): "matches" when the expected area holds data, or when no
    // signature is expected and none is there; "does not match" otherwise; "unknown" without
    // a header or an expectation.
    static const char* verdict(const std::optional<DatabaseHeader>& header,
                               std::optional<ModelTable::Signature> expected);

    std::uint32_t headerLength = 0;
    std::uint32_t version = 0;         // at 0x10
    std::uint16_t checksumScheme = 0;  // at 0x30
    // The signature areas that hold data, in the order hash58, hash72, hashAB.
    std::vector<ModelTable::Signature> signatures;
};

} // namespace diagnostic
