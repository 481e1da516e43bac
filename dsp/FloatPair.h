#pragma once

#include <cstring>

namespace rd
{
#if defined(__GNUC__)
// Left and right side by side: the equaliser and the colour stages run both channels of a
// filter or shaper in one vector operation, lane for lane the same arithmetic
// as the scalar code.
typedef float FloatPair __attribute__((vector_size(8)));
typedef int IntPair __attribute__((vector_size(8)));
typedef double DoublePair __attribute__((vector_size(16)));
#else
#error "The colour stages need the GCC/Clang vector extension"
#endif

inline FloatPair splat(float x) noexcept { return FloatPair { x, x }; }

inline FloatPair loadPair(const float* p) noexcept
{
    FloatPair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storePair(float* p, FloatPair v) noexcept { std::memcpy(p, &v, sizeof v); }

// std::abs lane by lane: clears the sign bit.
inline FloatPair absPair(FloatPair x) noexcept { return (FloatPair) ((IntPair) x & 0x7fffffff); }

// Reads lanes 0 .. numLanes - 1 from channel records, the rest as 0.
template <typename Get>
FloatPair gatherPair(int numLanes, Get&& get) noexcept
{
    return FloatPair { get(0), numLanes > 1 ? get(1) : 0.0f };
}
} // namespace rd
