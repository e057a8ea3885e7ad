/*
 * Redirects two top-level folders into a root folder by prefixing the path, and lists the media
 * found there.
 */
#include "SandboxHost.h"

#include "FileManager.h"
#include "PathString.h"

namespace platform {
namespace {

// Compares whole components: "/Volumes" and "/Volumes/A" are below "/Volumes", but "/Volumes2" is
// not.
bool isBelow(std::string_view path, std::string_view top)
{
    return path.starts_with(top) && (path.size() == top.size() || path[top.size()] == '/');
}

} // namespace

SandboxHost::SandboxHost(std::string root) : root_(std::move(root))
{
    // Trailing slashes go because the paths appended later start with one; the size check leaves a
    // root of "/" intact.
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
}

std::string SandboxHost::resolve(std::string_view path) const
{
    if (isBelow(path, "/Volumes") || isBelow(path, "/Tracebox"))
        return root_ + std::string(path);
    if (path.starts_with("~"))
        return stringByExpandingTildeInPath(path);
    return std::string(path);
}

std::vector<std::string> SandboxHost::mountedRemovableMedia() const
{
    std::vector<std::string> media;
    const auto names = FileManager::defaultManager().directoryContentsAtRealPath(root_ + "/Volumes");
    for (const std::string& name : names.value_or(std::vector<std::string>{})) {
        if (FileManager::isRealDirectoryNoFollow(root_ + "/Volumes/" + name))
            media.push_back("/Volumes/" + name);
    }
    return media;
}

} // namespace platform
