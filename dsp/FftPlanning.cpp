/*
 * Keeps one planner lock for the whole process in a function-local static, and picks FFTW's
 * measure or estimate flags by transform size.
 */
#include "dsp/FftPlanning.h"

#if RESONIDA_HAS_FFTW
 #include <fftw3.h>
#endif

namespace rd
{
std::mutex& fftPlannerMutex() noexcept
{
    static std::mutex mutex;
    return mutex;
}

#if RESONIDA_HAS_FFTW
unsigned fftwPlanFlags(int size) noexcept
{
    constexpr int largestMeasuredSize = 1024;
    return size <= largestMeasuredSize ? FFTW_MEASURE : FFTW_ESTIMATE;
}
#endif
} // namespace rd
