// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace testing_support {

// A mount table of this test's own. Once entered, what the test mounts is seen by the test and
// the programs it starts, and by nothing else on the machine; what others mount later does not
// show here. Entered by the main thread, whose table is the one /proc/self shows: the process's
// other threads keep the machine's.
class MountNamespace {
public:
    // Moves the calling thread into a new mount namespace whose mounts propagate nowhere. The
    // reason it could not, empty when it did; without root it cannot.
    static std::string enterPrivate();
    // Detaches, in this namespace alone, every mount that the programs would present as removable
    // media, so that the test's own are the only ones. The mount that holds this test program
    // stays. The reason one is left, empty when none is.
    static std::string detachRemovableMedia();
};

} // namespace testing_support
