/*
 * Colours up to two channels in place. Each 64-sample piece is guarded, shaped by one curve,
 * blended with its dry signal by a fixed amount, then run through a one-pole DC blocker. The
 * blocker's per-channel state carries across pieces and calls.
 */
#include "dsp/CharacterStage.h"

#include "dsp/SampleGuard.h"
#include "dsp/SaturateBlock.h"

#include <algorithm>

namespace rd
{
namespace
{
    // Length of the stack buffer that holds the shaped copy of one piece.
    constexpr int pieceSize = 64;
}

void CharacterStage::process(float* const* channels, int numChannels, int numSamples, int characterIndex,
                             double sampleRate) noexcept
{
    if (characterIndex <= 0 || sampleRate <= 0.0)
        return;

    const int style = characterIndex == 1 ? Style::cleanTube : Style::warmTube;
    const float amount = characterIndex == 1 ? 0.2f : 0.45f;
    // Blocker pole for a 10 Hz corner: at 48 kHz it is 1 - 2π·10/48000 ≈ 0.99869.
    const auto pole = static_cast<float>(1.0 - 2.0 * 3.14159265358979323846 * 10.0 / sampleRate);

    for (int ch = 0; ch < std::min(numChannels, 2); ++ch)
    {
        float* data = channels[ch];
        float in1 = prevIn[(size_t) ch];
        float out1 = prevOut[(size_t) ch];

        // The curve runs over a whole piece first; only the blocker recurses.
        for (int start = 0; start < numSamples; start += pieceSize)
        {
            const int n = std::min(pieceSize, numSamples - start);
            float* x = data + start;
            float shaped[pieceSize];

            // The blocker's history is never reset, so a bad sample must not reach it.
            guardSamples(x, n);
            saturateBlock(style, x, shaped, n);

            for (int i = 0; i < n; ++i)
            {
                // Blend (1 - amount)·dry + amount·shaped, so Subtle keeps 80% dry and Warm keeps
                // 55%.
                const float y = x[i] + (shaped[i] - x[i]) * amount;
                // y[n] - y[n-1] + pole·out[n-1] removes DC; in1 and out1 carry the recursion from
                // one sample to the next.
                const float out = y - in1 + pole * out1;
                in1 = y;
                out1 = out;
                x[i] = out;
            }
        }

        prevIn[(size_t) ch] = in1;
        prevOut[(size_t) ch] = out1;
    }
}
} // namespace rd
