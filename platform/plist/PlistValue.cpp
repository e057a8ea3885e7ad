// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlistValue.h"

#include <algorithm>

namespace platform {

// Builds, searches and compares dictionaries kept as flat entry lists. Lookup is a linear scan,
// and append() does not check for duplicates, so callers must keep keys unique.
PlistValue PlistValue::dictionary(std::size_t room)
{
    Dictionary entries;
    entries.reserve(room);
    return PlistValue(std::move(entries));
}

const PlistValue* PlistValue::find(std::string_view key) const
{
    // Compared with the literal as it stands, without first measuring it.
    const auto matches = [&](const char* literal) {
        std::size_t i = 0;
        while (i < key.size() && literal[i] != '\0' && literal[i] == key[i])
            ++i;
        // Both must end together: key "Na" stops at 2 against "Name", where the literal still has
        // 'm'.
        return i == key.size() && literal[i] == '\0';
    };
    for (const Entry& entry : entries())
        if (matches(entry.key.literal()))
            return &entry.value;
    return nullptr;
}

void PlistValue::append(PlistKey key, PlistValue value)
{
    entries().push_back({key, std::move(value)});
}

bool operator==(const PlistValue& a, const PlistValue& b)
{
    if (a.isDictionary() && b.isDictionary()) {
        // Key order carries no meaning.
        const auto& left = a.entries();
        const auto& right = b.entries();
        // Equal sizes plus a one-way search are enough only because keys are unique.
        return left.size() == right.size()
               && std::all_of(left.begin(), left.end(), [&](const PlistValue::Entry& entry) {
                      const PlistValue* other = b.find(entry.key.text());
                      return other != nullptr && *other == entry.value;
                  });
    }
    // Different kinds compare unequal; arrays compare element by element, in order, through this
    // operator.
    return a.value_ == b.value_;
}

} // namespace platform
