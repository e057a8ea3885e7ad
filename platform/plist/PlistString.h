// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The text of a property-list string in 24 bytes: up to 23 bytes inline, longer texts on the
// heap. A database decodes hundreds of thousands of them, most short.
class PlistString {
public:
    PlistString() noexcept { setSmallSize(0); }
    explicit PlistString(std::string_view text);
    PlistString(const PlistString& other) : PlistString(other.view()) {}
    PlistString(PlistString&& other) noexcept;
    PlistString& operator=(const PlistString& other);
    PlistString& operator=(PlistString&& other) noexcept;
    ~PlistString();

    std::string_view view() const
    {
        return onHeap() ? std::string_view(heap_.data, heap_.size) : std::string_view(small_, smallSize());
    }
    friend bool operator==(const PlistString& a, const PlistString& b) { return a.view() == b.view(); }

private:
    static constexpr std::size_t smallCapacity = 23;
    static constexpr unsigned char heapTag = 0xFF;

    // The last byte tells where the text is: 23 less the inline size, or heapTag.
    unsigned char tag() const { return static_cast<unsigned char>(small_[smallCapacity]); }
    bool onHeap() const { return tag() == heapTag; }
    std::size_t smallSize() const { return smallCapacity - tag(); }
    void setSmallSize(std::size_t size) { small_[smallCapacity] = static_cast<char>(smallCapacity - size); }
    void release();

    struct Heap {
        char* data;
        std::size_t size;
    };
    union {
        char small_[smallCapacity + 1];
        Heap heap_;
    };
};

static_assert(sizeof(PlistString) == 24);

} // namespace platform
