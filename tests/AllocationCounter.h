#pragma once

// Counts heap allocations and frees made by the calling thread while a
// ScopedAllocationCheck is alive on it. Other threads (the linear-phase
// designer, the message thread) may allocate freely at the same time.
namespace alloccount
{
struct Counts
{
    long allocations = 0;
    long frees = 0;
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
} // namespace alloccount
