/*
 * Keeps the one Host of the process in a static slot, filled on the first current() or by install,
 * with a once flag guarding the choice.
 */
#include "Host.h"

#include "RealHost.h"
#include "SandboxHost.h"

#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

std::unique_ptr<Host>& slot()
{
    static std::unique_ptr<Host> host;
    return host;
}

std::once_flag chosen;

} // namespace

const Host& Host::current()
{
    std::call_once(chosen, [] {
        if (slot())
            return;
        const char* root = std::getenv("SANDBOX_ROOT");
        // An empty SANDBOX_ROOT counts as unset.
        if (root != nullptr && *root != '\0')
            slot() = std::make_unique<SandboxHost>(root);
        else
            slot() = std::make_unique<RealHost>();
    });
    return *slot();
}

void Host::install(std::unique_ptr<Host> host)
{
    // Spends the flag, so a later current() returns the installed host without consulting the
    // environment.
    std::call_once(chosen, [] {});
    slot() = std::move(host);
}

} // namespace platform
