// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "UniqueFd.h"

#include <string>
#include <string_view>

namespace platform {

// A lock that one process of a user holds at a time: an exclusive flock on a file of the user's
// runtime folder. Taking it never waits. A holder that ends, however it ends, lets go, so no
// process number is kept and none can go stale; a holder that lets go on purpose removes the file.
// Moves, never copies.
class InstanceLock {
public:
    enum class State {
        Held,           // by this object
        HeldElsewhere,  // by another process, or another object of this one
        Unavailable,    // no lock could be made: see failure()
    };

    // Takes the lock file `name` in the user's runtime folder: `runtimeFolder` (the value of
    // XDG_RUNTIME_DIR) when it is an absolute path, otherwise a folder of the user's own,
    // "/tmp/PROGRAM-UID", made when missing and not reached through a link. Either is used only
    // when the user owns it and no one else may enter it. `name` is one file name, no path.
    static InstanceLock take(const char* runtimeFolder, std::string_view program, std::string_view name);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    ~InstanceLock();

    State state() const { return state_; }
    // The lock file's path (empty when no folder could be used).
    const std::string& path() const { return path_; }
    // Why the lock is unavailable; empty otherwise.
    const std::string& failure() const { return failure_; }
    // Lets go of a lock held (the file is removed first, so that a process waiting on this very
    // file takes a new one); does nothing otherwise. Unavailable afterwards.
    void release();

private:
    InstanceLock() = default;
    // Opens the lock folder, the runtime folder or the fallback, and checks that it is the user's alone.
    static UniqueFd openFolder(const char* runtimeFolder, std::string_view program, std::string& path,
                               std::string& failure);

    UniqueFd folder_;
    UniqueFd file_;
    std::string name_;
    std::string path_;
    std::string failure_;
    State state_ = State::Unavailable;
};

} // namespace platform
