// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MountTable.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class VolumeMonitor;

// The machine as the programs see it, and the one place that knows which machine that is: where
// the system's fixed absolute paths ("/Volumes/NAME", "/Tracebox", "~/Desktop") lie, which
// removable media are mounted, how their changes are noticed, and where a folder to be shown
// lies. Chosen once at start-up: a sandbox when SANDBOX_ROOT names a folder, this machine's own
// mounts otherwise.
class Host {
public:
    virtual ~Host() = default;

    // The path on this machine for a path of the system. Paths the host does not map are
    // returned unchanged.
    virtual std::string resolve(std::string_view path) const = 0;
    // A name of letters and digits that tells where the system's path `path` lies on this machine
    // apart from where the same path lies for other hosts: empty where it is this machine's own
    // path, one of its own otherwise (each sandbox's report folder, say), so that what is named
    // after it (a lock) belongs to that place alone.
    std::string placeName(std::string_view path) const;
    // Where the system's path `path` lies on this machine, as a message names it to the user
    // ("~/Desktop/Songlift" is "/home/ann/Desktop/Songlift"): for showing alone, never for
    // opening, which goes through the file manager and its rules.
    std::string shownPath(std::string_view path) const { return resolve(path); }
    // The names of the entries of the folder at `path` (a path of the system) in byte order; none
    // when it cannot be read.
    virtual std::optional<std::vector<std::string>> listFolder(std::string_view path) const;
    // The mount paths of the mounted removable volumes, each "/Volumes/" and the volume's name.
    virtual std::vector<std::string> mountedRemovableMedia() const = 0;
    // Where the volume at `volumePath` ("/Volumes/NAME") is really mounted: its mount in the
    // kernel's table. None for a path that is no mounted volume, for "/Volumes" itself, and in a
    // sandbox, whose volumes are plain folders.
    virtual std::optional<Mount> volumeMount(std::string_view volumePath) const;
    // A new watch on the mounted removable media, which signals every change from now on.
    virtual std::unique_ptr<VolumeMonitor> monitorVolumes() const = 0;
    // Shows a folder of this machine on the desktop; returns whether the request was made. Only
    // the desktop half of the platform makes one.
    using FolderOpener = std::function<bool(const std::string& path)>;
    // Asks the desktop to show the folder at `path` (a path of the system) with `application`;
    // returns whether the request was made. A sandbox records the request itself; this
    // machine's host hands `opener` the folder's path on this machine. Any thread.
    virtual bool openFolder(std::string_view path, std::string_view application,
                            const FolderOpener& opener) const = 0;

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
