// SPDX-License-Identifier: GPL-3.0-or-later
#include "AllocationWatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace testing_support {
namespace {

// Replaces the program's operator new and delete with malloc and free, and while an
// AllocationWatch lives allocate() raises largestRequest to the biggest size asked for.
std::atomic<bool> watching{false};
std::atomic<std::size_t> largestRequest{0};

void* allocate(std::size_t size)
{
    if (watching.load(std::memory_order_relaxed)) {
        std::size_t seen = largestRequest.load(std::memory_order_relaxed);
        // A failed exchange reloads seen: for 64 against 16, if another thread stores 128 first,
        // seen becomes 128 and the loop ends.
        while (size > seen && !largestRequest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
    // malloc(0) may return null, which would pass for exhausted memory here.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

} // namespace

AllocationWatch::AllocationWatch()
{
    // Cleared before watching is set, so no request of this watch is wiped.
    largestRequest.store(0);
    watching.store(true);
}

AllocationWatch::~AllocationWatch() { watching.store(false); }

std::size_t AllocationWatch::largest() const { return largestRequest.load(); }

} // namespace testing_support

void* operator new(std::size_t size) { return testing_support::allocate(size); }
void* operator new[](std::size_t size) { return testing_support::allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
