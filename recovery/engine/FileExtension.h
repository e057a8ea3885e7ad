// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace recovery {

// The extension of the file name `name` (one component, no "/"), with its dot: from the last
// dot to the end, ".mp3" of "a.b.mp3". Empty when the name has no dot, or when its last dot
// starts it (".hidden" has none). Kept as it is, in any case.
std::string_view fileExtension(std::string_view name);

// The kinds of song file whose tags are read and written, told by extension in any case.
enum class AudioKind { None, Mpeg, Mp4, Aiff, Wav };

// The kind of song file the name `name` says it is: None for any other extension or none.
AudioKind audioKindOf(std::string_view name);

} // namespace recovery
