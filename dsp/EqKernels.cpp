#include "dsp/EqKernels.h"

#include "dsp/CpuFeatures.h"
#include "dsp/InstructionSets.h"

namespace rd::eqkernel
{
namespace
{
#define RD_KERNEL_INLINE __attribute__((always_inline)) inline

// K sections run side by side as a skewed pipeline: while section j works on
// frame n, section j + 1 works on frame n - 1, so K independent recursions are
// always in flight and the loop runs at the speed of the arithmetic instead of
// the latency of one section's feedback. State stays in registers for the
// whole call.
template <int K>
RD_KERNEL_INLINE void runSkewed(SectionLanes* const* sections, Lanes* work, int m, Lanes& energy) noexcept
{
    const SectionLanes* s[K];
    Lanes z1[K], z2[K], pipe[K];
    for (int j = 0; j < K; ++j)
    {
        s[j] = sections[j];
        z1[j] = sections[j]->z1;
        z2[j] = sections[j]->z2;
        pipe[j] = Lanes { 0.0, 0.0 };
    }

    auto stage = [&](int j, Lanes x) __attribute__((always_inline)) {
        const SectionLanes& c = *s[j];
        const Lanes y = c.b0 * x + z1[j];
        const Lanes next = (c.c1 * x + z2[j]) - c.a1 * z1[j];
        z2[j] = c.c2 * x - c.a2 * z1[j];
        z1[j] = next;
        return y;
    };

    // Later sections first, so each takes its predecessor's previous output
    // before it is overwritten.
    auto edgeStep = [&](int t) __attribute__((always_inline)) {
        for (int j = K - 1; j >= 0; --j)
        {
            const int n = t - j;
            if (n < 0 || n >= m)
                continue;
            const Lanes y = stage(j, j == 0 ? work[n] : pipe[j]);
            if (j == K - 1)
                work[n] = y;
            else
                pipe[j + 1] = y;
        }
    };

    auto fullStep = [&](int t) __attribute__((always_inline)) {
        for (int j = K - 1; j >= 0; --j)
        {
            const Lanes y = stage(j, j == 0 ? work[t] : pipe[j]);
            if (j == K - 1)
                work[t - j] = y;
            else
                pipe[j + 1] = y;
        }
    };

    int t = 0;
    for (; t < K - 1; ++t)
        edgeStep(t);
    for (; t < m; ++t)
        fullStep(t);
    for (; t < m + K - 1; ++t)
        edgeStep(t);

    for (int j = 0; j < K; ++j)
    {
        sections[j]->z1 = z1[j];
        sections[j]->z2 = z2[j];
        energy += z1[j] * z1[j] + z2[j] * z2[j];
    }
}

RD_KERNEL_INLINE double runAll(SectionLanes* const* sections, int numSections, Lanes* work, int m) noexcept
{
    Lanes energy { 0.0, 0.0 };
    int k = 0;
    for (; k + 4 <= numSections; k += 4)
        runSkewed<4>(sections + k, work, m, energy);

    switch (numSections - k)
    {
        case 3: runSkewed<3>(sections + k, work, m, energy); break;
        case 2: runSkewed<2>(sections + k, work, m, energy); break;
        case 1: runSkewed<1>(sections + k, work, m, energy); break;
        default: break;
    }
    return energy[0] + energy[1];
}

// Decided once when the library loads, so the audio thread never pays for it.
const bool hasFused = cpuHasAvx2AndFma();
} // namespace

double runPortable(SectionLanes* const* sections, int numSections, Lanes* work, int m) noexcept
{
    return runAll(sections, numSections, work, m);
}

#if RD_HAS_X86_DISPATCH
// The same loop compiled for AVX2 with fused multiply-add: three-operand
// instructions and fused products halve the instruction count per section.
__attribute__((target("avx2,fma"))) double runFused(SectionLanes* const* sections, int numSections, Lanes* work,
                                                     int m) noexcept
{
    return runAll(sections, numSections, work, m);
}
#else
double runFused(SectionLanes* const* sections, int numSections, Lanes* work, int m) noexcept
{
    return runAll(sections, numSections, work, m);
}
#endif

bool fusedAvailable() noexcept { return hasFused; }

double run(SectionLanes* const* sections, int numSections, Lanes* work, int m) noexcept
{
    return hasFused ? runFused(sections, numSections, work, m) : runPortable(sections, numSections, work, m);
}
} // namespace rd::eqkernel
