// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <thread>

namespace platform {

// How many threads each kind of the programs' work is shared among, chosen here and nowhere else,
// and the running of such work. The numbers are those that pay at the sizes real players have:
// up to some 40,000 songs and a database of some 70 MB.
class WorkerThreads {
public:
    // Threads that look at `files` files in `folders` folders of a player: one for every 256
    // files, at most four and one for each folder.
    static unsigned forFileLooks(std::size_t files, std::size_t folders);
    // Threads that look up `names` names in a folder of this machine with their extended
    // attributes (the quick check of a re-run): one for every 128, at most four.
    static unsigned forNameChecks(std::size_t names);
    // Threads besides the caller's that decode a database of `databaseLength` bytes: one for each
    // mebibyte, so that a small database is decoded on the caller's thread alone, at most six, and
    // one core left for the writing of what they decode.
    static unsigned forDecoding(std::uint64_t databaseLength);

    // Runs `work` on `threads` threads, the caller's among them, and returns once every one has
    // returned. `work` takes its share from a queue of its own, so a thread that the system will
    // not start leaves its share to the others: with none to be had, the caller's thread does it all.
    static void run(unsigned threads, const std::function<void()>& work);

    // Starts one thread running `work` beside the caller's, for work that goes on alongside it
    // (reading ahead of it, say); the thread is asked to stop and joined when the result is
    // destroyed. A thread that is not joinable when the system will not start one: the caller
    // then does that work itself.
    static std::jthread start(std::function<void(std::stop_token)> work);

    // Makes every later start of a thread by `run` and `start` fail, as on a system out of threads (tests).
    static void failStartsForTesting(bool fail);
};

} // namespace platform
