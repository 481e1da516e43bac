#include "dsp/FftPlanning.h"

namespace rd
{
std::mutex& fftPlannerMutex() noexcept
{
    static std::mutex mutex;
    return mutex;
}
} // namespace rd
