// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlistString.h"

#include <cstring>

namespace platform {

// Stores text inline or in an owned heap buffer, told apart by the last byte. Five bytes give the
// tag 18 and 23 bytes give 0, so heapTag can never be an inline size.
PlistString::PlistString(std::string_view text)
{
    if (text.size() <= smallCapacity) {
        std::memcpy(small_, text.data(), text.size());
        setSmallSize(text.size());
        return;
    }
    heap_.data = new char[text.size()];
    std::memcpy(heap_.data, text.data(), text.size());
    heap_.size = text.size();
    small_[smallCapacity] = static_cast<char>(heapTag);
}

PlistString::PlistString(PlistString&& other) noexcept
{
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof *this);
    // Both objects now hold the same pointer; emptying the source leaves a single owner.
    other.setSmallSize(0);
}

PlistString& PlistString::operator=(const PlistString& other)
{
    if (this != &other)
        *this = PlistString(other.view());
    return *this;
}

PlistString& PlistString::operator=(PlistString&& other) noexcept
{
    if (this != &other) {
        release();
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof *this);
        other.setSmallSize(0);
    }
    return *this;
}

PlistString::~PlistString() { release(); }

void PlistString::release()
{
    if (onHeap())
        delete[] heap_.data;
    setSmallSize(0);
}

} // namespace platform
