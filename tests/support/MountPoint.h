// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace testing_support {

// A folder made for one test to mount volumes on. It must not exist yet: whoever made it first
// owns it. With the object, whatever is still mounted there is detached and the folder removed,
// however the test ends; the parents made for it stay, as other tests may be making theirs there.
class MountPoint {
public:
    explicit MountPoint(std::string path);
    ~MountPoint();
    MountPoint(const MountPoint&) = delete;
    MountPoint& operator=(const MountPoint&) = delete;

    const std::string& path() const { return path_; }
    // The errno of making the folder: 0 when this object made it, EEXIST when it was there.
    int error() const { return error_; }
    // Why the folder could not be made, empty when it was.
    std::string failure() const;

    // Each mounts on the folder and returns why it could not, empty when it did: a new tmpfs of
    // `size` (as in mount's size option), whose top only its owner may write, or the folder
    // `source` bound there.
    std::string mountTmpfs(const std::string& size);
    std::string bind(const std::string& source);
    // Unmounts the last mount made there.
    std::string unmount();

private:
    std::string path_;
    int error_ = 0;
    int mounts_ = 0;
};

} // namespace testing_support
