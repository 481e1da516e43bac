#include "dsp/CpuFeatures.h"

#include "dsp/InstructionSets.h"

namespace rd
{
#if RD_HAS_X86_DISPATCH
// The feature model is filled in by a constructor of the runtime library; the
// explicit call makes it safe from other constructors too.
bool cpuHasAvx() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

bool cpuHasAvx2AndFma() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#else
bool cpuHasAvx() noexcept { return false; }
bool cpuHasAvx2AndFma() noexcept { return false; }
#endif
} // namespace rd
