// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace recovery::testing {

// Sends a ping of the window manager's (_NET_WM_PING) to the X client that owns `window` on
// `display` and waits, a minute at most, for its answer, which the client gives once it has read
// every event sent to it before: the input that the X server took before this call has reached
// the client. Why it has not, empty when it has.
std::string pingThrough(const std::string& display, unsigned long window);

} // namespace recovery::testing
