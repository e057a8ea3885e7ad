#include "LibraryChecks.h"

#include "FolderEntries.h"

#include <algorithm>
#include <unordered_set>

namespace diagnostic {
namespace {

// Music folders hold F00..F49, each holding files; a deeper tree is walked this far and no more.
constexpr int deepestFolder = 8;

// Adds the regular files below the folder open as `folderFd`, named `prefix` (a "/" path).
void walk(int folderFd, const std::string& prefix, int depth, std::vector<std::string>& found)
{
    const std::optional<std::vector<FolderEntries::Entry>> entries = FolderEntries::list(folderFd);
    if (!entries)
        return;
    for (const FolderEntries::Entry& entry : *entries) {
        const std::string path = prefix + "/" + entry.name;
        if (S_ISREG(entry.info.st_mode)) {
            found.push_back(path);
        } else if (S_ISDIR(entry.info.st_mode) && depth < deepestFolder) {
            const platform::UniqueFd inner = FolderEntries::openFolder(folderFd, entry.name);
            if (inner.valid())
                walk(inner.get(), path, depth + 1, found);
        }
    }
}

} // namespace

std::string LibraryChecks::folded(std::string_view name)
{
    std::string result(name);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

std::string LibraryChecks::playerPath(std::string_view path)
{
    std::string result = ":" + std::string(path);
    std::replace(result.begin(), result.end(), '/', ':');
    return result;
}

LibraryChecks LibraryChecks::run(const platform::OpenFolder* player, const std::vector<std::string_view>& locations)
{
    LibraryChecks checks;
    for (const std::string_view location : locations)
        checks.tracks += location.empty() ? 0 : 1;
    if (player == nullptr)
        return checks;
    const platform::UniqueFd control = FolderEntries::openFolder(player->fd(), "iPod_Control");
    const platform::UniqueFd music = control.valid() ? FolderEntries::openFolder(control.get(), "Music") : platform::UniqueFd();
    std::vector<std::string> found;
    if (music.valid()) {
        walk(music.get(), "iPod_Control/Music", 1, found);
        checks.checked = true;
    }
    checks.files = found.size();
    // Each file in the player's form, folded; and which of them a track names.
    std::unordered_set<std::string> files;
    files.reserve(found.size());
    for (const std::string& path : found)
        files.insert(folded(playerPath(path)));
    std::unordered_set<std::string> named;
    if (!checks.checked)
        return checks;
    for (const std::string_view location : locations) {
        if (location.empty())
            continue;
        const std::string key = folded(location);
        if (files.count(key) != 0)
            named.insert(key);
        else
            checks.missing.emplace_back(location);
    }
    for (const std::string& path : found) {
        std::string shown = playerPath(path);
        if (named.count(folded(shown)) == 0)
            checks.extra.push_back(std::move(shown));
    }
    return checks;
}

platform::PlistValue LibraryChecks::plist() const
{
    platform::PlistValue result;
    result.append("tracks", tracks);
    if (checked)
        result.append("files", files);
    if (checked) {
        result.append("missing count", std::uint64_t{missing.size()});
        platform::PlistValue::Array missingFiles(missing.begin(), missing.end());
        result.append("missing", std::move(missingFiles));
        result.append("extra count", std::uint64_t{extra.size()});
        platform::PlistValue::Array extraFiles(extra.begin(), extra.end());
        result.append("extra", std::move(extraFiles));
    }
    return result;
}

} // namespace diagnostic
