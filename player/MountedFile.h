// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFile.h"

namespace player {

// A file of a mounted player: a descriptor of this machine's, with the state fstat gave at the
// opening.
class MountedFile final : public PlayerFile {
public:
    MountedFile(platform::UniqueFd fd, const struct stat& state, std::string shownPath)
        : fd_(std::move(fd)), state_(state), shownPath_(std::move(shownPath)) {}

    const struct stat& state() const override { return state_; }
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> into,
                                      platform::Status& status) const override;
    int descriptor() const override { return fd_.get(); }
    platform::UniqueFd releaseDescriptor() override { return std::move(fd_); }
    const std::string& shownPath() const override { return shownPath_; }

private:
    platform::UniqueFd fd_;
    struct stat state_;
    std::string shownPath_;
};

} // namespace player
