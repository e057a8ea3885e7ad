// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <thread>

namespace platform {

// How many threads each kind of the programs' work is shared among, chosen here and nowhere else,
// and the starting of those threads. The numbers are those that pay at the sizes real players
// have: up to some 40,000 songs and a database of some 70 MB. A thread that the system will not
// start is never an error: its work is done by the threads that did start, or by the caller's.
class WorkerThreads {
public:
    // Threads that look at `files` files in `folders` folders of a player: one for every 256
    // files, at most four and one for each folder; at least one, the caller's.
    static unsigned forFileLooks(std::size_t files, std::size_t folders);
    // Threads that look up `names` names in a folder of this machine with their extended
    // attributes (the quick check of a re-run): one for every 128, at most four.
    static unsigned forNameChecks(std::size_t names);
    // Threads besides the caller's that decode a database of `databaseLength` bytes: one for each
    // whole MiB, so that a database under 1 MiB is decoded on the caller's thread alone; at most
    // six, where more gain nothing; and one core left for the caller, which takes what they decode
    // and writes it out. The second form is for a machine of `cores` cores (0: the system does not
    // say, which gives none).
    static unsigned forDecoding(std::uint64_t databaseLength);
    static unsigned forDecoding(std::uint64_t databaseLength, unsigned cores);

    // A thread running `work`; when none can be started, one that is not joinable, `work` not run.
    static std::thread start(std::function<void()> work);
    // Runs `work` on `threads` threads, the caller's among them, and returns once every one has
    // returned. `work` takes its share from a queue of its own, so a thread that cannot be started
    // leaves its share to the others: with none to be had, the caller's thread does it all.
    static void run(unsigned threads, const std::function<void()>& work);

    // Starts one thread running `work` beside the caller's, for work that goes on alongside it
    // (reading ahead of it, say); the thread is asked to stop and joined when the result is
    // destroyed. One that is not joinable when no thread can be started: the caller then does that
    // work itself.
    static std::jthread startStoppable(std::function<void(std::stop_token)> work);

    // While one is held, on any thread, every start after the first `allowed` fails as one that
    // the system refuses (tests). One at a time.
    class Refusal {
    public:
        explicit Refusal(int allowed = 0);
        ~Refusal();
        Refusal(const Refusal&) = delete;
        Refusal& operator=(const Refusal&) = delete;
    };
};

} // namespace platform
