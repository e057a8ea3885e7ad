// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace testing_support {

// An exclusive lock on something of this machine that every run of the tests shares (a fixed
// folder of the system), held across processes for the life of the object. Taking it waits for
// the holder to let go; a holder that ends, however it ends, lets go. Programs the holder starts
// do not hold it.
class MachineLock {
public:
    // `name` is the lock's file name in /run/lock (or in /tmp without that folder).
    explicit MachineLock(const std::string& name);
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    // Why the lock could not be taken, empty when it is held.
    const std::string& failure() const { return failure_; }

private:
    int fd_ = -1;
    std::string failure_;
};

} // namespace testing_support
