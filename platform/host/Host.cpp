// SPDX-License-Identifier: GPL-3.0-or-later
#include "Host.h"

#include "MachineFiles.h"
#include "RealHost.h"
#include "SandboxHost.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

// The host of the process, null until install() or the first current() fills it; used only with
// slotMutex held.
std::unique_ptr<Host>& slot()
{
    static std::unique_ptr<Host> host;
    return host;
}

std::mutex slotMutex;
std::string desktopFolder;  // guarded by slotMutex

std::unique_ptr<Host> hostFromEnvironment()
{
    const char* root = std::getenv("SANDBOX_ROOT");
    // A variable set to nothing counts as unset.
    if (root != nullptr && *root != '\0')
        return std::make_unique<SandboxHost>(root);
    return std::make_unique<RealHost>("/proc/self/mountinfo", "/sys", desktopFolder);
}

} // namespace

std::optional<Mount> Host::volumeMount(std::string_view) const
{
    return std::nullopt;
}

std::optional<std::vector<std::string>> Host::listFolder(std::string_view path) const
{
    return MachineFiles::listFolder(resolve(path));
}

std::string Host::placeName(std::string_view path) const
{
    const std::string real = resolve(path);
    // A path that resolves to itself gets the empty name.
    if (real == path)
        return {};
    std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
    // Without the cast, a byte above 0x7F would be sign-extended where char is signed and give
    // another hash.
    for (const char c : real)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    char name[20];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

const Host& Host::current()
{
    std::lock_guard lock(slotMutex);
    if (!slot())
        slot() = hostFromEnvironment();
    return *slot();
}

void Host::useDesktopFolder(std::string folder)
{
    std::lock_guard lock(slotMutex);
    // Read only when current() builds a RealHost, so a call after that leaves the existing host as
    // it is.
    desktopFolder = std::move(folder);
}

void Host::install(std::unique_ptr<Host> host)
{
    std::lock_guard lock(slotMutex);
    // Destroys the host held before, and with it the target of references that current() gave out.
    slot() = std::move(host);
}

} // namespace platform
