#pragma once

// The equaliser's inner filter loop, kept apart from the engine so that it can
// be compiled twice (plain, and for x86 CPUs with fused multiply-add) and so
// that tests can hold each version against a plain reference.
#include "dsp/FloatPair.h"

namespace rd
{
// Left and right (or mid and side) side by side, so both channels of a section
// run in one vector operation.
using Lanes = DoublePair;

// One second-order section for the two lanes: transposed-direct-form-II state
// z1, z2 and the coefficients, with y substituted into the state update:
//   y = b0 x + z1;  z1' = c1 x - a1 z1 + z2;  z2' = c2 x - a2 z1
// where c1 = b1 - a1 b0 and c2 = b2 - a2 b0. The states are the very same
// values as in the textbook form (y = b0 x + z1; z1' = b1 x - a1 y + z2;
// z2' = b2 x - a2 y), but the feedback no longer waits for y.
struct SectionLanes
{
    Lanes b0, c1, c2, a1, a2;
    Lanes z1, z2;
};

namespace eqkernel
{
// Runs m frames of work through the sections in order, in place, and returns
// the summed squares of the sections' final states (both lanes), so that a
// single comparison tells whether any state went non-finite or huge.
double run(SectionLanes* const* sections, int numSections, Lanes* work, int m) noexcept;

// The two builds of run(); run() picks the fused one when the CPU has it.
double runPortable(SectionLanes* const* sections, int numSections, Lanes* work, int m) noexcept;
double runFused(SectionLanes* const* sections, int numSections, Lanes* work, int m) noexcept;
bool fusedAvailable() noexcept;
} // namespace eqkernel
} // namespace rd
