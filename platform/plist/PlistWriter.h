// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlistValue.h"
#include "Status.h"

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Writes property-list values as XML property lists in Apple's published format, version 1.0.
// Text that XML 1.0 cannot carry (C0 controls other than tab, line feed and carriage return,
// invalid UTF-8 and encoded surrogates, U+FFFE and U+FFFF) is written as U+FFFD; a carriage
// return is written as "&#13;" so that it reads back as itself.
class PlistWriter {
public:
    // The whole document for `value`, held in memory. The programs write to files with the
    // descriptor writes below; the tests and the fuzzer take the document as the reference that
    // those writes must match byte for byte.
    static std::string document(const PlistValue& value);
    // Writes the document to an open file, `name` naming it in a failure.
    static Status writeToDescriptor(const PlistValue& value, int fd, std::string_view name);
    // Makes an array's elements one at a time, handing each to `append` as it is made; what it
    // throws reaches the caller of the write.
    using ArrayProducer = std::function<void(const std::function<void(const PlistValue&)>& append)>;
    // The document of the array of the elements `produce` appends, byte for byte what `document`
    // gives for that array; no element outlives its append. Like `document`, a reference for the
    // tests and the fuzzer of the streamed write.
    static std::string arrayDocument(const ArrayProducer& produce);
    // Writes that document to an open file while the elements are made.
    static Status writeArrayToDescriptor(const ArrayProducer& produce, int fd, std::string_view name);
    // The text that the document of an array holds for `elements`, appended to `out`: the work
    // of writing elements, which can go on on several threads while another writes the document.
    static void appendElements(std::string& out, const PlistValue::Array& elements);
    // Makes an array's elements as runs of their text (each run what appendElements gives for
    // some elements; an empty run holds none), handing each run to `append` in order. The write
    // may take a run's memory, leaving in its place another string's (its contents unspecified).
    using ArrayTextProducer = std::function<void(const std::function<void(std::string& elements)>& append)>;
    // The document of the array whose elements the runs hold, byte for byte what `document`
    // gives for that array; a reference for the tests of the write below.
    static std::string arrayTextDocument(const ArrayTextProducer& produce);
    // Writes that document to an open file while the runs are made.
    static Status writeArrayTextToDescriptor(const ArrayTextProducer& produce, int fd, std::string_view name);
    // `text` as XML character data.
    static void appendEscaped(std::string& out, std::string_view text);
};

} // namespace platform
