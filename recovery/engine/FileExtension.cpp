// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileExtension.h"

#include <algorithm>
#include <string>

namespace recovery {

// Sorts song files by name alone, without opening them: audioKindOf folds the case of what
// fileExtension cuts off and compares it.
std::string_view fileExtension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    // A found extension is a view into `name`, valid only as long as those bytes are.
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot);
}

AudioKind audioKindOf(std::string_view name)
{
    const std::string_view dotted = fileExtension(name);
    // Without this, substr(1) would throw on an empty view.
    if (dotted.empty())
        return AudioKind::None;
    std::string extension(dotted.substr(1));
    // Folds ASCII letters only, whatever the locale: ".M4A" gives "m4a".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (extension == "mp3")
        return AudioKind::Mpeg;
    if (extension == "m4a" || extension == "m4b" || extension == "m4p" || extension == "mp4")
        return AudioKind::Mp4;
    if (extension == "aif" || extension == "aiff")
        return AudioKind::Aiff;
    if (extension == "wav")
        return AudioKind::Wav;
    return AudioKind::None;
}

} // namespace recovery
