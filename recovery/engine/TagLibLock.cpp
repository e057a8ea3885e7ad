// SPDX-License-Identifier: GPL-3.0-or-later
#include "TagLibLock.h"

namespace recovery {

std::mutex& TagLibLock::mutex()
{
    static std::mutex lock;
    return lock;
}

} // namespace recovery
