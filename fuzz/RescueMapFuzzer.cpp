// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for a rescue's map: any bytes as the map's text. No crash, no hang; a map that
// is refused names a line it has (or none); a map that is read has its rescued areas in order,
// none empty and none touching another, and counts the unrescued bytes of any range within it,
// the same whether the range is asked at once or in two parts.
#include "RescueMap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    image::RescueMap::Failure failure;
    const std::optional<image::RescueMap> map = image::RescueMap::parse(text, failure);
    if (!map) {
        check(failure.line <= static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
        check(!failure.describe().empty());
        return 0;
    }
    const auto& areas = map->rescued();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        check(areas[i].begin < areas[i].end);
        check(i == 0 || areas[i - 1].end < areas[i].begin);
    }
    // Ranges about the areas' edges, each split at every edge within it.
    std::vector<std::uint64_t> edges{0};
    for (const auto& area : areas) {
        edges.push_back(area.begin);
        edges.push_back(area.end);
        if (edges.size() > 64)
            break;
    }
    for (const std::uint64_t begin : edges)
        for (const std::uint64_t end : edges) {
            if (end < begin)
                continue;
            const std::uint64_t whole = map->unrescuedIn(begin, end);
            check(whole <= end - begin);
            for (const std::uint64_t middle : edges)
                if (middle >= begin && middle <= end)
                    check(map->unrescuedIn(begin, middle) + map->unrescuedIn(middle, end) == whole);
        }
    return 0;
}
