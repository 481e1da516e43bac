#include "dsp/CharacterStage.h"

#include "dsp/SampleGuard.h"
#include "dsp/Saturate.h"

#include <algorithm>

namespace rd
{
void CharacterStage::process(float* const* channels, int numChannels, int numSamples, int characterIndex,
                             double sampleRate) noexcept
{
    if (characterIndex <= 0 || sampleRate <= 0.0)
        return;

    const int style = characterIndex == 1 ? Style::cleanTube : Style::warmTube;
    const float amount = characterIndex == 1 ? 0.2f : 0.45f;
    const auto pole = static_cast<float>(1.0 - 2.0 * 3.14159265358979323846 * 10.0 / sampleRate);

    for (int ch = 0; ch < std::min(numChannels, 2); ++ch)
    {
        float* data = channels[ch];
        float in1 = prevIn[(size_t) ch];
        float out1 = prevOut[(size_t) ch];

        for (int i = 0; i < numSamples; ++i)
        {
            // The blocker's history is never reset, so a bad sample must not reach it.
            const float x = guardSample(data[i]);
            const float y = x + (saturate(style, x) - x) * amount;
            const float out = y - in1 + pole * out1;
            in1 = y;
            out1 = out;
            data[i] = out;
        }

        prevIn[(size_t) ch] = in1;
        prevOut[(size_t) ch] = out1;
    }
}
} // namespace rd
