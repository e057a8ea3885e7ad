// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <taglib/tiostream.h>

#include <algorithm>

namespace recovery {

// Where a TagLib stream at `position` in a file of `length` bytes stands after a seek by `offset`
// from `from`: never before the start (TagLib seeks there on damaged lengths), and at the start
// or the end where the sum does not fit.
inline long seekedPosition(long position, long length, long offset, TagLib::IOStream::Position from)
{
    const long base = from == TagLib::IOStream::Beginning ? 0 : from == TagLib::IOStream::Current ? position : length;
    long target = 0;
    if (__builtin_add_overflow(base, offset, &target))
        target = offset < 0 ? 0 : length;
    return std::max(0L, target);
}

} // namespace recovery
