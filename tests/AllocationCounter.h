#pragma once

// Counts heap allocations and frees, and lock and wait calls (mutexes,
// condition variables, semaphores, sleeps), made by the calling thread while a
// ScopedAllocationCheck is alive on it. Other threads (the linear-phase
// designer, the message thread) may allocate, lock and wait freely meanwhile.
namespace alloccount
{
struct Counts
{
    long allocations = 0;
    long frees = 0;
    long locks = 0;
    long waits = 0;
};

class ScopedAllocationCheck
{
public:
    ScopedAllocationCheck() noexcept;
    ~ScopedAllocationCheck() noexcept;
    ScopedAllocationCheck(const ScopedAllocationCheck&) = delete;
    ScopedAllocationCheck& operator=(const ScopedAllocationCheck&) = delete;

    // What this thread has done since construction.
    Counts counts() const noexcept;

private:
    Counts atStart;
};

// True when every allocation route (operator new, malloc and friends) is seen;
// false where only some are (then the tests still run but catch less).
bool seesAllAllocationRoutes() noexcept;

// True where lock and wait calls are counted (glibc without a sanitizer, whose
// runtime intercepts them itself); elsewhere they always count zero.
bool seesLocksAndWaits() noexcept;
} // namespace alloccount
