#pragma once

#include <mutex>

namespace rd
{
// FFTW's planner keeps global state and is not thread-safe; every plan is
// made and destroyed under this lock. Executing plans needs no lock.
std::mutex& fftPlannerMutex() noexcept;

#if RESONIDA_HAS_FFTW
// The planner flags for a transform of this size. Sizes up to 1024 are
// planned by measurement, which finds plans 15-25% faster than estimation
// does; it takes a fraction of a second per size, once per process (later
// plans of a size reuse what was learnt). Larger ones run rarely and would
// take seconds to measure, so they are planned by estimate.
unsigned fftwPlanFlags(int size) noexcept;
#endif
} // namespace rd
