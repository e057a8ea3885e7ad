// SPDX-License-Identifier: GPL-3.0-or-later
// What the places of a mounted player's files cost beside the look at them that a recovery makes
// anyway: the listing, the look (lookAtMusic) and the places (placesOnDisk, FIEMAP) of the player
// VOLUME in the sandbox SANDBOX_ROOT (its Volumes/VOLUME), each timed, best of RUNS.
//
//     build/dev/bench/places_once SANDBOX_ROOT VOLUME [RUNS]
#include "MountedPlayer.h"
#include "SandboxHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

double bestOf(int runs, const std::function<void()>& work)
{
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best * 1e3;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: places_once SANDBOX_ROOT VOLUME [RUNS]\n");
        return 2;
    }
    const std::string root = argv[1];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const platform::SandboxHost host(root, root + "/home");
    platform::Status status;
    const auto player = player::MountedPlayer::open(host, argv[2], status);
    if (!player) {
        std::fprintf(stderr, "%s\n", status.message().c_str());
        return 1;
    }
    std::vector<player::PlayerFiles::MusicEntry> listing;
    const double listed = bestOf(runs, [&] { listing = player->listMusic(status).value_or(listing); });
    const double looked = bestOf(runs, [&] { (void)player->lookAtMusic(listing, {}); });
    std::size_t placed = 0;
    const double places = bestOf(runs, [&] {
        const auto found = player->placesOnDisk(listing, {});
        placed = static_cast<std::size_t>(std::count_if(found.begin(), found.end(), [](const auto& p) { return p.has_value(); }));
    });
    std::printf("%zu files: listing %.1f ms, look %.1f ms, places %.1f ms (%zu placed) = %.2f x the look\n",
                listing.size(), listed, looked, places, placed, places / looked);
    return 0;
}
