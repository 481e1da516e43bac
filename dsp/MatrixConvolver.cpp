#include "dsp/MatrixConvolver.h"

#include "dsp/InstructionSets.h"
#include "dsp/SpectrumMultiply.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <utility>

#if RD_HAS_SSE2
 #include <immintrin.h>
#endif

namespace rd
{
namespace
{
void clear(std::vector<float>& v) noexcept
{
    std::fill(v.begin(), v.end(), 0.0f);
}

// Two real signals as the real and imaginary parts of one complex input; a
// null second signal counts as silence.
void interleave(const float* __restrict first, const float* __restrict second, float* __restrict z, int n) noexcept
{
    if (second == nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            z[2 * i] = first[i];
            z[2 * i + 1] = 0.0f;
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        z[2 * i] = first[i];
        z[2 * i + 1] = second[i];
    }
}

// The transform Z of (a + i b), a and b real, holds both their spectra:
// A[k] = (Z[k] + conj Z[N-k]) / 2 and B[k] = (Z[k] - conj Z[N-k]) / 2i.
// Written without the halves (the kernels carry them), for bins 0..N/2, as
// `stride` real parts followed by `stride` imaginary parts. Bin 0 pairs with
// itself; the others are read forwards from the start of Z and backwards
// from its end, four bins at a time where SSE is there (the compiler does
// not vectorise the backward reads by itself).
void unpack(const float* __restrict z, int size, float* __restrict a, float* __restrict b, int stride) noexcept
{
    a[0] = 2.0f * z[0];
    a[stride] = 0.0f;
    b[0] = 2.0f * z[1];
    b[stride] = 0.0f;

    const float* const mirror = z + 2 * size; // bin N - k starts at mirror - 2k
    int k = 1;
#if RD_HAS_SSE2
    for (; k + 3 <= size / 2; k += 4)
    {
        const __m128 f0 = _mm_loadu_ps(z + 2 * k), f1 = _mm_loadu_ps(z + 2 * k + 4);
        const __m128 b0 = _mm_loadu_ps(mirror - 2 * k - 2), b1 = _mm_loadu_ps(mirror - 2 * k - 6);
        const __m128 g0 = _mm_shuffle_ps(b0, b0, _MM_SHUFFLE(1, 0, 3, 2));
        const __m128 g1 = _mm_shuffle_ps(b1, b1, _MM_SHUFFLE(1, 0, 3, 2));
        const __m128 zr = _mm_shuffle_ps(f0, f1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 zi = _mm_shuffle_ps(f0, f1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 mr = _mm_shuffle_ps(g0, g1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 mi = _mm_shuffle_ps(g0, g1, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(a + k, _mm_add_ps(zr, mr));
        _mm_storeu_ps(a + stride + k, _mm_sub_ps(zi, mi));
        _mm_storeu_ps(b + k, _mm_add_ps(zi, mi));
        _mm_storeu_ps(b + stride + k, _mm_sub_ps(mr, zr));
    }
#endif
    for (; k <= size / 2; ++k)
    {
        const float zr = z[2 * k], zi = z[2 * k + 1];
        const float mr = mirror[-2 * k], mi = mirror[-2 * k + 1];
        a[k] = zr + mr;
        a[stride + k] = zi - mi;
        b[k] = zi + mi;
        b[stride + k] = mr - zr;
    }
}

// The inverse of the above for two real outputs: the complex spectrum whose
// inverse transform is a + i b, from their half spectra.
void pack(const float* __restrict a, const float* __restrict b, int stride, float* __restrict z, int size) noexcept
{
    for (int k = 0; k <= size / 2; ++k)
    {
        const float ar = a[k], ai = a[stride + k], br = b[k], bi = b[stride + k];
        z[2 * k] = ar - bi;
        z[2 * k + 1] = ai + br;
    }

    // The upper half backwards, four bins at a time where SSE is there.
    float* __restrict mirror = z + 2 * size;
    int k = 1;
#if RD_HAS_SSE2
    for (; k + 4 <= size / 2; k += 4)
    {
        const __m128 ar = _mm_loadu_ps(a + k), ai = _mm_loadu_ps(a + stride + k);
        const __m128 br = _mm_loadu_ps(b + k), bi = _mm_loadu_ps(b + stride + k);
        const __m128 re = _mm_add_ps(ar, bi), im = _mm_sub_ps(br, ai);
        const __m128 lo = _mm_unpacklo_ps(re, im); // bins k, k + 1
        const __m128 hi = _mm_unpackhi_ps(re, im); // bins k + 2, k + 3
        _mm_storeu_ps(mirror - 2 * k - 2, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(1, 0, 3, 2)));
        _mm_storeu_ps(mirror - 2 * k - 6, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(1, 0, 3, 2)));
    }
#endif
    for (; k < size / 2; ++k)
    {
        const float ar = a[k], ai = a[stride + k], br = b[k], bi = b[stride + k];
        mirror[-2 * k] = ar + bi;
        mirror[-2 * k + 1] = br - ai;
    }
}
} // namespace

MatrixConvolver::MatrixConvolver() = default;
MatrixConvolver::~MatrixConvolver() = default;

void MatrixConvolver::prepare(int maxLength, int channels, int fadeSamples)
{
    numChannels = juce::jlimit(1, maxChannels, channels);
    fadeLength = std::max(1, fadeSamples);

    preparedLength = std::max(1, maxLength);
    const PartitionLayout maxLayout = makePartitionLayout(preparedLength);
    cycle = maxLayout.largestBlock();

    levels.clear();
    levels.resize(static_cast<size_t>(maxLayout.numLevels));
    int maxStride = 0, maxPartitions = 0;
    for (int k = 0; k < maxLayout.numLevels; ++k)
    {
        auto& level = levels[static_cast<size_t>(k)];
        level.shape = maxLayout.levels[static_cast<size_t>(k)];
        level.fft = std::make_unique<ComplexFft>(fftOrderFor(2 * level.shape.blockSize));
        for (int c = 0; c < maxChannels; ++c)
        {
            level.window[static_cast<size_t>(c)].assign(static_cast<size_t>(2 * level.shape.blockSize), 0.0f);
            level.delayLine[static_cast<size_t>(c)].assign(
                static_cast<size_t>(2 * level.shape.numPartitions * level.shape.binStride()), 0.0f);
        }
        maxStride = std::max(maxStride, level.shape.binStride());
        maxPartitions = std::max(maxPartitions, level.shape.numPartitions);
    }

    const auto stride0 = static_cast<size_t>(levels.front().shape.binStride());

    for (auto& accumulator : accumulators)
        accumulator.assign(static_cast<size_t>(2 * maxStride), 0.0f);
    silence.assign(static_cast<size_t>(2 * maxStride), 0.0f);
    termsX.assign(static_cast<size_t>(maxChannels * maxPartitions), nullptr);
    termsH.assign(termsX.size(), nullptr);

    for (auto& slot : slots)
    {
        slot.kernel = nullptr;
        slot.outputSilent = { true, true };
        for (int o = 0; o < maxChannels; ++o)
        {
            slot.tail[static_cast<size_t>(o)].assign(2 * stride0, 0.0f);
            for (int k = 0; k < maxLayout.numLevels; ++k)
                slot.levelOut[static_cast<size_t>(k)][static_cast<size_t>(o)].assign(
                    static_cast<size_t>(levels[static_cast<size_t>(k)].shape.blockSize), 0.0f);
        }
    }

    current = 0;
    fading = false;
    fadePosition = 0;
    pending = nullptr;
    retired = {};
    position = 0;
    clearHistory();
}

void MatrixConvolver::clearHistory() noexcept
{
    // The stream position runs on: it keeps every level's blocks where they
    // were, apart from the other stages' periodic work.
    for (auto& level : levels)
    {
        level.head = 0;
        for (auto& w : level.window)
            clear(w);
        for (auto& d : level.delayLine)
            clear(d);
    }

    for (auto& slot : slots)
    {
        for (auto& t : slot.tail)
            clear(t);
        for (auto& perLevel : slot.levelOut)
            for (auto& out : perLevel)
                clear(out);
    }
}

void MatrixConvolver::reset() noexcept
{
    if (fading)
        finishFade();
    clearHistory();
}

void MatrixConvolver::offerKernel(const ConvolutionKernel* kernel, Entry entry) noexcept
{
    jassert(kernel != nullptr);

    // One longer than prepared for would need levels and delay lines this
    // convolver does not have: it goes straight back unplayed.
    if (kernel != nullptr && kernel->getLength() > preparedLength)
    {
        jassertfalse;
        retire(kernel);
        return;
    }

    retire(pending);
    pending = kernel;
    pendingEntry = entry;
}

const ConvolutionKernel* MatrixConvolver::takeRetired() noexcept
{
    for (auto& r : retired)
        if (r != nullptr)
            return std::exchange(r, nullptr);
    return nullptr;
}

const ConvolutionKernel* MatrixConvolver::getKernel() const noexcept
{
    return slots[static_cast<size_t>(fading ? 1 - current : current)].kernel;
}

void MatrixConvolver::retire(const ConvolutionKernel* kernel) noexcept
{
    if (kernel == nullptr)
        return;
    for (auto& r : retired)
        if (r == nullptr)
        {
            r = kernel;
            return;
        }
    jassertfalse; // the caller did not take the last ones back
}

void MatrixConvolver::install(Slot& slot, const ConvolutionKernel* kernel) noexcept
{
    slot.kernel = kernel;
    for (int o = 0; o < numChannels; ++o)
    {
        bool silent = true;
        for (int c = 0; c < numChannels; ++c)
            silent = silent && kernel->isSilent(2 * o + c);
        slot.outputSilent[static_cast<size_t>(o)] = silent;
    }
}

void MatrixConvolver::finishFade() noexcept
{
    auto& old = slots[static_cast<size_t>(current)];
    retire(old.kernel);
    old.kernel = nullptr;
    current = 1 - current;
    fading = false;
}

void MatrixConvolver::process(const float* const* in, float* const* out, int channels, int numSamples) noexcept
{
    if (levels.empty() || channels <= 0)
        return;

    activeChannels = std::min(channels, numChannels);

    auto isNewLength = [this](const Slot& slot) {
        return slot.kernel == nullptr || pending->getLength() != slot.kernel->getLength();
    };
    if (pending != nullptr && fading && isNewLength(slots[static_cast<size_t>(current)]))
        finishFade(); // both fading kernels give way to the new length

    auto& playing = slots[static_cast<size_t>(current)];
    if (pending != nullptr && isNewLength(playing))
    {
        // A new length means a new set of levels: nothing of the old history
        // fits it, so the new kernel starts from silence.
        retire(playing.kernel);
        install(playing, pending);
        pending = nullptr;
        clearHistory();
    }

    if (playing.kernel == nullptr)
    {
        for (int c = 0; c < activeChannels; ++c)
            std::fill(out[c], out[c] + numSamples, 0.0f);
        return;
    }

    for (int offset = 0; offset < numSamples;)
    {
        const int n = std::min(numSamples - offset, step - (position % step));
        runStep(in, out, offset, n);
        offset += n;
    }
}

const PartitionLayout& MatrixConvolver::activeLayout() const noexcept
{
    // Both kernels of a crossfade have the same length, so the same layout.
    return slots[static_cast<size_t>(current)].kernel->getLayout();
}

void MatrixConvolver::runStep(const float* const* in, float* const* out, int offset, int n) noexcept
{
    // The new input joins every level's window.
    for (int k = 0; k < activeLayout().numLevels; ++k)
    {
        auto& level = levels[static_cast<size_t>(k)];
        const int block = level.shape.blockSize;
        const int fill = level.shape.fillAt(position);
        for (int c = 0; c < activeChannels; ++c)
            std::copy(in[c] + offset, in[c] + offset + n, level.window[static_cast<size_t>(c)].data() + block + fill);
    }

    // The block being filled, zero beyond what has arrived: its first
    // partition gives the outputs that depend on this very block.
    auto& first = levels.front();
    transformWindows(first, first.spectrum(0, -1), first.spectrum(1, -1));

    const int fill0 = position % step;
    auto& playing = slots[static_cast<size_t>(current)];
    renderStep(playing, fill0, n);

    if (fading)
    {
        auto& incoming = slots[static_cast<size_t>(1 - current)];
        renderStep(incoming, fill0, n);

        const float scale = 1.0f / static_cast<float>(fadeLength);
        for (int o = 0; o < activeChannels; ++o)
        {
            const float* const a = playing.stepOut[static_cast<size_t>(o)].data();
            const float* const b = incoming.stepOut[static_cast<size_t>(o)].data();
            float* const dest = out[o] + offset;
            for (int i = 0; i < n; ++i)
            {
                const float g = std::min(1.0f, static_cast<float>(fadePosition + i + 1) * scale);
                dest[i] = a[i] + g * (b[i] - a[i]);
            }
        }

        fadePosition += n;
    }
    else
    {
        for (int o = 0; o < activeChannels; ++o)
            std::copy(playing.stepOut[static_cast<size_t>(o)].begin(), playing.stepOut[static_cast<size_t>(o)].begin() + n,
                      out[o] + offset);
    }

    position = (position + n) % cycle;
    if (position % step == 0)
        completeBlocks();

    if (fading && fadePosition >= fadeLength)
        finishFade();
}

void MatrixConvolver::transformWindows(Level& level, float* first, float* second) noexcept
{
    const int size = 2 * level.shape.blockSize;
    interleave(level.window[0].data(), activeChannels > 1 ? level.window[1].data() : nullptr, level.fft->input(), size);
    level.fft->forward();
    unpack(level.fft->output(), size, first, second, level.shape.binStride());
}

const float* MatrixConvolver::inverseTransform(Level& level, const float* first, const float* second) noexcept
{
    const int size = 2 * level.shape.blockSize;
    pack(first, second, level.shape.binStride(), level.fft->input(), size);
    level.fft->inverse();
    return level.fft->output();
}

std::array<bool, 2> MatrixConvolver::silentOutputs(const Slot& slot) const noexcept
{
    // An output this call does not have counts as silent too.
    return { slot.outputSilent[0], slot.outputSilent[1] || activeChannels < 2 };
}

void MatrixConvolver::renderStep(Slot& slot, int fill, int n) noexcept
{
    const auto silent = silentOutputs(slot);
    if (silent[0] && silent[1])
    {
        for (auto& out : slot.stepOut)
            std::fill(out.begin(), out.begin() + n, 0.0f);
        return;
    }

    auto& first = levels.front();
    const int block = first.shape.blockSize;
    // Partition p of level 0 meets the block p back from the one being filled.
    const auto spectra = sumOutputs(slot, silent, true, 0, 1, -1);
    const float* const z = inverseTransform(first, spectra[0], spectra[1]);

    for (int o = 0; o < maxChannels; ++o)
    {
        float* const dest = slot.stepOut[static_cast<size_t>(o)].data();
        if (silent[o])
        {
            std::fill(dest, dest + n, 0.0f);
            continue;
        }

        const float* const source = z + 2 * (block + fill) + o;
        for (int i = 0; i < n; ++i)
            dest[i] = source[2 * i];

        for (int k = 1; k < activeLayout().numLevels; ++k)
        {
            const int levelFill = levels[static_cast<size_t>(k)].shape.fillAt(position);
            const float* const later = slot.levelOut[static_cast<size_t>(k)][static_cast<size_t>(o)].data() + levelFill;
            for (int i = 0; i < n; ++i)
                dest[i] += later[i];
        }
    }
}

std::array<const float*, 2> MatrixConvolver::sumOutputs(Slot& slot, const std::array<bool, 2>& silent, bool fromTail, int level,
                                                         int numPartitions, int ageOffset) noexcept
{
    std::array<const float*, maxChannels> spectra {};
    const auto floats = static_cast<size_t>(2 * levels[static_cast<size_t>(level)].shape.binStride());

    for (int o = 0; o < maxChannels; ++o)
    {
        if (silent[o])
        {
            spectra[static_cast<size_t>(o)] = silence.data();
            continue;
        }

        auto& accumulator = accumulators[static_cast<size_t>(o)];
        if (fromTail)
            std::copy(slot.tail[static_cast<size_t>(o)].begin(), slot.tail[static_cast<size_t>(o)].end(), accumulator.begin());
        else
            std::fill(accumulator.begin(), accumulator.begin() + static_cast<long>(floats), 0.0f);

        accumulatePaths(slot, o, accumulator.data(), level, 0, numPartitions, ageOffset);
        spectra[static_cast<size_t>(o)] = accumulator.data();
    }

    return spectra;
}

void MatrixConvolver::accumulatePaths(Slot& slot, int output, float* destination, int level, int firstPartition,
                                      int numPartitions, int ageOffset) noexcept
{
    int terms = 0;
    for (int c = 0; c < activeChannels; ++c)
    {
        const int path = 2 * output + c;
        if (slot.kernel->isSilent(path))
            continue;

        for (int p = firstPartition; p < firstPartition + numPartitions; ++p)
        {
            termsX[static_cast<size_t>(terms)] = levels[static_cast<size_t>(level)].spectrum(c, p + ageOffset);
            termsH[static_cast<size_t>(terms)] = slot.kernel->partition(path, level, p);
            ++terms;
        }
    }

    if (terms > 0)
        multiplyAccumulate(destination, termsX.data(), termsH.data(), terms,
                           levels[static_cast<size_t>(level)].shape.binStride());
}

void MatrixConvolver::completeBlocks() noexcept
{
    std::array<bool, PartitionLayout::maxLevels> completed {};

    for (int k = 0; k < activeLayout().numLevels; ++k)
    {
        auto& level = levels[static_cast<size_t>(k)];
        const int block = level.shape.blockSize;
        if (level.shape.fillAt(position) != 0)
            continue;

        completed[static_cast<size_t>(k)] = true;
        const int stride = level.shape.binStride();
        level.head = (level.head + level.shape.numPartitions - 1) % level.shape.numPartitions;

        // Level 0 transformed its block while filling it, into the slot that
        // has just become the newest.
        if (k > 0)
        {
            transformWindows(level, level.delayLine[0].data() + 2 * level.head * stride,
                             level.delayLine[1].data() + 2 * level.head * stride);
        }

        for (int c = 0; c < activeChannels; ++c)
        {
            auto& window = level.window[static_cast<size_t>(c)];
            std::copy(window.begin() + block, window.end(), window.begin());
            if (k == 0)
                std::fill(window.begin() + block, window.end(), 0.0f); // the level-0 transform reads it part-filled
        }
    }

    updateSlot(slots[static_cast<size_t>(current)], completed);

    if (fading)
    {
        updateSlot(slots[static_cast<size_t>(1 - current)], completed);
    }
    else if (pending != nullptr && std::none_of(completed.begin() + 1, completed.end(), [](bool c) { return c; }))
    {
        // The longer levels' delay lines have not moved since their periods
        // began, so the new kernel's output for the rest of each period can
        // be computed now, as if it had been there all along. Not in a step
        // where a longer level completes: that step already carries its work
        // (and, every 512 samples, often a spectral frame too).
        install(slots[static_cast<size_t>(1 - current)], pending);
        pending = nullptr;
        fading = true;
        fadePosition = 0;

        std::array<bool, PartitionLayout::maxLevels> everyLevel {};
        everyLevel.fill(true);
        updateSlot(slots[static_cast<size_t>(1 - current)], everyLevel);

        if (pendingEntry == Entry::atOnce)
            finishFade();
    }
}

void MatrixConvolver::updateSlot(Slot& slot, const std::array<bool, PartitionLayout::maxLevels>& completed) noexcept
{
    const auto silent = silentOutputs(slot);
    if (silent[0] && silent[1])
        return;

    // Level 0: the partitions after the first, for the block that starts now.
    const int stride0 = activeLayout().levels[0].binStride();
    for (int o = 0; o < maxChannels; ++o)
    {
        if (silent[o])
            continue;

        float* const tail = slot.tail[static_cast<size_t>(o)].data();
        std::fill(tail, tail + 2 * stride0, 0.0f);
        accumulatePaths(slot, o, tail, 0, 1, activeLayout().levels[0].numPartitions - 1, -1);
    }

    for (int k = 1; k < activeLayout().numLevels; ++k)
    {
        if (! completed[static_cast<size_t>(k)])
            continue;

        auto& level = levels[static_cast<size_t>(k)];
        const auto& shape = activeLayout().levels[static_cast<size_t>(k)];
        const auto spectra = sumOutputs(slot, silent, false, k, shape.numPartitions, 0);

        const float* const z = inverseTransform(level, spectra[0], spectra[1]) + 2 * shape.blockSize;
        for (int o = 0; o < maxChannels; ++o)
        {
            if (silent[o])
                continue;

            float* const dest = slot.levelOut[static_cast<size_t>(k)][static_cast<size_t>(o)].data();
            for (int i = 0; i < shape.blockSize; ++i)
                dest[i] = z[2 * i + o];
        }
    }
}
} // namespace rd
