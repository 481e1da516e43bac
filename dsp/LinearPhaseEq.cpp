#include "dsp/LinearPhaseEq.h"

#include "parameters/ChoiceLists.h"

#include <algorithm>
#include <cmath>

namespace rd
{
namespace
{
constexpr double maxPathGain = 1.0e5; // +100 dB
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

juce::AudioBuffer<float> makeDelayResponse(int firLength)
{
    // The shortest response that delays by exactly firLength / 2.
    juce::AudioBuffer<float> buffer(1, firLength / 2 + 1);
    buffer.clear();
    buffer.setSample(0, firLength / 2, 1.0f);
    return buffer;
}

// Length 1 marks a silent path: a designed response is never that short.
juce::AudioBuffer<float> makeSilentResponse()
{
    juce::AudioBuffer<float> buffer(1, 1);
    buffer.clear();
    return buffer;
}

void copySanitised(float* dest, const float* src, int numSamples) noexcept
{
    // Garbage from upstream would otherwise sit in the engines' history for a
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
            const double freq = k * sampleRate / fftLength;
            double m = 1.0;
            for (int s = 0; s < cascade.numSections; ++s)
                m *= cascade.sections[s].magnitudeAt(freq, sampleRate);
            bandMagnitude[static_cast<size_t>(k)] = m;
            finite = finite && std::isfinite(m);
        }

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

std::vector<float> designLinearPhaseFir(const std::vector<double>& magnitude, int length)
{
    jassert(length >= 2 && juce::isPowerOfTwo(length));
    jassert(magnitude.size() >= static_cast<size_t>(length / 2 + 1));

    const auto n = static_cast<size_t>(length);
    juce::dsp::FFT fft(juce::roundToInt(std::log2(static_cast<double>(length))));

    // N complex bins, all real: the zero-phase spectrum mirrored around N/2.
    std::vector<float> buffer(2 * n, 0.0f);
    for (size_t k = 0; k < n; ++k)
    {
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

int LinearPhaseEq::firLengthForResolution(int resolutionIndex) noexcept
{
    return 2048 << juce::jlimit(0, 3, resolutionIndex);
}

void LinearPhaseEq::setSnapshotProvider(SnapshotProvider provider)
{
    const bool wasRunning = isThreadRunning();
    stopThread(stopTimeoutMs);
    snapshotProvider = std::move(provider);

    if (wasRunning)
        startThread(juce::Thread::Priority::low);
}

void LinearPhaseEq::prepare(double sampleRate, int maxBlockSize, int numChannels)
{
    jassert(maxBlockSize > 0);
    juce::ignoreUnused(maxBlockSize);

    stopThread(stopTimeoutMs);

    // A design made for the previous settings must not reach the new engines.
    mailboxFull.store(false);
    for (auto& response : mailbox.responses)
        response = juce::AudioBuffer<float>();

    // Until the first design arrives each direct path is a pure delay of the
    // latency the processor reports and the cross paths are silent. Loading
    // before prepare() lets the engines install these at once, without the
    // crossfade a later load goes through.
    const int firLength = firLengthForResolution(resolution.load());
    for (int path = 0; path < 4; ++path)
    {
        const bool direct = path == 0 || path == 3;
        convolutions[static_cast<size_t>(path)].loadImpulseResponse(direct ? makeDelayResponse(firLength) : makeSilentResponse(),
                                                                    sampleRate,
                                                                    juce::dsp::Convolution::Stereo::no,
                                                                    juce::dsp::Convolution::Trim::no,
                                                                    juce::dsp::Convolution::Normalise::no);
    }

    const juce::dsp::ProcessSpec processSpec { sampleRate, static_cast<juce::uint32>(subBlockSize), 1 };
    for (auto& convolution : convolutions)
        convolution.prepare(processSpec);

    pathStates = { PathState::live, PathState::silent, PathState::silent, PathState::live };
    fadeRemaining = { -1, -1, -1, -1 };
    // The engines crossfade a new response in over 50 ms.
    crossfadeSamples = static_cast<int>(std::floor(0.05 * sampleRate)) + subBlockSize;
    preparedChannels = juce::jlimit(1, 2, numChannels);

    workBuffer.setSize(4, subBlockSize, false, false, true);
    workBuffer.clear();
    signature.clear();

    startThread(juce::Thread::Priority::low);
}

void LinearPhaseEq::stop()
{
    stopThread(stopTimeoutMs);
}

void LinearPhaseEq::reset() noexcept
{
    for (size_t path = 0; path < convolutions.size(); ++path)
    {
        convolutions[path].reset();

        // reset() cuts any crossfade short, so a silent response that is
        // already installed is now the only one playing.
        if (pathStates[path] == PathState::fading && convolutions[path].getCurrentIRSize() == 1)
            pathStates[path] = PathState::silent;
    }
}

int LinearPhaseEq::getLatency() const noexcept
{
    return convolutions[0].getLatency() + firLengthForResolution(resolution.load()) / 2;
}

int LinearPhaseEq::getActiveResponseLength(int path) const noexcept
{
    return convolutions[static_cast<size_t>(juce::jlimit(0, 3, path))].getCurrentIRSize();
}

void LinearPhaseEq::collectNewResponses() noexcept
{
    if (! mailboxFull.load(std::memory_order_acquire))
        return;

    for (size_t path = 0; path < 4; ++path)
    {
        if (mailbox.silent[path])
        {
            // Already silent, or already on its way there: nothing to load.
            if (pathStates[path] != PathState::live)
                continue;

            pathStates[path] = PathState::fading;
        }
        else
        {
            pathStates[path] = PathState::live;
        }

        fadeRemaining[path] = -1;

        // Moving the buffer in keeps this call free of allocation: the engine
        // only queues it, builds the new engine on its loader thread and
        // frees the buffer there.
        convolutions[path].loadImpulseResponse(std::move(mailbox.responses[path]),
                                               mailbox.sampleRate,
                                               juce::dsp::Convolution::Stereo::no,
                                               juce::dsp::Convolution::Trim::no,
                                               juce::dsp::Convolution::Normalise::no);
    }

    mailboxFull.store(false, std::memory_order_release);
}

void LinearPhaseEq::runPath(int path, const float* input, float* output, int numSamples) noexcept
{
    const juce::dsp::AudioBlock<const float> inBlock(&input, 1, static_cast<size_t>(numSamples));
    juce::dsp::AudioBlock<float> outBlock(&output, 1, static_cast<size_t>(numSamples));
    convolutions[static_cast<size_t>(path)].process(juce::dsp::ProcessContextNonReplacing<float>(inBlock, outBlock));
}

void LinearPhaseEq::process(float* const* channels, int numChannels, int numSamples) noexcept
{
    collectNewResponses();

    const int ch = juce::jmin(numChannels, 2);
    if (ch <= 0 || numSamples <= 0 || preparedChannels == 0)
        return;

    float* const dryLeft = workBuffer.getWritePointer(0);
    float* const dryRight = workBuffer.getWritePointer(1);
    float* const crossLeft = workBuffer.getWritePointer(2);
    float* const crossRight = workBuffer.getWritePointer(3);

    const auto isLive = [this](size_t path) { return pathStates[path] != PathState::silent; };

    for (int start = 0; start < numSamples; start += subBlockSize)
    {
        const int n = juce::jmin(subBlockSize, numSamples - start);
        float* const left = channels[0] + start;

        copySanitised(dryLeft, left, n);

        if (ch == 1)
        {
            if (isLive(0))
                runPath(0, dryLeft, left, n);
            else
                juce::FloatVectorOperations::clear(left, n);
            continue;
        }

        float* const right = channels[1] + start;
        copySanitised(dryRight, right, n);

        // left out = path 0 (from left) + path 1 (from right)
        if (isLive(0))
            runPath(0, dryLeft, left, n);
        else
            juce::FloatVectorOperations::clear(left, n);

        if (isLive(1))
        {
            runPath(1, dryRight, crossLeft, n);
            juce::FloatVectorOperations::add(left, crossLeft, n);
        }

        // right out = path 2 (from left) + path 3 (from right)
        if (isLive(2))
            runPath(2, dryLeft, right, n);
        else
            juce::FloatVectorOperations::clear(right, n);

        if (isLive(3))
        {
            runPath(3, dryRight, crossRight, n);
            juce::FloatVectorOperations::add(right, crossRight, n);
        }
    }

    advanceFades(numSamples);
}

void LinearPhaseEq::advanceFades(int numSamples) noexcept
{
    for (size_t path = 0; path < 4; ++path)
    {
        if (pathStates[path] != PathState::fading)
            continue;

        if (fadeRemaining[path] < 0)
        {
            // The silent engine is in once the running response has length 1;
            // from then on the old one fades out over the crossfade.
            if (convolutions[path].getCurrentIRSize() == 1)
                fadeRemaining[path] = crossfadeSamples;
        }
        else
        {
            fadeRemaining[path] -= numSamples;
            if (fadeRemaining[path] <= 0)
                pathStates[path] = PathState::silent;
        }
    }
}

void LinearPhaseEq::run()
{
    while (! threadShouldExit())
    {
        if (enabled.load() && snapshotProvider != nullptr)
            pollOnce();

        wait(pollIntervalMs);
    }
}

void LinearPhaseEq::pollOnce()
{
    // The audio thread has not taken the last design yet. Designing now would
    // be wasted: the next poll after it is taken sees fresher settings.
    if (mailboxFull.load(std::memory_order_acquire))
        return;

    const EqSnapshot snapshot = snapshotProvider();
    const int firLength = firLengthForResolution(resolution.load());
    std::vector<double> sig = makeSignature(snapshot, firLength);

    if (sameSignature(sig, signature) || ! isUsableRate(snapshot.sampleRate))
        return;

    if (! designInto(snapshot, firLength, mailbox))
        return;

    mailboxFull.store(true, std::memory_order_release);
    signature = std::move(sig);
    designCount.fetch_add(1);
}

bool LinearPhaseEq::designInto(const EqSnapshot& snapshot, int firLength, Mailbox& destination)
{
    const LinearPhaseMatrix matrix = designLinearPhaseMatrix(snapshot, firLength);

    for (size_t path = 0; path < 4; ++path)
    {
        // Give a stop request priority over a design nobody will hear.
        if (threadShouldExit())
            return false;

        const std::vector<float> taps = designLinearPhaseFir(matrix[path], firLength);
        const bool silent = std::all_of(taps.begin(), taps.end(), [](float t) { return t == 0.0f; });

        if (silent)
        {
            destination.responses[path] = makeSilentResponse();
        }
        else
        {
            destination.responses[path] = juce::AudioBuffer<float>(1, firLength);
            std::copy(taps.begin(), taps.end(), destination.responses[path].getWritePointer(0));
        }

        destination.silent[path] = silent;
    }

    destination.sampleRate = snapshot.sampleRate;
    return true;
}
} // namespace rd
