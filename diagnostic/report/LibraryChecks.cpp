// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryChecks.h"

#include "FolderEntries.h"

#include <algorithm>
#include <cstdint>

namespace diagnostic {
namespace {

// Music folders hold F00..F49, each holding files; a deeper tree is walked this far and no more.
constexpr int deepestFolder = 8;

// Adds the regular files below the folder open as `folderFd`, named `prefix` (a "/" path).
void walk(int folderFd, const std::string& prefix, int depth, std::vector<std::string>& found)
{
    const std::optional<std::vector<FolderEntries::Entry>> entries = FolderEntries::list(folderFd, false);
    if (!entries)
        return;
    for (const FolderEntries::Entry& entry : *entries) {
        if (entry.type == S_IFREG) {
            found.push_back(prefix + "/" + entry.name);
        } else if (entry.type == S_IFDIR && depth < deepestFolder) {
            const platform::UniqueFd inner = FolderEntries::openFolder(folderFd, entry.name);
            if (inner.valid())
                walk(inner.get(), prefix + "/" + entry.name, depth + 1, found);
        }
    }
}

// A path byte as the comparison sees it: ASCII letters in lower case, ":" as "/".
char foldedByte(char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c - 'A' + 'a');
    return c == ':' ? '/' : c;
}

// FNV-1a over the folded bytes.
std::size_t foldedHash(std::string_view path)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(foldedByte(c));
        hash *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash);
}

// Whether two paths below the player name one file; ":" and "/" both part the components.
bool sameFile(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldedByte(a[i]) != foldedByte(b[i]))
            return false;
    return true;
}

} // namespace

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
    if (!music.valid())
        return checks;
    checks.checked = true;
    std::vector<std::string> found;
    walk(music.get(), "iPod_Control/Music", 1, found);
    checks.files = found.size();

    // The files in a flat table of their positions in `found`, open addressing on the folded
    // names: no name is copied, and 100,000 lookups stay within what a walk of them costs.
    std::size_t capacity = 16;
    while (capacity < 2 * found.size())
        capacity *= 2;
    std::vector<std::uint32_t> table(capacity, 0);  // a position + 1; 0 for an empty slot
    for (std::size_t i = 0; i < found.size(); ++i) {
        std::size_t slot = foldedHash(found[i]) & (capacity - 1);
        while (table[slot] != 0 && !sameFile(found[table[slot] - 1], found[i]))
            slot = (slot + 1) & (capacity - 1);
        if (table[slot] == 0)
            table[slot] = static_cast<std::uint32_t>(i + 1);
    }
    std::vector<bool> named(found.size(), false);
    for (const std::string_view location : locations) {
        if (location.empty())
            continue;
        // A location names a file below the player's folder: ":iPod_Control:Music:F00:X.mp3".
        const std::string_view path = location.substr(location.front() == ':' ? 1 : 0);
        std::size_t slot = foldedHash(path) & (capacity - 1);
        while (table[slot] != 0 && !sameFile(found[table[slot] - 1], path))
            slot = (slot + 1) & (capacity - 1);
        if (table[slot] != 0)
            named[table[slot] - 1] = true;
        else
            checks.missing.emplace_back(location);
    }
    // Files of one name but for case are one file to the player: each of them is named then.
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (named[i])
            continue;
        std::size_t slot = foldedHash(found[i]) & (capacity - 1);
        while (!sameFile(found[table[slot] - 1], found[i]))
            slot = (slot + 1) & (capacity - 1);
        if (!named[table[slot] - 1])
            checks.extra.push_back(playerPath(found[i]));
    }
    std::sort(checks.extra.begin(), checks.extra.end());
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
