// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskOrder.h"

#include "FileExtension.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace recovery {
namespace {

// Bytes of a stem that the key keeps: names that share a candidate share far more than these.
constexpr std::size_t keptBytes = 64;

// `stem` without one trailing " N" (N a number) or " (damaged)"; as it is when it ends in neither.
bool stripMark(std::string_view& stem)
{
    constexpr std::string_view damaged = " (damaged)";
    if (stem.ends_with(damaged)) {
        stem.remove_suffix(damaged.size());
        return true;
    }
    std::size_t digits = 0;
    while (digits < stem.size() && stem[stem.size() - 1 - digits] >= '0' && stem[stem.size() - 1 - digits] <= '9')
        ++digits;
    if (digits == 0 || digits == stem.size() || stem[stem.size() - 1 - digits] != ' ')
        return false;
    stem.remove_suffix(digits + 1);
    return true;
}

} // namespace

std::string DiskOrder::nameKey(std::string_view name)
{
    std::string_view stem = name.substr(0, name.size() - fileExtension(name).size());
    while (stripMark(stem)) {
    }
    std::string key(stem.substr(0, keptBytes));
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

std::vector<std::size_t> DiskOrder::of(const std::vector<std::optional<std::uint64_t>>& places,
                                       const std::vector<std::optional<std::string>>& nameKeys)
{
    const std::size_t count = places.size();
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (nameKeys.size() != count || std::any_of(nameKeys.begin(), nameKeys.end(), [](const auto& key) { return !key; }))
        return order;
    // The disk's order, ties and the entries without a place in the listing's.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (places[a].has_value() != places[b].has_value())
            return places[a].has_value();
        return places[a] && *places[a] < *places[b];
    });
    // Each group of names that may share a candidate hands its slots of that order to its own
    // entries in the listing's order: the first entry listed takes the group's first slot.
    std::unordered_map<std::string_view, std::vector<std::size_t>> slotsOfGroup;
    for (std::size_t slot = 0; slot < count; ++slot)
        slotsOfGroup[*nameKeys[order[slot]]].push_back(slot);
    std::vector<std::size_t> copyOrder(count);
    for (auto& [key, slots] : slotsOfGroup) {
        std::vector<std::size_t> entries;
        entries.reserve(slots.size());
        for (const std::size_t slot : slots)
            entries.push_back(order[slot]);
        std::sort(entries.begin(), entries.end());
        for (std::size_t i = 0; i < slots.size(); ++i)
            copyOrder[slots[i]] = entries[i];
    }
    return copyOrder;
}

} // namespace recovery
