#pragma once

#include <array>
#include <vector>

namespace rd
{
// Two-times oversampling through the framework's half-band equiripple FIR
// stage (juce::dsp::Oversampling with one filterHalfBandFIREquiripple stage
// at maximum quality), value for value: the same coefficients, the same
// products and the same summation order, with the same latency. The
// framework shifts its whole filter state once per sample; this keeps a
// linear history instead and runs each tap over the block, so the taps'
// loops vectorise.
class HalfBandFirOversampler
{
public:
    static constexpr int maxChannels = 2;

    // Designs both filters and sizes everything for blocks of up to
    // maxBlockSize host samples; clears the state. Not real-time safe.
    void prepare(int numChannels, int maxBlockSize);

    void reset() noexcept;

    // Up-samples n host samples of each channel (n <= the prepared block size)
    // into the internal buffer and returns its rows of 2n samples, which the
    // caller may change in place before processDown.
    float* const* processUp(const float* const* input, int n) noexcept { return processUp(input, numChannels, n); }

    // Down-samples the internal rows of 2n samples into n host samples per channel.
    void processDown(float* const* output, int n) noexcept { processDown(output, numChannels, n); }

    // The same for only the first `channels` channels (at most the prepared
    // count); the others keep their state untouched, as the framework's do
    // when it is handed a block with fewer channels than it was made for.
    float* const* processUp(const float* const* input, int channels, int n) noexcept;
    void processDown(float* const* output, int channels, int n) noexcept;

    // In host samples, as the framework reports it.
    float getLatencyInSamples() const noexcept { return latency; }

private:
    struct Channel
    {
        std::vector<float> upHistory;    // twice the input, the last upHalf values then the block
        std::vector<float> evenHistory;  // even oversampled values, the last downHalf then the block
        std::vector<float> oddHistory;   // odd oversampled values, the last oddDelay then the block
        std::vector<float> oversampled;
        std::vector<float> sums;
    };

    std::vector<float> upFir, downFir;
    int upHalf = 0, downHalf = 0, oddDelay = 0;
    int numChannels = 0, maxBlock = 0;
    float latency = 0.0f;
    std::array<Channel, maxChannels> channelState;
    std::array<float*, maxChannels> rows {};
};
} // namespace rd
