// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The path-string operations the programs build their paths with. Paths are byte strings; "/"
// is the only separator.
namespace platform {

// `path` and `component` joined by exactly one "/".
std::string stringByAppendingPathComponent(std::string_view path, std::string_view component);
// The components in order; an absolute path's first component is "/". Empty components and a
// trailing "/" are dropped.
std::vector<std::string> pathComponents(std::string_view path);
// `text` split at every `separator`; a leading separator yields an empty first component.
std::vector<std::string> componentsSeparatedByString(std::string_view text, std::string_view separator);
// The last component of `path`, without a trailing "/".
std::string lastPathComponent(std::string_view path);
// The folder that holds the last component: "/" for "/x", "." for a bare name.
std::string stringByDeletingLastPathComponent(std::string_view path);
// Where `path` is the folder `folder` or a path below it, the rest of `path` past the folder:
// empty for the folder itself, else beginning with "/". None otherwise: "/VolumesX" lies outside
// "/Volumes", and an empty path lies in no folder. A trailing "/" of `folder` is ignored, so "/"
// holds every absolute path.
std::optional<std::string_view> pathWithinFolder(std::string_view path, std::string_view folder);
// A leading "~" (alone or before "/") replaced by $HOME; other paths unchanged.
std::string stringByExpandingTildeInPath(std::string_view path);
// Every "%@" of `format` replaced by the next argument, in order.
std::string stringWithFormat(std::string_view format, const std::vector<std::string_view>& arguments);

} // namespace platform
