// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlistString.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// A dictionary key. Keys are the programs' fixed literals, so a key holds a view of a string
// literal and costs no allocation; the constructor accepts nothing else.
class PlistKey {
public:
    template <std::size_t N>
    consteval PlistKey(const char (&text)[N]) : text_(text)  // NOLINT: implicit by design
    {
    }

    std::string_view text() const { return text_; }
    // The literal itself: one key may stand in several places of a program, so equal keys may
    // have different literals.
    const char* literal() const { return text_; }
    friend bool operator==(PlistKey a, PlistKey b) { return a.text_ == b.text_ || a.text() == b.text(); }

private:
    const char* text_;  // a literal, so it ends with its terminating zero
};

// A property-list value, 32 bytes: a string (UTF-8; bytes that do not form valid characters are written as
// U+FFFD), an unsigned integer, an array, or a dictionary with string keys. A dictionary is a
// flat list of entries in the order they were added, each key at most once.
class PlistValue {
public:
    struct Entry;
    using Array = std::vector<PlistValue>;
    using Dictionary = std::vector<Entry>;

    // An empty dictionary.
    PlistValue();
    PlistValue(std::string_view text);     // NOLINT: implicit by design
    PlistValue(const std::string& text);   // NOLINT
    PlistValue(const char* text);          // NOLINT
    PlistValue(std::uint64_t number);      // NOLINT
    PlistValue(std::uint32_t number);      // NOLINT
    PlistValue(int number) = delete;
    PlistValue(Array array);               // NOLINT
    PlistValue(Dictionary dictionary);     // NOLINT

    static PlistValue dictionary(std::size_t room = 0);

    bool isString() const { return std::holds_alternative<PlistString>(value_); }
    bool isInteger() const { return std::holds_alternative<std::uint64_t>(value_); }
    bool isArray() const { return std::holds_alternative<Array>(value_); }
    bool isDictionary() const { return std::holds_alternative<Dictionary>(value_); }

    // Accessors for a value of that kind; asking for another kind is a programming error.
    std::string_view string() const { return std::get<PlistString>(value_).view(); }
    std::uint64_t integer() const { return std::get<std::uint64_t>(value_); }
    const Array& array() const { return std::get<Array>(value_); }
    Array& array() { return std::get<Array>(value_); }
    const Dictionary& entries() const { return std::get<Dictionary>(value_); }
    Dictionary& entries() { return std::get<Dictionary>(value_); }

    // Dictionary access: the value under `key`, or null.
    const PlistValue* find(std::string_view key) const;
    // Appends an entry whose key is known not to be present yet.
    void append(PlistKey key, PlistValue value);

    friend bool operator==(const PlistValue& a, const PlistValue& b);

private:
    std::variant<PlistString, std::uint64_t, Array, Dictionary> value_;
};

struct PlistValue::Entry {
    PlistKey key;
    PlistValue value;

    friend bool operator==(const Entry& a, const Entry& b) { return a.key == b.key && a.value == b.value; }
};

static_assert(sizeof(PlistValue) == 32 && sizeof(PlistValue::Entry) == 40, "a track's dictionary stays small");

// Defined here, where a dictionary's entries are complete.
inline PlistValue::PlistValue() : value_(Dictionary{}) {}
inline PlistValue::PlistValue(std::string_view text) : value_(PlistString(text)) {}
inline PlistValue::PlistValue(const std::string& text) : value_(PlistString(text)) {}
inline PlistValue::PlistValue(const char* text) : value_(PlistString(text)) {}
inline PlistValue::PlistValue(std::uint64_t number) : value_(number) {}
inline PlistValue::PlistValue(std::uint32_t number) : value_(std::uint64_t{number}) {}
inline PlistValue::PlistValue(Array array) : value_(std::move(array)) {}
inline PlistValue::PlistValue(Dictionary dictionary) : value_(std::move(dictionary)) {}

} // namespace platform
