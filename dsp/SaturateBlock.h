/*
 * Applies one saturation curve to a whole run of values, giving the same results as calling
 * saturate() on each value. The style is chosen once per call, not once per value. Curves built on
 * tanhFast go through shapePairs, which feeds two values at a time to a FloatPair copy of the
 * scalar formula. The other curves go through shapeEach, whose style is a template argument and so
 * is fixed for the whole loop.
 */
#pragma once

#include "dsp/FloatPair.h"
#include "dsp/Saturate.h"

namespace rd
{
namespace detail
{
    // Two values per step; an odd last value goes alone (in lane 0).
    template <typename Curve>
    void shapePairs(const float* in, float* out, int numValues, Curve&& curve) noexcept
    {
        // i stays even. With numValues 5, pairs start at 0 and 2, and i ends at 4 for the lone
        // last value. A zero or negative count writes nothing.
        int i = 0;
        for (; i + 1 < numValues; i += 2)
            storePair(out + i, curve(loadPair(in + i)));
        if (i < numValues)
            out[i] = curve(splat(in[i]))[0];
    }

    template <int style>
    void shapeEach(const float* in, float* out, int numValues) noexcept
    {
        for (int i = 0; i < numValues; ++i)
            out[i] = saturate(style, in[i]);
    }
} // namespace detail

// out[i] = saturate(style, in[i]), exactly (in and out may be the same); the
// curves built on tanhFast run two values per vector operation, the others
// one library call after another without a per-value dispatch.
inline void saturateBlock(int style, const float* in, float* out, int numValues) noexcept
{
    using detail::shapePairs;
    switch (style)
    {
        case Style::warmTube:
            return shapePairs(in, out, numValues, [](FloatPair x) {
                const auto positive = x >= 0.0f;
                // Input and divisor are chosen per lane, so in a mixed-sign pair only the negative
                // lane is scaled by 1.6, as in saturate's warmTube branch.
                const FloatPair t = tanhFastPair(positive ? x : 1.6f * x);
                return positive ? t : t / 1.6f;
            });
        case Style::cleanTube:
            return shapePairs(in, out, numValues, [](FloatPair x) { return tanhFastPair(x); });
        case Style::transformer:
            return shapePairs(in, out, numValues, [](FloatPair x) {
                // Holds each lane within ±1.5 before the cubic, matching the std::clamp in
                // saturate.
                const FloatPair u = x < -1.5f ? splat(-1.5f) : (1.5f < x ? splat(1.5f) : x);
                return u - 0.14814815f * (u * u * u);
            });
        case Style::hardClip:
            return shapePairs(in, out, numValues,
                              [](FloatPair x) { return x < -1.0f ? splat(-1.0f) : (1.0f < x ? splat(1.0f) : x); });
        case Style::overdrive:
        {
            // Worked out once per call, not once per pair; it is the same constant that saturate
            // subtracts.
            const float offset = tanhFast(0.3f);
            return shapePairs(in, out, numValues, [offset](FloatPair x) { return tanhFastPair(x + 0.3f) - offset; });
        }
        case Style::halfRectify:
            return shapePairs(in, out, numValues, [](FloatPair x) { return tanhFastPair(x < 0.0f ? splat(0.0f) : x); });
        case Style::fullRectify:
            return shapePairs(in, out, numValues, [](FloatPair x) { return tanhFastPair(absPair(x)); });
        case Style::britConsole:
            return shapePairs(in, out, numValues, [](FloatPair x) {
                const FloatPair t = tanhFastPair(x);
                return t + 0.15f * (t * t);
            });
        case Style::britDesk70s:
            return shapePairs(in, out, numValues, [](FloatPair x) {
                const FloatPair t = tanhFastPair(x + 0.3f * x * absPair(x));
                return t + 0.08f * (t * t);
            });
        case Style::bitCrush:
            return shapePairs(in, out, numValues, [](FloatPair x) {
                const FloatPair scaled = 24.0f * tanhFastPair(x);
                // Rounds each lane with std::round, so halves go away from zero exactly as in the
                // scalar path.
                return FloatPair { std::round(scaled[0]), std::round(scaled[1]) } / 24.0f;
            });
        case Style::tape: return detail::shapeEach<Style::tape>(in, out, numValues);
        case Style::softClip: return detail::shapeEach<Style::softClip>(in, out, numValues);
        case Style::diode: return detail::shapeEach<Style::diode>(in, out, numValues);
        case Style::fuzz: return detail::shapeEach<Style::fuzz>(in, out, numValues);
        case Style::foldback: return detail::shapeEach<Style::foldback>(in, out, numValues);
        case Style::sineFold: return detail::shapeEach<Style::sineFold>(in, out, numValues);
        case Style::usPunch: return detail::shapeEach<Style::usPunch>(in, out, numValues);
        // For a style outside the list, saturate returns its input, so out becomes a copy of in,
        // or stays unchanged when they are the same buffer.
        default:
            for (int i = 0; i < numValues; ++i)
                out[i] = saturate(style, in[i]);
    }
}
} // namespace rd
