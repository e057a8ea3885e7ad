// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Host.h"

namespace platform {

// A folder that stands in for the root of the file system: "/Volumes" is ROOT/Volumes and
// "/Tracebox" is ROOT/Tracebox; every folder directly in ROOT/Volumes is a mounted removable
// volume, and a change of ROOT/Volumes (or of ROOT) is a change of the media. "~" is the home
// folder the host was given (HOME without one), so "~/Desktop" is HOME/Desktop; other paths are
// this machine's own. Nothing is shown on the
// desktop: each request to show a folder is one line "APPLICATION<tab>PATH", "~" expanded,
// appended to ROOT/opened.log.
class SandboxHost final : public Host {
public:
    explicit SandboxHost(std::string root, std::string home = {});

    std::string resolve(std::string_view path) const override;
    std::vector<std::string> mountedRemovableMedia() const override;
    std::unique_ptr<VolumeMonitor> monitorVolumes() const override;
    bool openFolder(std::string_view path, std::string_view application, const FolderOpener& opener) const override;

private:
    // `path` with a leading "~" made the home folder.
    std::string expandTilde(std::string_view path) const;

    std::string root_;
    std::string home_;
};

} // namespace platform
