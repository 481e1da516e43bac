/*
 * Turns time-domain impulse responses into the per-level partition spectra a convolver multiplies
 * by. The constructors size storage and plan one real transform per level for the longest
 * response. build() then recomputes the layout for the actual length and lays the levels out back
 * to back. It then transforms each zero-padded partition of every non-silent path.
 */
#include "dsp/ConvolutionKernel.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace rd
{
ConvolutionKernel::ConvolutionKernel(int maxLength)
{
    // Capacity comes from the longest layout, so build() only overwrites these vectors.
    capacityFloats = makePartitionLayout(maxLength).spectrumFloats();
    for (auto& path : spectra)
        path.assign(static_cast<size_t>(capacityFloats), 0.0f);
}

KernelBuilder::KernelBuilder(int maxLength)
    : maxLayout(makePartitionLayout(maxLength))
{
    for (int k = 0; k < maxLayout.numLevels; ++k)
        transforms.push_back(std::make_unique<RealFft>(fftOrderFor(2 * maxLayout.levels[static_cast<size_t>(k)].blockSize)));
}

void KernelBuilder::build(ConvolutionKernel& kernel, const std::array<const float*, ConvolutionKernel::maxPaths>& taps,
                          int length) const noexcept
{
    const PartitionLayout layout = makePartitionLayout(length);
    jassert(layout.spectrumFloats() <= kernel.capacityFloats && layout.numLevels <= maxLayout.numLevels);

    kernel.layout = layout;
    int offset = 0;
    for (int k = 0; k < layout.numLevels; ++k)
    {
        kernel.levelOffsets[static_cast<size_t>(k)] = offset;
        const auto& level = layout.levels[static_cast<size_t>(k)];
        // Each partition takes binStride real floats then binStride imaginary ones, so a level
        // occupies 2·numPartitions·binStride floats.
        offset += 2 * level.numPartitions * level.binStride();
    }

    for (size_t path = 0; path < taps.size(); ++path)
    {
        const float* const h = taps[path];
        // A silent path keeps whatever spectra it held; only its flag changes.
        const bool silent = h == nullptr || std::all_of(h, h + length, [](float t) { return t == 0.0f; });
        kernel.silent[path] = silent;
        if (silent)
            continue;

        for (int k = 0; k < layout.numLevels; ++k)
        {
            const auto& level = layout.levels[static_cast<size_t>(k)];
            RealFft& fft = *transforms[static_cast<size_t>(k)];
            const int block = level.blockSize;
            const int stride = level.binStride();
            // Example: block 64 gives a 128-point transform and a scale of 1/256.
            const float scale = 1.0f / static_cast<float>(4 * block);

            for (int p = 0; p < level.numPartitions; ++p)
            {
                const int first = level.firstTap + p * block;
                // The last partition may be partial (count < block) or past the response (count
                // 0); the zero fill above pads it.
                const int count = juce::jlimit(0, block, length - first);
                std::fill(fft.time(), fft.time() + 2 * block, 0.0f);
                std::copy(h + first, h + first + count, fft.time());
                float* const re = kernel.spectra[path].data() + kernel.levelOffsets[static_cast<size_t>(k)] + 2 * p * stride;
                float* const im = re + stride;
                fft.forward(re, im);
                for (int b = 0; b < level.numBins(); ++b)
                {
                    re[b] *= scale;
                    im[b] *= scale;
                }
                // Bins from numBins up to binStride are padding and are zeroed.
                std::fill(re + level.numBins(), re + stride, 0.0f);
                std::fill(im + level.numBins(), im + stride, 0.0f);
            }
        }
    }
}
} // namespace rd
