#include "First.h"

#include "Application.h"
#include "FileManager.h"
#include "PlayerReport.h"
#include "PlayerVolumes.h"
#include "Workspace.h"

#include <cstdio>

namespace diagnostic {
namespace {

constexpr const char* reportPath = "/Tracebox";

} // namespace

First::First() = default;

First::~First()
{
    if (observer_ != 0)
        platform::Workspace::sharedWorkspace().removeObserver(observer_);
}

void First::awakeFromNib()
{
    observer_ = platform::Workspace::sharedWorkspace().addObserver([this] { trigger(); });
    trigger();
}

std::string First::podName() const { return iPodName_.value_or(std::string()); }

void First::trigger()
{
    const auto entries = platform::FileManager::defaultManager().directoryContentsAtPath("/Volumes");
    const auto count = static_cast<std::int32_t>(entries ? entries->size() : 0);
    if (count == numOfItems_)
        return;
    numOfItems_ = count;

    const std::vector<platform::PlayerVolumes::Volume> players = platform::PlayerVolumes::mounted();
    if (players.empty())
        return;
    iPodName_ = players.front().name;
    startProcess();
}

void First::startProcess()
{
    const PlayerReport::Outcome outcome = PlayerReport::write(reportPath, podName());
    std::fputs(outcome.message.c_str(), stderr);
    platform::Workspace::sharedWorkspace().openFile(reportPath, "Finder");
    platform::Application::terminate(outcome.status);
}

} // namespace diagnostic
