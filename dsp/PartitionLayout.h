#pragma once

#include <array>
#include <cstddef>

namespace rd
{
// How a long impulse response is cut up for zero-latency convolution: the
// first taps in short blocks, later taps in ever longer ones. A level of block
// size B starts at tap B (level 0 at tap 0), so its output for the next B
// samples can be computed the moment its B-th input sample arrives, and the
// short blocks keep the latency at zero while the long ones keep the number
// of spectra to multiply small.
struct PartitionLevel
{
    int blockSize = 0;     // B: each partition holds B taps, transformed at 2B points
    int firstTap = 0;
    int numPartitions = 0;
    // Where in the stream this level's blocks end: at samples n with
    // n = phase (mod B). Any phase works (an output only needs inputs a
    // block older than itself), so each level gets its own, and no two
    // levels' transforms land in the same 64-sample step.
    int phase = 0;

    // Samples of the current block at stream position n.
    int fillAt(int n) const noexcept { return (n + blockSize - phase) % blockSize; }

    int numBins() const noexcept { return blockSize + 1; }
    // Bins rounded up to whole groups of eight, the width the spectrum
    // loops work in.
    int binStride() const noexcept { return (numBins() + 7) & ~7; }
};

struct PartitionLayout
{
    static constexpr int smallestBlock = 64;
    static constexpr int growth = 8;
    static constexpr int maxLevels = 6;

    std::array<PartitionLevel, maxLevels> levels {};
    int numLevels = 0;
    int length = 0;

    // Floats one spectrum set (real and imaginary parts of every partition)
    // takes for one path.
    int spectrumFloats() const noexcept
    {
        int total = 0;
        for (int k = 0; k < numLevels; ++k)
            total += 2 * levels[static_cast<std::size_t>(k)].numPartitions * levels[static_cast<std::size_t>(k)].binStride();
        return total;
    }

    int largestBlock() const noexcept { return numLevels > 0 ? levels[static_cast<std::size_t>(numLevels - 1)].blockSize : 0; }
};

// log2 of a power-of-two transform size.
constexpr int fftOrderFor(int size) noexcept
{
    int order = 0;
    while ((1 << order) < size)
        ++order;
    return order;
}

// Levels of 64, 512, 4096, ... taps; each covers seven times its block size
// (level 0 eight), the last one up to the end of the response. A length of 0
// gives no levels. Growing by eight rather than less keeps the number of
// levels, and so of transforms per sample, small: the transforms cost more
// than the multiplications they save.
constexpr PartitionLayout makePartitionLayout(int length) noexcept
{
    // Multiples of the smallest block, distinct modulo 512, each below its
    // level's block size.
    constexpr int levelPhases[PartitionLayout::maxLevels] = { 0, 256, 128, 384, 64, 320 };

    PartitionLayout layout;
    layout.length = length;

    int tap = 0;
    int block = PartitionLayout::smallestBlock;
    while (tap < length && layout.numLevels < PartitionLayout::maxLevels)
    {
        const bool last = layout.numLevels == PartitionLayout::maxLevels - 1;
        const int end = last ? length : (block * PartitionLayout::growth < length ? block * PartitionLayout::growth : length);
        auto& level = layout.levels[static_cast<std::size_t>(layout.numLevels++)];
        level.blockSize = block;
        level.firstTap = tap;
        level.numPartitions = (end - tap + block - 1) / block;
        level.phase = layout.numLevels > 1 ? levelPhases[static_cast<std::size_t>(layout.numLevels - 1)] : 0;
        tap = end;
        block *= PartitionLayout::growth;
    }

    return layout;
}
} // namespace rd
