#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The machine as the programs see it: where the system's fixed paths ("/Volumes/NAME",
// "/Tracebox", "~/Desktop") lie, and which removable media are mounted. Chosen once at
// start-up: a sandbox when SANDBOX_ROOT names a folder, this machine's own mounts otherwise.
class Host {
public:
    virtual ~Host() = default;

    // The path on this machine for a path of the system. Paths the host does not map are
    // returned unchanged.
    virtual std::string resolve(std::string_view path) const = 0;
    // The mount paths of the mounted removable volumes, each "/Volumes/" and the volume's name.
    virtual std::vector<std::string> mountedRemovableMedia() const = 0;
    // The entries of a folder that the host presents itself rather than the file system: none
    // for every folder but those the host makes up ("/Volumes" on this machine).
    virtual std::optional<std::vector<std::string>> presentedContents(std::string_view path) const = 0;
    // The folder that stands in for the root of the file system, for a sandbox host.
    virtual std::optional<std::string> sandboxRoot() const = 0;

    // The host of this process, made on first use from the environment. Thread-safe.
    static const Host& current();
    // The desktop folder that "~/Desktop" stands for on this machine (the desktop's own setting,
    // which only the desktop half of the platform can read); without it, HOME/Desktop. Takes
    // effect for the host made next from the environment: call it before the host's first use.
    static void useDesktopFolder(std::string folder);
    // Replaces the host of this process (tests); none means the next use makes one from the
    // environment again. Not to be called while another thread uses the host.
    static void install(std::unique_ptr<Host> host);
};

} // namespace platform
