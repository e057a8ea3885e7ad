// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "UniqueFd.h"
#include "VolumeMonitor.h"

#include <string>

namespace platform {

// Watches the entries of a sandbox's Volumes folder and of the folder that holds it, so that a
// Volumes folder made, removed or replaced after the watch began is watched from then on. Every
// entry made, removed, renamed or changed in either folder is a change.
class FolderMonitor final : public VolumeMonitor {
public:
    // `folder` is a path of this machine; its parent must exist for changes to be seen.
    explicit FolderMonitor(std::string folder);
    ~FolderMonitor() override = default;
    FolderMonitor(const FolderMonitor&) = delete;
    FolderMonitor& operator=(const FolderMonitor&) = delete;

    int fd() const override { return fd_.get(); }
    bool takeChanges() override;

private:
    void watchFolder();

    std::string folder_;
    UniqueFd fd_;
};

} // namespace platform
