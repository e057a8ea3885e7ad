// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sandbox.h"

#include "Host.h"
#include "SandboxHost.h"

#include <cstdlib>

namespace testing_support {

Sandbox::Sandbox() : host_(tree_.path(), tree_ / "home")
{
    const char* home = std::getenv("HOME");
    savedHome_ = home != nullptr ? home : "";
    tree_.makeFolder("Volumes");
    tree_.makeFolder("home");
    ::setenv("HOME", this->home().c_str(), 1);
    platform::Host::install(std::make_unique<platform::SandboxHost>(tree_.path()));
}

Sandbox::~Sandbox()
{
    platform::Host::install(nullptr);
    ::setenv("HOME", savedHome_.c_str(), 1);
}

void Sandbox::addPlayer(const std::string& name) const { tree_.makeFolder("Volumes/" + name + "/iPod_Control/Music"); }

std::string Sandbox::openedLog() const { return tree_.read("opened.log"); }

} // namespace testing_support
