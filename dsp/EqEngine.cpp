/*
 * Turns each band's parameter row into a biquad cascade and filters up to two channels in place
 * through a double-precision work buffer. updateBands runs once per block: it starts ramps, and it
 * redesigns a band at once when its structure changes. process splits the block into sub-blocks,
 * and processSubBlock advances ramps, runs detectors, redesigns moving bands and queues them.
 * flushPending then runs the queued bands through eqkernel::run, switching the work buffer between
 * left/right and mid/side as each group needs. Once no band can change, filterSteady replays the
 * cached runs that buildSteadyRuns lays out whenever layoutDirty is set.
 */
#include "dsp/EqEngine.h"

#include "dsp/EqKernels.h"
#include "dsp/ModulationView.h"

#include "parameters/ChoiceLists.h"

#include <algorithm>
#include <cmath>

namespace rd
{
namespace
{

constexpr double pi = 3.141592653589793238462643383279502884;

// A filter or detector whose state grows beyond this (about +200 dBFS) was hit
// by non-finite or absurdly large input; it is cleared so that it cannot stay
// stuck or ring for minutes once the input is clean again. Compared squared.
constexpr double stateLimit = 1.0e10;
// Callers sum squared states and compare against this, so no square root is needed.
constexpr double stateLimitSquared = stateLimit * stateLimit;

// Which lanes a band filters and in which domain the work buffer must be.
enum LaneMode : int
{
    bothLR,   // Stereo: left and right alike
    lane0LR,  // Left, and every placement on a mono signal
    lane1LR,  // Right
    lane0MS,  // Mid
    lane1MS   // Side
};

// Only these two modes need the work buffer in mid/side; flushPending and buildSteadyRuns group
// bands by this test.
bool isMidSide(int mode) noexcept { return mode == lane0MS || mode == lane1MS; }

int laneModeFor(int place, bool stereo) noexcept
{
    // On a mono signal only lane 0 carries audio, because loadWork zeroes lane 1, so every
    // placement filters lane 0.
    if (! stereo)
        return lane0LR;

    switch (static_cast<Placement>(place))
    {
        case Placement::left: return lane0LR;
        case Placement::right: return lane1LR;
        case Placement::mid: return lane0MS;
        case Placement::side: return lane1MS;
        case Placement::stereo: break;
    }
    // Placement::stereo, and any value outside the enum, filter both lanes.
    return bothLR;
}

bool sameDesign(const BandSettings& a, const BandSettings& b) noexcept
{
    // Placement is not compared; a placement change reaches the lanes through the laneModeFor
    // check in redesign.
    return a.shape == b.shape && a.slope == b.slope && a.freq == b.freq && a.gain == b.gain && a.q == b.q;
}

void clearLaneState(EqEngine::Band& band) noexcept
{
    // Only the state is cleared; the coefficients stay loaded.
    for (auto& s : band.lanes)
    {
        s.z1 = Lanes { 0.0, 0.0 };
        s.z2 = Lanes { 0.0, 0.0 };
    }
}

bool isSmoothing(const EqEngine::Band& band) noexcept
{
    return band.frequency.isSmoothing() || band.gain.isSmoothing() || band.q.isSmoothing();
}
} // namespace

//==============================================================================
void EqEngine::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    for (auto& band : bands)
    {
        // Ramps are re-timed for the new rate and snapped to their targets.
        band.frequency.reset(sampleRate, rampSeconds);
        band.q.reset(sampleRate, rampSeconds);
        band.gain.reset(sampleRate, rampSeconds);
        // sameDesign does not compare sample rates, so both designs are invalidated to force new
        // coefficients at the new rate.
        band.designValid = false;
        band.detectorValid = false;
    }
    reset();
}

void EqEngine::reset() noexcept
{
    for (auto& band : bands)
    {
        band.active = false;
        band.dynamicGainDb = 0.0;
        clearLaneState(band);
        band.detectorZ1 = 0.0;
        band.detectorZ2 = 0.0;
        band.envelope = 0.0;
    }
    // Forces filterSteady to rebuild its runs before it next filters.
    layoutDirty = true;
}

//==============================================================================
void EqEngine::updateBands() noexcept
{
    // Until the owner wires the parameter table, bands keep their previous settings.
    if (bandParams == nullptr)
        return;

    for (std::size_t b = 0; b < bands.size(); ++b)
    {
        const auto& row = (*bandParams)[b];
        Band& band = bands[b];

        if (! isOn(row[BandCol::used]) || isOn(row[BandCol::bypass]))
        {
            // The steady layout only needs rebuilding if this band was filtering before.
            layoutDirty |= band.active;
            band.active = false;
            band.dynamicGainDb = 0.0;
            continue;
        }

        const int shape = choiceIndex(row[BandCol::shape]);
        const int slope = choiceIndex(row[BandCol::slope]);
        const int place = choiceIndex(row[BandCol::place]);
        // A spectral band's dynamics run elsewhere; here it is a static band.
        const bool wantDynamic = isOn(row[BandCol::dyn]) && isGainCarrying(shape) && valueOf(row[BandCol::spec]) < 0.5f;

        const double freq = valueOf(row[BandCol::freq]);
        const double gain = valueOf(row[BandCol::gain]);
        const double q = valueOf(row[BandCol::q]);

        bool designNeeded = false;
        // A band that was off starts at its targets with no ramp and always gets a fresh design
        // with cleared state.
        if (! band.active)
        {
            band.frequency.setCurrentAndTargetValue(freq);
            band.gain.setCurrentAndTargetValue(gain);
            band.q.setCurrentAndTargetValue(q);
            designNeeded = true;
        }
        else
        {
            // A change in freq, gain or Q alone only moves the ramp targets; processSubBlock
            // redesigns while the ramps run.
            designNeeded = shape != band.shape || slope != band.slope || place != band.place || wantDynamic != band.dynamic;
            band.frequency.setTargetValue(freq);
            band.gain.setTargetValue(gain);
            band.q.setTargetValue(q);
        }

        if (wantDynamic)
        {
            if (! band.dynamic)
            {
                // Switching dynamics on starts the detector and envelope from silence.
                band.detectorZ1 = 0.0;
                band.detectorZ2 = 0.0;
                band.envelope = 0.0;
            }
            // One-pole coefficient exp(-1 / samples): 10 ms at 48 kHz is 480 samples, giving about
            // 0.99792.
            band.attackCoeff = std::exp(-1.0 / (valueOf(row[BandCol::attack]) * 0.001 * sampleRate));
            band.releaseCoeff = std::exp(-1.0 / (valueOf(row[BandCol::release]) * 0.001 * sampleRate));
        }
        else
        {
            // Keeps a non-dynamic band's design from picking up a stale dynamic offset in
            // redesign.
            band.dynamicGainDb = 0.0;
        }

        band.active = true;
        band.shape = shape;
        band.slope = slope;
        band.place = place;
        band.dynamic = wantDynamic;
        band.sidechain = isOn(row[BandCol::sc]);

        if (designNeeded)
        {
            // Passing true clears the filter state, so a new shape or placement does not inherit
            // old history.
            redesign(b, true);
            layoutDirty = true;
        }
    }
}

float EqEngine::modulated(int target, float value) const noexcept
{
    // An unwired table, or a target outside the range, leaves the value unmodulated.
    if (modAmounts == nullptr || target < 0 || target >= numModTargets)
        return value;

    const float amount = (*modAmounts)[(std::size_t) target];
    if (amount == 0.0f)
        return value;

    if (modTargetRanges == nullptr || (std::size_t) target >= modTargetRanges->size())
        return value;

    const auto& range = (*modTargetRanges)[(std::size_t) target];
    // The value is normalised and clamped, then the amount is added and the sum clamped again; on
    // a linear 0..10 range, 4 with amount 0.3 gives 7, and with amount 0.8 it gives 10.
    const float u = juce::jlimit(0.0f, 1.0f, range.convertTo0to1(value));
    return range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, u + amount));
}

void EqEngine::redesign(std::size_t b, bool clearState) noexcept
{
    Band& band = bands[b];
    // Band b reads its modulation from three consecutive targets: base for frequency, base + 1 for
    // gain, base + 2 for Q.
    const int base = 3 * (int) b;

    BandSettings settings;
    settings.shape = band.shape;
    settings.slope = band.slope;
    settings.place = band.place;

    const float freq = modulated(base, (float) band.frequency.getCurrentValue());
    // The scale is given in percent and multiplies the total gain; at 50 %, a 6 dB band with -3 dB
    // of dynamic gain is designed at 1.5 dB.
    const double scale = gainScale != nullptr ? (double) gainScale->load(std::memory_order_relaxed) * 0.01 : 1.0;
    const float q = modulated(base + 2, (float) band.q.getCurrentValue());

    settings.freq = freq;
    settings.gain = scale * (modulated(base + 1, (float) band.gain.getCurrentValue()) + (band.dynamic ? band.dynamicGainDb : 0.0));
    settings.q = q;

    // A design from the very same values would give the very same sections.
    if (! band.designValid || ! sameDesign(settings, band.designed))
    {
        band.cascade = designBand(settings, sampleRate);
        band.designed = settings;
        band.designValid = true;
        band.laneMode = -1;
    }

    // Also reloads when only the placement or the mono/stereo state has changed, since neither
    // touches the cascade.
    if (band.laneMode != laneModeFor(band.place, stereoLanes))
        loadLanes(band);

    if (clearState)
        clearLaneState(band);

    if (band.dynamic)
    {
        // The detector follows the modulated frequency and Q, and is redesigned only when one of
        // these or the shape differs from its last design.
        if (! band.detectorValid || band.detectorShape != band.shape || band.detectorFreq != freq || band.detectorQ != q)
        {
            band.detector = designDetector(band.shape, freq, q, sampleRate);
            band.detectorShape = band.shape;
            band.detectorFreq = freq;
            band.detectorQ = q;
            band.detectorValid = true;
        }
    }
}

BiquadCoeffs EqEngine::designDetector(int shape, double freq, double q, double sampleRate) noexcept
{
    // Clamped to 5 Hz .. 0.49 × sample rate; a NaN fails the test and becomes 5 Hz, and 30 kHz at
    // 48 kHz becomes 23520 Hz.
    const double fd = freq >= 5.0 ? std::min(freq, 0.49 * sampleRate) : 5.0;
    const double w = 2.0 * pi * fd / sampleRate;
    const double cw = std::cos(w);
    const double sw = std::sin(w);

    double alpha = 0.0;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;

    switch (static_cast<Shape>(shape))
    {
        case Shape::lowShelf:
        case Shape::lowCut:
            // sw / 1.4142 is alpha for Q ≈ 0.7071; the numerator is the low-pass one.
            alpha = sw / 1.4142;
            b0 = (1.0 - cw) * 0.5;
            b1 = 1.0 - cw;
            b2 = b0;
            break;

        case Shape::highShelf:
        case Shape::highCut:
            alpha = sw / 1.4142;
            // The high-pass numerator at the same Q.
            b0 = (1.0 + cw) * 0.5;
            b1 = -(1.0 + cw);
            b2 = b0;
            break;

        case Shape::tiltShelf:
            return BiquadCoeffs {};

        case Shape::bell:
        case Shape::notch:
        case Shape::bandPass:
        default:
            // Band-pass numerator with Q held within 0.1..40; sw / 0.2 is the Q = 0.1 case.
            alpha = q < 0.1 ? sw / 0.2 : sw / (2.0 * std::min(q, 40.0));
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
            break;
    }

    // All terms are divided by a0 = 1 + alpha; a1 = -2cos(w) / a0 and a2 = (1 - alpha) / a0.
    const double inv = 1.0 / (1.0 + alpha);
    return { b0 * inv, b1 * inv, b2 * inv, -2.0 * cw * inv, (1.0 - alpha) * inv };
}

void EqEngine::loadLanes(Band& band) noexcept
{
    const int mode = laneModeFor(band.place, stereoLanes);
    // use0 holds for bothLR, lane0LR and lane0MS; use1 holds for bothLR, lane1LR and lane1MS. The
    // lane a band does not use gets default-constructed coefficients.
    const bool use0 = mode != lane1LR && mode != lane1MS;
    const bool use1 = mode == bothLR || mode == lane1LR || mode == lane1MS;
    const BiquadCoeffs identity;

    for (int i = 0; i < band.cascade.numSections; ++i)
    {
        const auto& c = band.cascade.sections[i];
        const auto& l = use0 ? c : identity;
        const auto& r = use1 ? c : identity;
        auto& s = band.lanes[i];
        s.b0 = Lanes { l.b0, r.b0 };
        // c1 and c2 fold y = b0·x + z1 into the state update: z1' = c1·x + z2 − a1·z1 and z2' =
        // c2·x − a2·z1, which matches the kernel's stage.
        s.c1 = Lanes { l.b1 - l.a1 * l.b0, r.b1 - r.a1 * r.b0 };
        s.c2 = Lanes { l.b2 - l.a2 * l.b0, r.b2 - r.a2 * r.b0 };
        s.a1 = Lanes { l.a1, r.a1 };
        s.a2 = Lanes { l.a2, r.a2 };
    }

    // A lane that changes role must not carry the other role's history.
    if (band.laneMode != mode && band.laneMode != -1)
        clearLaneState(band);

    band.laneMode = mode;
}

//==============================================================================
void EqEngine::process(float* const* main, int numChannels, const float* const* sidechain, int numSidechain,
                       int numSamples, bool apply) noexcept
{
    if (numSamples < 1)
        return;

    // At most two channels are touched; a null main means no audio, but ramps and detectors still
    // run.
    const int channels = main != nullptr ? std::min(numChannels, 2) : 0;
    const bool stereo = channels >= 2;
    const bool filterAudio = apply && channels >= 1;
    const int sidechainChannels = sidechain != nullptr ? std::min(numSidechain, 2) : 0;

    // laneModeFor depends on stereoLanes, so switching between mono and stereo reloads every
    // designed band's lanes.
    if (stereo != stereoLanes)
    {
        stereoLanes = stereo;
        for (auto& band : bands)
            if (band.designValid)
                loadLanes(band);
        layoutDirty = true;
    }

    // Kept for the sub-block helpers, which read and write these channels directly.
    mainChannels = main;

    bool anyActive = false;
    for (const auto& band : bands)
        anyActive |= band.active;
    // With no active band the audio is left untouched.
    if (! anyActive)
        return;

    // The modulation amounts only change between calls.
    std::uint32_t modulatedMask = 0;
    if (modAmounts != nullptr)
    {
        const float* amounts = modAmounts->data();
        for (int b = 0; b < numBands; ++b)
        {
            const bool moved = amounts[ModTargetNo::bandFreq(b)] != 0.0f
                               || amounts[ModTargetNo::bandGain(b)] != 0.0f
                               || amounts[ModTargetNo::bandQ(b)] != 0.0f;
            // Bit b is set when any of band b's three amounts is non-zero; processSubBlock and
            // anyBandMoving read the same bit.
            modulatedMask |= (std::uint32_t) moved << b;
        }
    }

    int offset = 0;
    while (offset < numSamples)
    {
        // Checked at the start of each sub-block; once ramps finish, a 512-sample remainder is
        // filtered as four 128-sample chunks.
        if (! anyBandMoving(modulatedMask))
        {
            // Every coefficient stays as it is for the rest of this call, so
            // the remaining engine sub-blocks can be filtered in one run.
            if (filterAudio)
                for (; offset < numSamples; offset += maxSteadyRun)
                    filterSteady(offset, std::min(maxSteadyRun, numSamples - offset));
            return;
        }

        // The last sub-block may be shorter than maxSubBlock.
        const int m = std::min(maxSubBlock, numSamples - offset);
        processSubBlock(offset, m, channels, sidechain, sidechainChannels, modulatedMask, filterAudio);
        offset += m;
    }
}

bool EqEngine::anyBandMoving(std::uint32_t modulatedMask) const noexcept
{
    bool moving = false;
    for (int b = 0; b < numBands; ++b)
    {
        const Band& band = bands[(std::size_t) b];
        moving |= band.active
                  && (band.dynamic || band.wasModulated || ((modulatedMask >> b) & 1u) != 0 || isSmoothing(band));
    }
    return moving;
}

void EqEngine::processSubBlock(int offset, int m, int channels, const float* const* sidechain, int sidechainChannels,
                               std::uint32_t modulatedMask, bool filterAudio) noexcept
{
    // Each sub-block starts with the channels unloaded, the work buffer in left/right, and an
    // empty queue.
    workLoaded = false;
    workMidSide = false;
    numPending = 0;

    for (std::size_t b = 0; b < bands.size(); ++b)
    {
        Band& band = bands[b];
        if (! band.active)
            continue;

        bool changed = false;
        if (isSmoothing(band))
        {
            // The ramps advance over the whole sub-block, so the design uses the values reached at
            // its end.
            band.frequency.skip(m);
            band.gain.skip(m);
            band.q.skip(m);
            changed = true;
        }

        if (band.dynamic && bandParams != nullptr)
        {
            if (sidechainChannels > 0 && band.sidechain)
            {
                // A sidechain detector listens to the external signal, so the queued bands need
                // not be flushed first.
                runDetector(b, sidechain, sidechainChannels, offset, m);
            }
            else
            {
                // The detector hears the bands before it in this sub-block.
                if (filterAudio)
                    flushPending(offset, m);
                runDetector(b, mainChannels, channels, offset, m);
            }
            changed = true;
        }

        if (((modulatedMask >> b) & 1u) != 0)
        {
            band.wasModulated = true;
            redesign(b, false);
        }
        else if (band.wasModulated)
        {
            // One last design back to the plain values.
            band.wasModulated = false;
            redesign(b, false);
        }
        else if (changed)
        {
            redesign(b, false);
        }

        // Every active band with sections is queued each sub-block, redesigned or not; the queue
        // keeps band-index order.
        if (filterAudio && band.cascade.numSections > 0)
            pending[numPending++] = (int) b;
    }

    flushPending(offset, m);

    // If no band filtered, the channels are left as they were.
    if (workLoaded)
        storeWork(offset, m);
}

void EqEngine::runDetector(std::size_t b, const float* const* source, int numSourceChannels, int offset, int m) noexcept
{
    Band& band = bands[b];

    // The source as it stands now: the work buffer once bands have filtered
    // this sub-block, else the channels themselves.
    if (numSourceChannels <= 0)
    {
        // With no source the detector sees silence, and the envelope decays at the release rate.
        std::fill(detectorBuffer, detectorBuffer + m, 0.0f);
    }
    else
    {
        // The work buffer stands in for the main channels only after some band has filtered this
        // sub-block; it is brought back to left/right first.
        const bool fromWork = source == mainChannels && workLoaded;
        if (fromWork)
            setDomain(false, m);

        const float* x0 = source[0] + offset;
        const float* x1 = (numSourceChannels > 1 ? source[1] : source[0]) + offset;
        // Lane 1 of mono work is zero, so the left value is used for both sides.
        const bool monoWork = fromWork && ! stereoLanes;

        for (int n = 0; n < m; ++n)
        {
            const float l = fromWork ? (float) work[n][0] : x0[n];
            const float r = fromWork ? (monoWork ? l : (float) work[n][1]) : x1[n];
            float v;
            switch (static_cast<Placement>(band.place))
            {
                case Placement::left: v = l; break;
                case Placement::right: v = r; break;
                // Side is (l − r) / 2 and mid is (l + r) / 2; for mono input the side is always 0.
                case Placement::side: v = (l - r) * 0.5f; break;
                case Placement::stereo:
                case Placement::mid:
                default: v = (l + r) * 0.5f; break;
            }
            detectorBuffer[n] = v;
        }
    }

    // The same section arithmetic as the filters use (states as in the
    // textbook transposed form, y substituted into their update), so that the
    // feedback paths are short.
    const BiquadCoeffs c = band.detector;
    const double c1 = c.b1 - c.a1 * c.b0;
    const double c2 = c.b2 - c.a2 * c.b0;
    double z1 = band.detectorZ1;
    double z2 = band.detectorZ2;
    double env = band.envelope;

    // envelope := level + k (envelope - level), k the attack coefficient while
    // the level rises above the envelope and the release coefficient
    // otherwise. Both candidates are formed side by side and one is picked
    // with a mask: no branch for noise to make unpredictable, and the
    // comparison stays off the envelope's feedback path.
    typedef long long Mask __attribute__((vector_size(16)));
    const Lanes coefficients { band.attackCoeff, band.releaseCoeff };

    for (int n = 0; n < m; ++n)
    {
        const double x = detectorBuffer[n];
        const double y = c.b0 * x + z1;
        const double next = (c1 * x + z2) - c.a1 * z1;
        z2 = c2 * x - c.a2 * z1;
        z1 = next;

        const double level = std::abs(y);
        const double d = env - level;
        // Lane 0 holds the attack candidate, level + attack·d; lane 1 holds the release candidate,
        // level + release·d.
        const Lanes candidates = Lanes { level, level } + coefficients * Lanes { d, d };
        // Rising, meaning the level is above the envelope, gives all-ones mask lanes; env 0.5,
        // level 0.8 and attack 0.9 give 0.8 − 0.27 = 0.53.
        const Mask rising = Lanes { d, d } < Lanes { 0.0, 0.0 };
        const Mask picked = ((Mask) candidates & rising) | ((Mask) Lanes { candidates[1], candidates[1] } & ~rising);
        // Lane 0 of picked is the attack candidate when rising, and the release candidate
        // otherwise.
        env = ((Lanes) picked)[0];
    }

    // The negated test also clears the state when any of these values is NaN.
    if (! (z1 * z1 + z2 * z2 + env * env < stateLimitSquared))
        z1 = z2 = env = 0.0;

    band.detectorZ1 = z1;
    band.detectorZ2 = z2;
    band.envelope = env;

    const auto& row = (*bandParams)[b];
    const double thresh = valueOf(row[BandCol::thresh]);
    const double ratio = valueOf(row[BandCol::ratio]);
    const double range = valueOf(row[BandCol::range]);

    // The envelope is floored at 1e-6, so the level never reads below −120 dB.
    const double levelDb = 20.0 * std::log10(std::max(env, 1.0e-6));
    const double over = levelDb - thresh;

    // A NaN overshoot also lands here and gives no dynamic gain.
    if (! (over > 0.0))
    {
        band.dynamicGainDb = 0.0;
    }
    else
    {
        // Ratios below 1 act as 1, which gives no gain change. With a threshold of −20 dB, a level
        // of −8 dB and a ratio of 4, the amount is 9 dB; a range of +6 limits the boost to 6, and
        // a range of −6 gives a cut of −6.
        const double amount = over * (1.0 - 1.0 / std::max(ratio, 1.0));
        band.dynamicGainDb = range >= 0.0 ? std::min(amount, range) : std::max(-amount, range);
    }
}

void EqEngine::loadWork(int offset, int m) noexcept
{
    const float* l = mainChannels[0] + offset;
    // In mono, lane 1 stays zero and is never written back.
    if (stereoLanes)
    {
        const float* r = mainChannels[1] + offset;
        for (int n = 0; n < m; ++n)
            work[n] = Lanes { (double) l[n], (double) r[n] };
    }
    else
    {
        for (int n = 0; n < m; ++n)
            work[n] = Lanes { (double) l[n], 0.0 };
    }
    workLoaded = true;
    workMidSide = false;
}

void EqEngine::storeWork(int offset, int m) noexcept
{
    // Channels are always written back in left/right.
    setDomain(false, m);
    float* l = mainChannels[0] + offset;
    if (stereoLanes)
    {
        float* r = mainChannels[1] + offset;
        for (int n = 0; n < m; ++n)
        {
            l[n] = (float) work[n][0];
            r[n] = (float) work[n][1];
        }
    }
    else
    {
        for (int n = 0; n < m; ++n)
            l[n] = (float) work[n][0];
    }
}

void EqEngine::setDomain(bool midSide, int m) noexcept
{
    if (midSide == workMidSide)
        return;

    if (midSide)
    {
        for (int n = 0; n < m; ++n)
        {
            const double l = work[n][0], r = work[n][1];
            // mid = (l + r) / 2 and side = (l − r) / 2, which inverts exactly below: l = 1, r =
            // 0.5 gives 0.75 and 0.25, then back to 1 and 0.5.
            work[n] = Lanes { (l + r) * 0.5, (l - r) * 0.5 };
        }
    }
    else
    {
        for (int n = 0; n < m; ++n)
        {
            const double mid = work[n][0], side = work[n][1];
            work[n] = Lanes { mid + side, mid - side };
        }
    }
    workMidSide = midSide;
}

void EqEngine::flushPending(int offset, int m) noexcept
{
    if (numPending == 0)
        return;

    // Loaded only once per sub-block; after an earlier flush the buffer already holds the filtered
    // audio.
    if (! workLoaded)
        loadWork(offset, m);

    // Consecutive bands that want the same domain run as one cascade.
    int i = 0;
    // Queue order is kept, so the bands still apply in index order; a queue of L, M, S, R runs as
    // [L], [M, S], [R], with two domain switches.
    while (i < numPending)
    {
        const bool midSide = isMidSide(bands[(std::size_t) pending[i]].laneMode);
        int count = 0;
        int j = i;
        for (; j < numPending; ++j)
        {
            Band& band = bands[(std::size_t) pending[j]];
            if (isMidSide(band.laneMode) != midSide)
                break;
            for (int s = 0; s < band.cascade.numSections; ++s)
                sectionList[count++] = &band.lanes[s];
        }

        setDomain(midSide, m);
        // run returns the summed squared state of the group; if the sum is too large or NaN, each
        // band in the group is checked on its own.
        if (! (eqkernel::run(sectionList, count, work, m) < stateLimitSquared))
            clearRunawayBands(pending + i, j - i);

        i = j;
    }

    numPending = 0;
}

void EqEngine::filterSteady(int offset, int m) noexcept
{
    if (layoutDirty)
        buildSteadyRuns();

    // Without sections, the channels are not even loaded.
    if (numSteadyRuns == 0)
        return;

    loadWork(offset, m);
    for (int r = 0; r < numSteadyRuns; ++r)
    {
        const auto& run = steadyRuns[r];
        setDomain(run.midSide, m);
        if (! (eqkernel::run(steadySections + run.firstSection, run.numSections, work, m) < stateLimitSquared))
            clearRunawayBands(steadyBands + run.firstBand, run.numBands);
    }
    storeWork(offset, m);
}

void EqEngine::buildSteadyRuns() noexcept
{
    numSteadyRuns = 0;
    int numSections = 0;
    int numListed = 0;

    for (std::size_t b = 0; b < bands.size(); ++b)
    {
        Band& band = bands[b];
        if (! band.active || band.cascade.numSections == 0)
            continue;

        const bool midSide = isMidSide(band.laneMode);
        // A new run starts whenever the required domain changes, mirroring the grouping in
        // flushPending.
        if (numSteadyRuns == 0 || steadyRuns[numSteadyRuns - 1].midSide != midSide)
            steadyRuns[numSteadyRuns++] = { numSections, 0, numListed, 0, midSide };

        auto& run = steadyRuns[numSteadyRuns - 1];
        for (int s = 0; s < band.cascade.numSections; ++s)
            steadySections[numSections++] = &band.lanes[s];
        run.numSections += band.cascade.numSections;
        steadyBands[numListed++] = (int) b;
        ++run.numBands;
    }

    layoutDirty = false;
}

void EqEngine::clearRunawayBands(const int* bandIndices, int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        Band& band = bands[(std::size_t) bandIndices[k]];
        Lanes energy { 0.0, 0.0 };
        for (int s = 0; s < band.cascade.numSections; ++s)
            energy += band.lanes[s].z1 * band.lanes[s].z1 + band.lanes[s].z2 * band.lanes[s].z2;
        // Only a band whose own state has run away is cleared; its neighbours in the group keep
        // their history.
        if (! (energy[0] + energy[1] < stateLimitSquared))
            clearLaneState(band);
    }
}

void EqEngine::publishDynamicGains(std::array<std::atomic<float>, numBands>& out) const noexcept
{
    for (std::size_t b = 0; b < bands.size(); ++b)
    {
        const auto& band = bands[b];
        // Each value is stored on its own with relaxed ordering, so a reader may see bands from
        // different calls.
        out[b].store(band.active && band.dynamic ? (float) band.dynamicGainDb : 0.0f, std::memory_order_relaxed);
    }
}
} // namespace rd
