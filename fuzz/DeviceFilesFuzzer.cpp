// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for what a player says about itself and its database header: any bytes as a
// SysInfo, as a SysInfoExtended, as the start of a database and as a Play Counts file. None may
// crash, hang or allocate beyond what the input holds; every value kept is a line's part of the
// input and no longer than a value may be, the header's signature areas are each found at most
// once, in their order, and the play counts hold no more entries than the input has room for.
#include "BadFileFormat.h"
#include "DatabaseHeader.h"
#include "PlayCounts.h"
#include "SysInfo.h"
#include "SysInfoExtended.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

void checkValue(const std::optional<std::string>& value, std::string_view input)
{
    if (value) {
        check(!value->empty() && value->size() <= 256);
        check(input.find(*value) != std::string_view::npos);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const diagnostic::SysInfo info = diagnostic::SysInfo::parse(input);
    for (const auto* value : {&info.modelNumber, &info.serialNumber, &info.visibleBuildID, &info.buildID, &info.firewireGuid})
        checkValue(*value, input);

    const diagnostic::SysInfoExtended extended = diagnostic::SysInfoExtended::parse(input);
    for (const auto* value : {&extended.fireWireGUID, &extended.serialNumber, &extended.buildID, &extended.visibleBuildID})
        if (*value)
            check(!(*value)->empty() && (*value)->size() <= 256);

    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    const std::optional<diagnostic::DatabaseHeader> header = diagnostic::DatabaseHeader::parse(bytes);
    if (header) {
        check(header->signatures.size() <= 3);
        for (std::size_t i = 1; i < header->signatures.size(); ++i)
            check(header->signatures[i - 1] < header->signatures[i]);
        diagnostic::DatabaseHeader::verdict(header, diagnostic::ModelTable::Signature::Hash58);
    }

    try {
        const itunesdb::PlayCounts counts = itunesdb::PlayCounts::read(bytes);
        check(counts.entries().size() <= size / itunesdb::PlayCounts::shortestEntry);
        for (const itunesdb::PlayCounts::Entry& entry : counts.entries())
            check(!entry.rating || (*entry.rating >= 1 && *entry.rating <= 100));
    } catch (const itunesdb::BadFileFormat&) {
    }
    return 0;
}
