// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MachineLock.h"
#include "MountPoint.h"

#include <optional>
#include <string>

namespace testing_support {

// The report folder of tracebox on this machine, /Tracebox, for a test of the program on this
// machine's own mounts, for the life of the object. The test's main thread enters a mount
// namespace of its own (MountNamespace) in which only the players the test mounts are where
// tracebox looks, whatever else the machine mounts before or during the test, and /Tracebox is a
// tmpfs of that namespace: the folder on the machine stays empty. A run of such a test elsewhere
// on the machine waits for this one.
//
//     const MachineReportFolder reportFolder;
//     if (!reportFolder.unavailable().empty())
//         GTEST_SKIP() << reportFolder.unavailable();
//     ASSERT_EQ(reportFolder.failure(), "");
class MachineReportFolder {
public:
    MachineReportFolder();
    MachineReportFolder(const MachineReportFolder&) = delete;
    MachineReportFolder& operator=(const MachineReportFolder&) = delete;

    // Why the test cannot run here: no mount namespace of its own (it needs root), or a /Tracebox
    // on the machine already, which is left alone. Empty when it can.
    const std::string& unavailable() const { return unavailable_; }
    // Why the folder could not be made ready; empty when it is.
    const std::string& failure() const { return failure_; }

private:
    std::string unavailable_;
    std::string failure_;
    std::optional<MachineLock> lock_;
    std::optional<MountPoint> folder_;  // after its lock: it goes first
};

} // namespace testing_support
