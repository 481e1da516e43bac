#pragma once

#include "dsp/PartitionLayout.h"
#include "dsp/RealFft.h"

#include <array>
#include <memory>
#include <vector>

namespace rd
{
// The transformed partitions of up to four impulse responses of one length,
// ready for MatrixConvolver. Built off the audio thread by KernelBuilder,
// then only read. Sized once for the longest response it will ever hold, so
// that refilling it never allocates.
class ConvolutionKernel
{
public:
    static constexpr int maxPaths = 4;

    // Allocates room for responses of up to maxLength taps in every path.
    explicit ConvolutionKernel(int maxLength);

    int getLength() const noexcept { return layout.length; }
    const PartitionLayout& getLayout() const noexcept { return layout; }

    // A silent path outputs nothing whatever its input; it is never multiplied.
    bool isSilent(int path) const noexcept { return silent[static_cast<size_t>(path)]; }

    // The spectrum of one partition: binStride real parts, then binStride
    // imaginary parts, already scaled by 1 / (4 x block size): the inverse
    // transform is unscaled (1 / (2 x block size)), and the convolver's input
    // spectra carry a factor of two from being transformed in pairs.
    const float* partition(int path, int level, int index) const noexcept
    {
        const auto& shape = layout.levels[static_cast<size_t>(level)];
        return spectra[static_cast<size_t>(path)].data() + levelOffsets[static_cast<size_t>(level)]
               + 2 * index * shape.binStride();
    }

private:
    friend class KernelBuilder;

    int capacityFloats = 0;
    PartitionLayout layout;
    std::array<int, PartitionLayout::maxLevels> levelOffsets {};
    std::array<std::vector<float>, maxPaths> spectra;
    std::array<bool, maxPaths> silent { true, true, true, true };
};

// Fills kernels from time-domain taps. Holds one transform per level size;
// use it from one thread at a time (the designer's).
class KernelBuilder
{
public:
    // Plans the transforms for responses of up to maxLength taps. Allocates.
    explicit KernelBuilder(int maxLength);

    // taps[p] points at `length` taps for path p, or is null for a silent
    // path; a response of zeros alone is silent too. `length` must not
    // exceed the kernel's or the builder's maximum. Allocates nothing.
    void build(ConvolutionKernel& kernel, const std::array<const float*, ConvolutionKernel::maxPaths>& taps,
               int length) const noexcept;

private:
    PartitionLayout maxLayout;
    std::vector<std::unique_ptr<RealFft>> transforms; // one per level
};
} // namespace rd
