#pragma once

#include "Host.h"

namespace platform {

// A folder that stands in for the root of the file system: "/Volumes" is ROOT/Volumes and
// "/Tracebox" is ROOT/Tracebox; every folder directly in ROOT/Volumes is a mounted removable
// volume. "~" is HOME, so "~/Desktop" is HOME/Desktop; other paths are this machine's own.
class SandboxHost final : public Host {
public:
    explicit SandboxHost(std::string root);

    std::string resolve(std::string_view path) const override;
    std::vector<std::string> mountedRemovableMedia() const override;
    std::optional<std::vector<std::string>> presentedContents(std::string_view) const override { return std::nullopt; }
    std::optional<std::string> sandboxRoot() const override { return root_; }

private:
    std::string root_;
};

} // namespace platform
