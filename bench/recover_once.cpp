// SPDX-License-Identifier: GPL-3.0-or-later
// One recovery without the windows, for tracing and profiling the engine alone: copies the music
// of the player VOLUME in the sandbox SANDBOX_ROOT (its Volumes/VOLUME) into
// SANDBOX_ROOT/home/Desktop/Songlift, and says how long it took and what became of the files.
//
//     build/dev/bench/recover_once SANDBOX_ROOT VOLUME [tags] [sorted]
//
// (`sorted`: into artist and album folders.)
#include "ProgressListener.h"
#include "RecoveryWorker.h"
#include "SandboxHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

class Silent final : public recovery::ProgressListener {
public:
    void setMaxValue(double) override {}
    void incrementBy(double) override {}
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: recover_once SANDBOX_ROOT VOLUME [tags] [sorted]\n");
        return 2;
    }
    const std::string root = argv[1];
    const platform::SandboxHost host(root, root + "/home");
    const auto asked = [&](const std::string& word) { return std::find(argv + 3, argv + argc, word) != argv + argc; };
    const auto naming = asked("tags") ? recovery::RecoveryWorker::Naming::AfterTags : recovery::RecoveryWorker::Naming::OwnNames;
    const auto folders =
        asked("sorted") ? recovery::RecoveryWorker::Folders::ByArtistAndAlbum : recovery::RecoveryWorker::Folders::Flat;
    Silent silent;
    const auto start = std::chrono::steady_clock::now();
    const recovery::RecoverySummary summary = recovery::RecoveryWorker::run(host, argv[2], silent, {}, naming,
                                                                             recovery::RecoveryWorker::Playlists::Leave, folders);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f ms: %zu files, %zu copied, %zu there, %zu failed\n", seconds * 1e3, summary.files, summary.copied,
                summary.alreadyThere, summary.failed.size());
    return summary.failed.empty() ? 0 : 1;
}
