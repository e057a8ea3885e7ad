// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sandbox.h"

#include "Host.h"
#include "PlayerLayout.h"
#include "SandboxHost.h"

#include <cstdlib>

namespace testing_support {

Sandbox::Sandbox(ProcessHost processHost) : host_(tree_.path(), tree_ / "home"), processHost_(processHost)
{
    tree_.makeFolder("Volumes");
    tree_.makeFolder("home");
    if (processHost_ == ProcessHost::Kept)
        return;
    const char* home = std::getenv("HOME");
    // Copied now, because the setenv below may invalidate the pointer from getenv.
    savedHome_ = home != nullptr ? home : "";
    ::setenv("HOME", this->home().c_str(), 1);
    platform::Host::install(std::make_unique<platform::SandboxHost>(tree_.path()));
}

Sandbox::~Sandbox()
{
    if (processHost_ == ProcessHost::Kept)
        return;
    // Runs before the members are destroyed, so tree_ still exists here.
    platform::Host::install(nullptr);
    ::setenv("HOME", savedHome_.c_str(), 1);
}

void Sandbox::addPlayer(const std::string& name) const { tree_.makeFolder(onPlayer(name, player::PlayerLayout::musicFolder)); }

// No leading slash, as TempTree adds its own: "Pod" and "a/b" give "Volumes/Pod/a/b".
std::string Sandbox::onPlayer(const std::string& name, std::string_view file) { return "Volumes/" + name + "/" + std::string(file); }

std::string Sandbox::music(const std::string& name, std::string_view file)
{
    return onPlayer(name, player::PlayerLayout::pathOfMusic(file));
}

std::string Sandbox::openedLog() const { return tree_.read("opened.log"); }

} // namespace testing_support
