// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlistText.h"

#include <algorithm>
#include <vector>

namespace testing_support {

// Turns a value into text by recursion: this overload prints scalars and dictionaries and hands
// arrays to the other, which calls back for each element. Strings are quoted without escaping.
std::string render(const platform::PlistValue& value)
{
    if (value.isString())
        return "\"" + std::string(value.string()) + "\"";
    if (value.isInteger())
        return std::to_string(value.integer());
    if (value.isArray())
        return render(value.array());
    std::vector<std::string> entries;
    for (const auto& entry : value.entries())
        entries.push_back(std::string(entry.key.text()) + "=" + render(entry.value));
    // Sorts whole "key=value" texts, so '=' takes part: "a1=2" comes before "a=1", since '1' sorts
    // below '='.
    std::sort(entries.begin(), entries.end());
    std::string text = "{";
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += (i == 0 ? "" : " ") + entries[i];
    return text + "}";
}

std::string render(const platform::PlistValue::Array& values)
{
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i == 0 ? "" : " ") + render(values[i]);
    return text + "]";
}

} // namespace testing_support
