#pragma once

#include <algorithm>
#include <cmath>

#include "dsp/Tanh.h"

namespace rd
{
// Item indices of rd::saturationStyles.
namespace Style
{
    enum : int
    {
        warmTube,
        cleanTube,
        tape,
        transformer,
        softClip,
        hardClip,
        diode,
        fuzz,
        overdrive,
        halfRectify,
        fullRectify,
        foldback,
        sineFold,
        bitCrush,
        britConsole,
        usPunch,
        britDesk70s,
        count
    };
}

// The static transfer curves shared by the Character stage, the saturation
// bands and the saturation page's curve display. Pure and reentrant; a style
// outside the list passes x through. Single precision results throughout
// (tanh from tanhFast, the rest from the C library), so the display draws
// exactly what the audio path does. Inline because the
// saturation bands call it per sample with a style that is constant per band.
inline float saturate(int style, float x) noexcept
{
    switch (style)
    {
        case Style::warmTube:
            return x >= 0.0f ? tanhFast(x) : tanhFast(1.6f * x) / 1.6f;
        case Style::cleanTube:
            return tanhFast(x);
        case Style::tape:
            return std::atan(x * 1.5707964f) * 0.63661975f;
        case Style::transformer:
        {
            // 4/27 makes the cubic meet +-1 with zero slope at +-1.5.
            const float u = std::clamp(x, -1.5f, 1.5f);
            return u - 0.14814815f * (u * u * u);
        }
        case Style::softClip:
            return x / std::sqrt(x * x + 1.0f);
        case Style::hardClip:
            return std::clamp(x, -1.0f, 1.0f);
        case Style::diode:
            return x >= 0.0f ? 1.0f - std::exp(-x) : -0.5f * (1.0f - std::exp(2.0f * x));
        case Style::fuzz:
        {
            const float m = 1.0f - std::exp(-3.0f * std::abs(x));
            return x >= 0.0f ? m : -m;
        }
        case Style::overdrive:
            return tanhFast(x + 0.3f) - tanhFast(0.3f);
        case Style::halfRectify:
            return tanhFast(std::max(x, 0.0f));
        case Style::fullRectify:
            return tanhFast(std::abs(x));
        case Style::foldback:
        {
            // Triangle of period 4 that is the identity on -1..1.
            const float a = (x + 1.0f) * 0.25f;
            return 1.0f - 4.0f * std::abs(a - std::floor(a) - 0.5f);
        }
        case Style::sineFold:
            return std::sin(x);
        case Style::bitCrush:
            // std::round takes halves away from zero: 49 levels from -1 to 1.
            return std::round(24.0f * tanhFast(x)) / 24.0f;
        case Style::britConsole:
        {
            const float t = tanhFast(x);
            return t + 0.15f * (t * t);
        }
        case Style::usPunch:
            return x / std::pow(std::pow(std::abs(x), 3.5f) + 1.0f, 0.2857143f);
        case Style::britDesk70s:
        {
            const float t = tanhFast(x + 0.3f * x * std::abs(x));
            return t + 0.08f * (t * t);
        }
        default:
            return x;
    }
}
} // namespace rd
