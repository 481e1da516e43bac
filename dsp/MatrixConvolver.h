#pragma once

#include "dsp/ComplexFft.h"
#include "dsp/ConvolutionKernel.h"

#include <array>
#include <memory>
#include <vector>

namespace rd
{
// Zero-latency convolution of one or two channels by the 2 x 2 matrix of
// responses in a ConvolutionKernel: output 0 = input 0 * path 0 + input 1 *
// path 1, output 1 = input 0 * path 2 + input 1 * path 3; with one channel,
// output 0 = input 0 * path 0.
//
// The responses are cut into short partitions first and long ones later
// (PartitionLayout). Both inputs are transformed together, once per block,
// as the real and imaginary parts of one complex transform, and shared by
// every path; the paths into each output are summed in the frequency domain
// and both outputs come back through one inverse transform. Any call length
// works; the work is done in steps of at most 64 samples.
//
// Kernels belong to the caller. A kernel offered to the convolver is read
// until takeRetired() hands it back. One of the same length as the playing
// kernel crossfades in from one of the next two 64-sample steps, exact over
// the whole input history from its first sample; one of another length
// replaces it at once and starts from silence. A kernel offered to take
// over at once comes in like a crossfading one, at the same step, but with
// no fade: from that step on it alone plays, still exact over the whole
// history. A kernel offered while another still waits its turn replaces the
// waiting one, so the newest always wins and offers never queue up.
//
// prepare() runs while no audio runs; everything else on the audio thread,
// where nothing allocates.
class MatrixConvolver
{
public:
    MatrixConvolver();
    ~MatrixConvolver();

    // Sizes every buffer for kernels of up to maxLength taps and plans the
    // transforms. Forgets any kernel (without retiring it) and the history.
    void prepare(int maxLength, int numChannels, int fadeSamples);

    // Clears the signal history. A crossfade in progress ends at once, with
    // the new kernel playing.
    void reset() noexcept;

    enum class Entry
    {
        crossfade,
        atOnce
    };

    void offerKernel(const ConvolutionKernel* kernel, Entry entry = Entry::crossfade) noexcept;

    // A kernel no longer read, or null. Call after every offerKernel(),
    // process() and reset().
    const ConvolutionKernel* takeRetired() noexcept;

    // The newest kernel playing (one fading in counts), or null.
    const ConvolutionKernel* getKernel() const noexcept;

    // in and out hold `channels` channels each (at most the prepared count is
    // used; one means mono) and must not overlap.
    void process(const float* const* in, float* const* out, int channels, int numSamples) noexcept;

private:
    static constexpr int maxChannels = 2;
    static constexpr int step = PartitionLayout::smallestBlock;

    struct Level
    {
        PartitionLevel shape;
        std::unique_ptr<ComplexFft> fft; // 2 x block size points
        std::array<std::vector<float>, maxChannels> window; // the last 2 x block size inputs
        std::array<std::vector<float>, maxChannels> delayLine; // input spectra, newest at head
        int head = 0;

        // Age 0 is the newest complete block. Age -1 is the slot of the
        // oldest, which no partition reads any more: level 0 transforms the
        // block it is filling into it, and it becomes the newest when the
        // block ends.
        float* spectrum(int channel, int age) noexcept
        {
            const int index = (head + age + shape.numPartitions) % shape.numPartitions;
            return delayLine[static_cast<size_t>(channel)].data() + 2 * index * shape.binStride();
        }
    };

    struct Slot
    {
        const ConvolutionKernel* kernel = nullptr;
        std::array<bool, maxChannels> outputSilent { true, true };
        std::array<std::vector<float>, maxChannels> tail; // level 0, older partitions, summed
        std::array<std::array<std::vector<float>, maxChannels>, PartitionLayout::maxLevels> levelOut;
        std::array<std::array<float, step>, maxChannels> stepOut {};
    };

    // The playing kernel's; only while one plays.
    const PartitionLayout& activeLayout() const noexcept;
    void install(Slot& slot, const ConvolutionKernel* kernel) noexcept;
    void retire(const ConvolutionKernel* kernel) noexcept;
    void finishFade() noexcept;
    void clearHistory() noexcept;
    void runStep(const float* const* in, float* const* out, int offset, int n) noexcept;
    void renderStep(Slot& slot, int fill, int n) noexcept;
    void completeBlocks() noexcept;
    void updateSlot(Slot& slot, const std::array<bool, PartitionLayout::maxLevels>& completed) noexcept;
    void accumulatePaths(Slot& slot, int output, float* destination, int level, int firstPartition, int numPartitions,
                         int ageOffset) noexcept;
    // The spectrum of each output for one level: the paths into it summed
    // over its first partitions, on top of the level-0 tail or of zero.
    std::array<const float*, 2> sumOutputs(Slot& slot, const std::array<bool, 2>& silent, bool fromTail, int level,
                                           int numPartitions, int ageOffset) noexcept;
    std::array<bool, 2> silentOutputs(const Slot& slot) const noexcept;
    void transformWindows(Level& level, float* first, float* second) noexcept;
    const float* inverseTransform(Level& level, const float* first, const float* second) noexcept;

    int preparedLength = 0; // the longest kernel that fits
    int numChannels = 0;    // prepared
    int activeChannels = 0; // of the current call
    int cycle = 1; // the largest block any kernel may use; every block size divides it
    int position = 0; // samples since the last reset, modulo cycle
    std::vector<Level> levels;
    std::array<std::vector<float>, maxChannels> accumulators; // one spectrum per output
    std::vector<float> silence;
    std::vector<const float*> termsX, termsH;

    std::array<Slot, 2> slots;
    int current = 0;
    bool fading = false;
    int fadePosition = 0;
    int fadeLength = 1;
    const ConvolutionKernel* pending = nullptr;
    Entry pendingEntry = Entry::crossfade;
    // At most three between two takeRetired() rounds: a waiting kernel
    // replaced, and both kernels of a crossfade cut short by a new length.
    std::array<const ConvolutionKernel*, 4> retired {};
};
} // namespace rd
