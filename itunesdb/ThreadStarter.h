// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <thread>

namespace itunesdb {

// Starts the reader's threads: the one place where a thread that the system refuses (its
// std::system_error) becomes a thread that is not there, whose work the caller then does on its
// own thread. Tests make every start fail for a while to see that the work is done all the same.
class ThreadStarter {
public:
    // A thread running `work`; when none can be started, one that is not joinable, `work` not run.
    static std::thread start(std::function<void()> work);

    // While one is held, on any thread, every start after the first `allowed` fails as one that
    // the system refuses. One at a time.
    class Refusal {
    public:
        explicit Refusal(int allowed = 0);
        ~Refusal();
        Refusal(const Refusal&) = delete;
        Refusal& operator=(const Refusal&) = delete;
    };
};

} // namespace itunesdb
