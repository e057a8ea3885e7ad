// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace testing_support {

// Records the largest single request made to operator new while it lives, in any thread: the
// test program that uses it has its operator new and delete replaced by plain malloc and free.
// One watch at a time.
class AllocationWatch {
public:
    AllocationWatch();
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    std::size_t largest() const;
};

} // namespace testing_support
