// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileExtension.h"

namespace recovery {

// Returns a view into the caller's characters, so "a." gives "." without a copy.
std::string_view fileExtension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot);
}

} // namespace recovery
