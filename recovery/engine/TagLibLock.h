// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <mutex>

namespace recovery {

// The one lock under which the recovery uses the tag library, whatever thread it is on: the
// tags read ahead for the names and the ratings written into the copies never use it at once,
// for nothing here relies on TagLib being safe on several threads.
class TagLibLock {
public:
    static std::mutex& mutex();
};

} // namespace recovery
