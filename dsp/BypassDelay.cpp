/*
 * Delays audio by a chosen number of samples through one ring per channel. push records input
 * without changing it; process records input and then overwrites it with the copy from delay
 * samples earlier. Both work in chunks, so each ring only needs room for the largest delay plus
 * one chunk.
 */
#include "dsp/BypassDelay.h"

#include <algorithm>

namespace rd
{
void BypassDelay::prepare(int maxDelaySamples)
{
    maxDelay = std::max(0, maxDelaySamples);
    ringSize = maxDelay + chunkSize;
    for (auto& ring : rings)
        ring.assign((size_t) ringSize, 0.0f);
    writePos = 0;
}

void BypassDelay::write(const float* const* channels, int numChannels, int start, int count) noexcept
{
    // Splits at the ring's end; count never exceeds one chunk, which is smaller than ringSize, so
    // one wrap is enough.
    const int first = std::min(count, ringSize - writePos);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* in = channels[ch] + start;
        float* ring = rings[(size_t) ch].data();
        std::copy(in, in + first, ring + writePos);
        std::copy(in + first, in + count, ring);
    }
    writePos = (writePos + count) % ringSize;
}

void BypassDelay::push(const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (ringSize == 0)
        return;

    numChannels = std::min(numChannels, maxChannels);
    for (int start = 0; start < numSamples; start += chunkSize)
        write(channels, numChannels, start, std::min(chunkSize, numSamples - start));
}

void BypassDelay::process(float* const* channels, int numChannels, int numSamples, int delaySamples) noexcept
{
    if (ringSize == 0)
        return;

    numChannels = std::min(numChannels, maxChannels);
    const int delay = std::clamp(delaySamples, 0, maxDelay);

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int count = std::min(chunkSize, numSamples - start);
        write(channels, numChannels, start, count);

        // The chunk just written ends at writePos; its delayed copy starts
        // count + delay samples back, which the ring still holds.
        const int readPos = ((writePos - count - delay) % ringSize + ringSize) % ringSize;
        const int first = std::min(count, ringSize - readPos);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* ring = rings[(size_t) ch].data();
            float* out = channels[ch] + start;
            std::copy(ring + readPos, ring + readPos + first, out);
            std::copy(ring, ring + (count - first), out + first);
        }
    }
}
} // namespace rd
