// SPDX-License-Identifier: GPL-3.0-or-later
#include "MachineReportFolder.h"

#include "MountNamespace.h"

#include <filesystem>

namespace testing_support {

// The order matters: the namespace comes first, as detaching media before it would reach the whole
// machine. Any step that fails ends the work and leaves its reason.
MachineReportFolder::MachineReportFolder()
{
    unavailable_ = MountNamespace::enterPrivate();
    if (!unavailable_.empty())
        return;
    failure_ = MountNamespace::detachRemovableMedia();
    if (!failure_.empty())
        return;
    // Taken before looking for /Tracebox, or the folder of another run would pass for the
    // machine's own.
    lock_.emplace("tracebox-report-folder-test.lock");
    failure_ = lock_->failure();
    if (!failure_.empty())
        return;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status("/Tracebox", error))) {
        unavailable_ = "/Tracebox exists already; it is left alone";
        return;
    }
    folder_.emplace("/Tracebox");
    failure_ = folder_->failure();
    if (failure_.empty())
        failure_ = folder_->mountTmpfs("16m");
}

} // namespace testing_support
