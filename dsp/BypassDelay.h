#pragma once

#include <array>
#include <vector>

namespace rd
{
// Keeps the recent input of the main channels so that a bypassed block can come
// out exactly as late as processed audio does. Owned and run by the audio
// thread; prepare() is the only call that allocates.
class BypassDelay
{
public:
    static constexpr int maxChannels = 2;

    // Sizes the history for delays up to maxDelaySamples and clears it.
    void prepare(int maxDelaySamples);

    // Records input that the processing path is about to consume, so that a
    // later bypassed block continues the same signal.
    void push(const float* const* channels, int numChannels, int numSamples) noexcept;

    // Records the input and replaces it in place by the input of delaySamples
    // earlier; the delay is clamped to 0..getMaxDelay().
    void process(float* const* channels, int numChannels, int numSamples, int delaySamples) noexcept;

    int getMaxDelay() const noexcept { return maxDelay; }

private:
    // Blocks are handled in chunks of at most this many samples, so the ring
    // never has to hold more than the longest delay plus one chunk.
    static constexpr int chunkSize = 1024;

    void write(const float* const* channels, int numChannels, int start, int count) noexcept;

    std::array<std::vector<float>, maxChannels> rings;
    int ringSize = 0;
    int writePos = 0;
    int maxDelay = 0;
};
} // namespace rd
