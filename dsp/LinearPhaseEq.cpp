/*
 * Turns equaliser snapshots into linear-phase FIR kernels for four convolution paths and plays
 * them through a matrix convolver. A low-priority designer thread, or bringUpToDate when it is
 * called, builds a signature of the designable bands. When that signature differs from the last
 * one, it designs a magnitude matrix, turns each non-silent path into windowed taps and builds
 * them into a free kernel from a small pool. Each kernel's atomic state goes from free to
 * published on the designing side, to playing when process collects it, and back to free when the
 * convolver retires it.
 */
#include "dsp/LinearPhaseEq.h"

#include "parameters/ChoiceLists.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace rd
{
namespace
{
// Ceiling on each path's magnitude per bin; the matrix is clamped to plus or minus this value.
constexpr double maxPathGain = 1.0e5; // +100 dB
// Samples larger in size than this are zeroed on input; NaN also fails the <= test in
// copySanitised and is zeroed.
constexpr float inputLimit = 1.0e8f;

// A band whose frequency, gain or Q is not finite would poison every bin; it
// is treated as switched off, both for the design and for the signature, so
// it neither breaks the audio nor forces a new design on every poll.
bool isDesignable(const EqSnapshot& snapshot, int band) noexcept
{
    const auto& b = snapshot.bands[band];
    return snapshot.active[band] && std::isfinite(b.freq) && std::isfinite(b.gain) && std::isfinite(b.q);
}

bool isUsableRate(double sampleRate) noexcept
{
    return std::isfinite(sampleRate) && sampleRate > 0.0;
}

// Starts with rate, FIR length and channel count, then adds seven values per designable band,
// beginning with its index, so switching a band off or on changes both the content and the length.
std::vector<double> makeSignature(const EqSnapshot& snapshot, int firLength)
{
    std::vector<double> sig;
    sig.reserve(3 + 7 * numBands);
    sig.push_back(snapshot.sampleRate);
    sig.push_back(static_cast<double>(firLength));
    sig.push_back(static_cast<double>(snapshot.numChannels));

    for (int b = 0; b < numBands; ++b)
    {
        if (! isDesignable(snapshot, b))
            continue;

        const auto& band = snapshot.bands[b];
        sig.insert(sig.end(), { static_cast<double>(b), static_cast<double>(band.shape), static_cast<double>(band.place),
                                static_cast<double>(band.slope), band.freq, band.gain, band.q });
    }

    return sig;
}

// Element-wise ==, so a NaN anywhere never matches.
bool sameSignature(const std::vector<double>& a, const std::vector<double>& b) noexcept
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void copySanitised(float* dest, const float* src, int numSamples) noexcept
{
    // Garbage from upstream would otherwise sit in the convolver's history for a
    // whole FIR length; dropping it here keeps the damage to the bad samples.
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = src[i];
        dest[i] = std::abs(x) <= inputLimit ? x : 0.0f;
    }
}
} // namespace

LinearPhaseMatrix designLinearPhaseMatrix(const EqSnapshot& snapshot, int fftLength)
{
    // One bin per frequency from 0 to Nyquist, so a length of 2048 gives 1025 bins. Every response
    // starts flat at 1 and stays flat when the rate is unusable, because the band loop then never
    // runs.
    const int bins = std::max(fftLength, 2) / 2 + 1;
    std::vector<double> left(static_cast<size_t>(bins), 1.0);
    std::vector<double> right(left), mid(left), side(left);
    std::vector<double> bandMagnitude(static_cast<size_t>(bins));

    const double sampleRate = snapshot.sampleRate;
    const bool stereo = snapshot.numChannels > 1;

    for (int b = 0; b < numBands && isUsableRate(sampleRate); ++b)
    {
        if (! isDesignable(snapshot, b))
            continue;

        const auto& band = snapshot.bands[b];
        const BiquadCascade cascade = designBand(band, sampleRate);
        if (cascade.numSections == 0)
            continue;

        bool finite = true;
        for (int k = 0; k < bins; ++k)
        {
            // Bin k sits at k times rate over length: at 48000 Hz and a length of 2048, bin 1 is
            // about 23.4 Hz.
            const double m = cascade.magnitudeAt(k * sampleRate / fftLength, sampleRate);
            bandMagnitude[static_cast<size_t>(k)] = m;
            finite = finite && std::isfinite(m);
        }

        // One non-finite bin drops the whole band and leaves the other responses as they were.
        if (! finite)
            continue;

        const auto multiplyInto = [&bandMagnitude](std::vector<double>& target)
        {
            for (size_t k = 0; k < target.size(); ++k)
                target[k] *= bandMagnitude[k];
        };

        // With one channel there is nothing to place: every band acts on it.
        const int place = stereo ? band.place : static_cast<int>(Placement::stereo);
        switch (place)
        {
            case static_cast<int>(Placement::left):  multiplyInto(left); break;
            case static_cast<int>(Placement::right): multiplyInto(right); break;
            case static_cast<int>(Placement::mid):   multiplyInto(mid); break;
            case static_cast<int>(Placement::side):  multiplyInto(side); break;
            default:                                 multiplyInto(left); multiplyInto(right); break;
        }
    }

    // Per-channel placements act first, mid/side after them.
    LinearPhaseMatrix matrix;
    for (auto& path : matrix)
        path.resize(static_cast<size_t>(bins));

    const auto limit = [](double v) { return std::clamp(v, -maxPathGain, maxPathGain); };

    // sum and difference fold the mid and side gains into channel terms. Mid 2 with side 1 gives
    // sum 1.5 and difference 0.5, while with both flat the difference is 0, so paths 1 and 2 come
    // out all zero. A side gain above mid makes the difference negative, and limit keeps the sign.
    for (size_t k = 0; k < static_cast<size_t>(bins); ++k)
    {
        const double sum = 0.5 * (mid[k] + side[k]);
        const double difference = 0.5 * (mid[k] - side[k]);
        matrix[0][k] = limit(left[k] * sum);
        matrix[1][k] = limit(right[k] * difference);
        matrix[2][k] = limit(left[k] * difference);
        matrix[3][k] = limit(right[k] * sum);
    }

    return matrix;
}

// Builds a zero-phase spectrum from the magnitudes, inverts it and rotates the result so its peak
// sits at tap length/2, which is the delay getLatency adds. A Blackman window then tapers the
// ends, and its value at tap 0 is exactly 0.
std::vector<float> designLinearPhaseFir(const std::vector<double>& magnitude, int length)
{
    jassert(length >= 2 && juce::isPowerOfTwo(length));
    jassert(magnitude.size() >= static_cast<size_t>(length / 2 + 1));

    const auto n = static_cast<size_t>(length);
    juce::dsp::FFT fft(fftOrderFor(length));

    // N complex bins, all real: the zero-phase spectrum mirrored around N/2.
    std::vector<float> buffer(2 * n, 0.0f);
    for (size_t k = 0; k < n; ++k)
    {
        // Bins above N/2 mirror those below: with N = 8, bin 5 takes magnitude 3, which keeps the
        // spectrum even and the impulse real.
        const size_t source = k <= n / 2 ? k : n - k;
        buffer[2 * k] = source < magnitude.size() ? static_cast<float>(magnitude[source]) : 0.0f;
    }

    fft.performRealOnlyInverseTransform(buffer.data());

    std::vector<float> taps(n);
    const double twoPiOverN = juce::MathConstants<double>::twoPi / static_cast<double>(length);
    for (size_t j = 0; j < n; ++j)
    {
        const double window = 0.42 - 0.5 * std::cos(twoPiOverN * static_cast<double>(j))
                              + 0.08 * std::cos(2.0 * twoPiOverN * static_cast<double>(j));
        // The mask wraps the index because length is a power of two: for 2048 taps, tap 1024 reads
        // output sample 0.
        taps[j] = static_cast<float>(buffer[(j + n / 2) & (n - 1)] * window);
    }

    return taps;
}

LinearPhaseEq::LinearPhaseEq()
    : juce::Thread("Resonida linear phase designer")
{
}

LinearPhaseEq::~LinearPhaseEq()
{
    stopThread(stopTimeoutMs);
}

// Indices 0 to 3 give 2048, 4096, 8192 and 16384 taps; any other index is clamped into that range.
int LinearPhaseEq::firLengthForResolution(int resolutionIndex) noexcept
{
    return 2048 << juce::jlimit(0, 3, resolutionIndex);
}

// The thread is stopped before the provider changes, so run never calls it while it is being
// replaced. The thread restarts only if it was running.
void LinearPhaseEq::setSnapshotProvider(SnapshotProvider provider)
{
    const bool wasRunning = isThreadRunning();
    stopThread(stopTimeoutMs);
    snapshotProvider = std::move(provider);

    if (wasRunning)
        startThread(juce::Thread::Priority::low);
}

void LinearPhaseEq::prepare(double sampleRate, int numChannels)
{
    // Stopping first keeps the designer from writing a kernel while the pool and its states are
    // reset below.
    stopThread(stopTimeoutMs);

    // Sized once for the longest response; later preparations reuse them.
    if (builder == nullptr)
    {
        builder = std::make_unique<KernelBuilder>(maxFirLength);
        for (auto& kernel : kernels)
            kernel = std::make_unique<ConvolutionKernel>(maxFirLength);
    }

    preparedChannels = juce::jlimit(1, 2, numChannels);
    const auto fadeSamples = static_cast<int>(std::floor(crossfadeSeconds * (isUsableRate(sampleRate) ? sampleRate : 44100.0)));
    convolver.prepare(maxFirLength, preparedChannels, fadeSamples);

    // A design made for the previous settings must not reach the convolver.
    for (auto& state : kernelStates)
        state.store(kernelFree);

    // Until the first design arrives each direct path is a pure delay of the
    // latency the processor reports and the cross paths are silent. It has
    // the designed length, so the first design crossfades in from it.
    const int firLength = firLengthForResolution(resolution.load());
    std::vector<float> delay(static_cast<size_t>(firLength), 0.0f);
    delay[static_cast<size_t>(firLength / 2)] = 1.0f;
    // Paths 0 and 3 get the delayed impulse, and the null responses leave paths 1 and 2 silent, as
    // designInto does for all-zero paths.
    builder->build(*kernels[0], { delay.data(), nullptr, nullptr, delay.data() }, firLength);
    kernelStates[0].store(kernelPlaying);
    convolver.offerKernel(kernels[0].get());

    startupDelayPlaying = true;

    workBuffer.setSize(2, subBlockSize, false, false, true);
    workBuffer.clear();
    signature.clear();

    const double rate = isUsableRate(sampleRate) ? sampleRate : 44100.0;
    // The pace is one poll interval in samples, at least 1; starting the counter at the pace lets
    // the first bringUpToDate design at once.
    offlinePaceSamples = juce::jmax(1, static_cast<int>(std::ceil(pollIntervalMs * 0.001 * rate)));
    samplesSinceOfflineDesign = offlinePaceSamples;

    startThread(juce::Thread::Priority::low);
}

void LinearPhaseEq::stop()
{
    stopThread(stopTimeoutMs);
}

void LinearPhaseEq::reset() noexcept
{
    convolver.reset();
    releaseRetiredKernels();
}

int LinearPhaseEq::getLatency() const noexcept
{
    // At resolution 0 the FIR's half length adds 1024 samples to the convolver's own latency.
    return convolutionLatency + firLengthForResolution(resolution.load()) / 2;
}

int LinearPhaseEq::getActiveResponseLength(int path) const noexcept
{
    const ConvolutionKernel* const kernel = convolver.getKernel();
    if (kernel == nullptr || kernel->isSilent(juce::jlimit(0, 3, path)))
        return 1;
    return kernel->getLength();
}

int LinearPhaseEq::indexOf(const ConvolutionKernel* kernel) const noexcept
{
    for (int i = 0; i < poolSize; ++i)
        if (kernels[static_cast<size_t>(i)].get() == kernel)
            return i;
    return -1;
}

void LinearPhaseEq::collectNewDesign(MatrixConvolver::Entry entry) noexcept
{
    for (int i = 0; i < poolSize; ++i)
    {
        auto& state = kernelStates[static_cast<size_t>(i)];
        // The acquire load pairs with the release store in designIfChanged, so the kernel's taps
        // are visible before it is offered. Only the first published kernel is taken per call.
        if (state.load(std::memory_order_acquire) == kernelPublished)
        {
            state.store(kernelPlaying, std::memory_order_relaxed);
            convolver.offerKernel(kernels[static_cast<size_t>(i)].get(), entry);
            startupDelayPlaying = false;
            return;
        }
    }
}

void LinearPhaseEq::releaseRetiredKernels() noexcept
{
    // Retired kernels are drained until takeRetired returns null; a kernel not found in the pool
    // is ignored.
    while (const ConvolutionKernel* retired = convolver.takeRetired())
    {
        const int i = indexOf(retired);
        if (i >= 0)
            kernelStates[static_cast<size_t>(i)].store(kernelFree, std::memory_order_release);
    }
}

void LinearPhaseEq::process(float* const* channels, int numChannels, int numSamples) noexcept
{
    // Collecting before the loop lets a design published since the last block play from this one.
    collectNewDesign();

    const int ch = juce::jmin(numChannels, preparedChannels);
    if (ch <= 0 || numSamples <= 0)
        return;

    for (int start = 0; start < numSamples; start += subBlockSize)
    {
        const int n = juce::jmin(subBlockSize, numSamples - start);
        const float* dry[2] {};
        float* wet[2] {};
        for (int c = 0; c < ch; ++c)
        {
            float* const dest = workBuffer.getWritePointer(c);
            // The sanitised copy is the dry input and the host buffer is overwritten as the wet
            // output, one sub-block at a time.
            copySanitised(dest, channels[c] + start, n);
            dry[c] = dest;
            wet[c] = channels[c] + start;
        }

        convolver.process(dry, wet, ch, n);
    }

    releaseRetiredKernels();
    // The counter is capped at the pace, so it never overflows however long no offline design
    // runs.
    samplesSinceOfflineDesign = juce::jmin(offlinePaceSamples, samplesSinceOfflineDesign + numSamples);
}

void LinearPhaseEq::bringUpToDate()
{
    if (builder == nullptr || snapshotProvider == nullptr)
        return;

    // Waits for a design the designer is making, then takes it.
    const std::lock_guard<std::mutex> lock(designLock);
    // While the startup delay still plays, the first real design replaces it at once; later
    // designs crossfade.
    const auto entry = startupDelayPlaying ? MatrixConvolver::Entry::atOnce : MatrixConvolver::Entry::crossfade;
    collectNewDesign(entry);

    if (samplesSinceOfflineDesign < offlinePaceSamples)
        return;

    // false marks this call as not on the designer thread, so designInto skips its exit check.
    if (designIfChanged(false))
    {
        collectNewDesign(entry);
        samplesSinceOfflineDesign = 0;
    }
}

void LinearPhaseEq::run()
{
    while (! threadShouldExit())
    {
        // enabled is read again on every poll, so disabling stops design without stopping the
        // thread.
        if (enabled.load() && snapshotProvider != nullptr)
            pollOnce();

        wait(pollIntervalMs);
    }
}

void LinearPhaseEq::pollOnce()
{
    const std::lock_guard<std::mutex> lock(designLock);
    designIfChanged(true);
}

bool LinearPhaseEq::designIfChanged(bool onDesignerThread)
{
    // The audio thread has not taken the last design yet. Designing now would
    // be wasted: the next poll after it is taken sees fresher settings.
    int freeIndex = -1;
    // Any published kernel means the last design has not been collected, so nothing is designed;
    // otherwise the lowest free slot becomes the target.
    for (int i = 0; i < poolSize; ++i)
    {
        const int state = kernelStates[static_cast<size_t>(i)].load(std::memory_order_acquire);
        if (state == kernelPublished)
            return false;
        if (state == kernelFree && freeIndex < 0)
            freeIndex = i;
    }

    if (freeIndex < 0)
        return false;

    const EqSnapshot snapshot = snapshotProvider();
    const int firLength = firLengthForResolution(resolution.load());
    std::vector<double> sig = makeSignature(snapshot, firLength);

    // Unchanged settings or an unusable rate lead to no design, and the stored signature stays as
    // it was.
    if (sameSignature(sig, signature) || ! isUsableRate(snapshot.sampleRate))
        return false;

    if (! designInto(snapshot, firLength, *kernels[static_cast<size_t>(freeIndex)], onDesignerThread))
        return false;

    // The release store makes the finished taps visible to collectNewDesign. The signature is
    // stored only after a successful design, so an interrupted design is retried on the next poll.
    kernelStates[static_cast<size_t>(freeIndex)].store(kernelPublished, std::memory_order_release);
    signature = std::move(sig);
    designCount.fetch_add(1);
    return true;
}

bool LinearPhaseEq::designInto(const EqSnapshot& snapshot, int firLength, ConvolutionKernel& destination,
                               bool onDesignerThread)
{
    const LinearPhaseMatrix matrix = designLinearPhaseMatrix(snapshot, firLength);

    // A path whose response is zero everywhere (the cross paths without a
    // mid or side band) is silent: nothing to design.
    std::array<std::vector<float>, 4> taps;
    std::array<const float*, 4> responses {};
    for (size_t path = 0; path < 4; ++path)
    {
        // Give a stop request priority over a design nobody will hear.
        if (onDesignerThread && threadShouldExit())
            return false;

        const auto& response = matrix[path];
        // Only exact zeros count, which is what the cross paths hold when mid and side are flat or
        // the snapshot has one channel.
        if (std::all_of(response.begin(), response.end(), [](double m) { return m == 0.0; }))
            continue;

        taps[path] = designLinearPhaseFir(response, firLength);
        responses[path] = taps[path].data();
    }

    builder->build(destination, responses, firLength);
    return true;
}
} // namespace rd
