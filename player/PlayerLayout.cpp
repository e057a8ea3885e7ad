// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerLayout.h"

namespace player {

// Builds paths relative to the top of the volume by joining a fixed folder and a name with "/".
// The path of a control file takes its last component from the same switch that gives the bare
// name, so the two agree.
std::string_view PlayerLayout::nameOf(ControlFile file)
{
    switch (file) {
    case ControlFile::Database: return "iTunesDB";
    case ControlFile::CompressedDatabase: return "iTunesCDB";
    case ControlFile::SysInfo: return "SysInfo";
    case ControlFile::SysInfoExtended: return "SysInfoExtended";
    case ControlFile::PlayCounts: return "Play Counts";
    case ControlFile::Statistics: return "iTunesStats";
    case ControlFile::PlayerState: return "iTunesPState";
    case ControlFile::OnTheGoPlaylists: return "OTGPlaylistInfo";
    }
    return {};
}

std::string PlayerLayout::pathOf(ControlFile file)
{
    // A file not named here falls to the iTunes folder, so a new one kept in Device must be added.
    const bool device = file == ControlFile::SysInfo || file == ControlFile::SysInfoExtended;
    return std::string(device ? deviceFolder : databaseFolder) + "/" + std::string(nameOf(file));
}

std::string PlayerLayout::pathOfMusic(std::string_view file)
{
    return std::string(musicFolder) + "/" + std::string(file);
}

} // namespace player
