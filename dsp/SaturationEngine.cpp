// The saturation engine's audio path. It runs in chunks of up to 64 samples,
// one processing step at a time over the whole chunk, both channels side by
// side in vector lanes: every filter then loops with its state in registers
// and the shaper runs without a per-sample dispatch. Each value is computed
// with the same operations in the same order as a plain sample-by-sample
// loop would; only the order in which independent filters and bands take
// their turns differs.
#include "dsp/SaturationProcessor.h"

#include "dsp/FloatPair.h"
#include "dsp/SaturateBlock.h"

#include <cmath>

namespace rd
{
namespace
{
    using Engine = SaturationProcessor::Engine;
    using BandState = SaturationProcessor::BandState;

    constexpr int chunkSize = 64;

    // How a band takes part in the sum for the current block.
    enum class BandRole
    {
        silent,  // another band is soloed: contributes nothing, state stands still
        through, // switched off: contributes its split signal unchanged
        shaped
    };

    // Per-chunk values: the smoothers' steps and the band signals, each band
    // as interleaved channel pairs.
    struct Chunk
    {
        int numSamples = 0;
        float mix[chunkSize];
        float drive[numSatBands][chunkSize];
        float bandMix[numSatBands][chunkSize];
        float level[numSatBands][chunkSize];
        float comp[numSatBands][chunkSize];
        alignas(16) float band[numSatBands][2 * chunkSize];
        alignas(16) float sum[2 * chunkSize];
    };

    // The smoother's sequence of next values; a settled smoother repeats its
    // target. Returns whether the values are all the same.
    bool fillTrack(juce::SmoothedValue<float>& smoother, float* out, int n) noexcept
    {
        if (! smoother.isSmoothing())
        {
            std::fill(out, out + n, smoother.getTargetValue());
            return true;
        }
        for (int i = 0; i < n; ++i)
            out[i] = smoother.getNextValue();
        return false;
    }

    //==============================================================================
    // One Linkwitz-Riley filter's coefficients and per-channel state, as lanes.
    struct FilterLanes
    {
        FloatPair g, r2, r2g, h;
        FloatPair s1, s2, s3, s4;

        void load(const LinkwitzRiley& f, int numChannels) noexcept
        {
            const auto c = f.getCoefficients();
            g = splat(c.g);
            r2 = splat(c.r2);
            r2g = splat(c.r2 + c.g);
            h = splat(c.h);
            const auto& st = f.state;
            s1 = gatherPair(numChannels, [&](int ch) { return st.s1[(size_t) ch]; });
            s2 = gatherPair(numChannels, [&](int ch) { return st.s2[(size_t) ch]; });
            s3 = gatherPair(numChannels, [&](int ch) { return st.s3[(size_t) ch]; });
            s4 = gatherPair(numChannels, [&](int ch) { return st.s4[(size_t) ch]; });
        }

        void storeTo(LinkwitzRiley& f, int numChannels) const noexcept
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto c = (size_t) ch;
                f.state.s1[c] = s1[ch];
                f.state.s2[c] = s2[ch];
                f.state.s3[c] = s3[ch];
                f.state.s4[c] = s4[ch];
            }
        }

        void split(FloatPair x, FloatPair& low, FloatPair& high) noexcept
        {
            linkwitzRiley::split(x, g, r2, r2g, h, s1, s2, s3, s4, low, high);
        }

        FloatPair allpass(FloatPair x) noexcept { return linkwitzRiley::allpass(x, g, r2, r2g, h, s1, s2); }
    };

    // Level m of the tree: crossover m splits the remainder (kept in the top
    // band's buffer) into band m and a new remainder, and every band below m
    // passes the all-pass of crossover m. Each band so meets its all-passes in
    // rising order, as in the sample-by-sample tree; the filters of one level
    // are independent, so their recursions overlap.
    template <int numAllpasses>
    void runTreeLevel(Engine& e, Chunk& c, int m, int top, int numChannels) noexcept
    {
        auto& crossover = e.crossovers[(size_t) m];
        FilterLanes split;
        split.load(crossover, numChannels);
        std::array<FilterLanes, (size_t) numAllpasses> allpasses;
        for (int j = 0; j < numAllpasses; ++j)
            allpasses[(size_t) j].load(e.allpasses[(size_t) j][(size_t) m], numChannels);

        float* rest = c.band[top];
        float* low = c.band[m];
        for (int i = 0; i < 2 * c.numSamples; i += 2)
        {
            FloatPair l, h;
            split.split(loadPair(rest + i), l, h);
            storePair(low + i, l);
            storePair(rest + i, h);
            for (int j = 0; j < numAllpasses; ++j)
                storePair(c.band[j] + i, allpasses[(size_t) j].allpass(loadPair(c.band[j] + i)));
        }

        split.storeTo(crossover, numChannels);
        for (int j = 0; j < numAllpasses; ++j)
            allpasses[(size_t) j].storeTo(e.allpasses[(size_t) j][(size_t) m], numChannels);
    }

    void runTree(Engine& e, Chunk& c, int numBands, int numChannels) noexcept
    {
        const int top = numBands - 1;
        for (int m = 0; m < top; ++m)
        {
            switch (m)
            {
                case 0: runTreeLevel<0>(e, c, m, top, numChannels); break;
                case 1: runTreeLevel<1>(e, c, m, top, numChannels); break;
                case 2: runTreeLevel<2>(e, c, m, top, numChannels); break;
                case 3: runTreeLevel<3>(e, c, m, top, numChannels); break;
                default: runTreeLevel<4>(e, c, m, top, numChannels); break;
            }
        }
    }

    //==============================================================================
    // A band chain's per-channel state, as lanes.
    struct ChainLanes
    {
        FloatPair envelope, feedback, toneLp, dcIn, dcOut, colourLowLp, colourHighLp;

        void load(const BandState& bs, int numChannels) noexcept
        {
            const auto& st = bs.channels;
            envelope = gatherPair(numChannels, [&](int ch) { return st[(size_t) ch].envelope; });
            feedback = gatherPair(numChannels, [&](int ch) { return st[(size_t) ch].feedback; });
            toneLp = gatherPair(numChannels, [&](int ch) { return st[(size_t) ch].toneLp; });
            dcIn = gatherPair(numChannels, [&](int ch) { return st[(size_t) ch].dcIn; });
            dcOut = gatherPair(numChannels, [&](int ch) { return st[(size_t) ch].dcOut; });
            colourLowLp = gatherPair(numChannels, [&](int ch) { return st[(size_t) ch].colourLowLp; });
            colourHighLp = gatherPair(numChannels, [&](int ch) { return st[(size_t) ch].colourHighLp; });
        }

        void storeTo(BandState& bs, int numChannels) const noexcept
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto& st = bs.channels[(size_t) ch];
                st.envelope = envelope[ch];
                st.feedback = feedback[ch];
                st.toneLp = toneLp[ch];
                st.dcIn = dcIn[ch];
                st.dcOut = dcOut[ch];
                st.colourLowLp = colourLowLp[ch];
                st.colourHighLp = colourHighLp[ch];
            }
        }
    };

    // The chain's fixed values for the chunk.
    struct ChainConstants
    {
        FloatPair attack, release, dcCoef, toneCoef, toneLow, toneHigh;
        FloatPair colourLowCoef, colourHighCoef, colourLowGain, colourHighGain;  // gains less one
        float dynamicsExponent;
        int numChannels;

        ChainConstants(const Engine& e, const BandState& bs, const SatSettings::Band& set, int channels) noexcept
            : attack(splat(e.attackCoef)), release(splat(e.releaseCoef)), dcCoef(splat(e.dcCoef)),
              toneCoef(splat(e.toneCoef)), toneLow(splat(bs.toneLowGain)), toneHigh(splat(bs.toneHighGain)),
              colourLowCoef(splat(bs.colourLowCoef)), colourHighCoef(splat(bs.colourHighCoef)),
              colourLowGain(splat(bs.colourLowGain - 1.0f)), colourHighGain(splat(bs.colourHighGain - 1.0f)),
              dynamicsExponent(-0.5f * set.dynamics), numChannels(channels)
        {
        }

        // Positive dynamics drive quiet passages harder (unity at -20 dBFS).
        FloatPair dynamicsGain(FloatPair envelope) const noexcept
        {
            const FloatPair base = (envelope + 0.00001f) / 0.1f;
            FloatPair dg = splat(1.0f);
            for (int ch = 0; ch < numChannels; ++ch)
                dg[ch] = juce::jlimit(0.1f, 10.0f, std::pow(base[ch], dynamicsExponent));
            return dg;
        }
    };

    inline void followEnvelope(const ChainConstants& k, ChainLanes& st, FloatPair b) noexcept
    {
        const FloatPair a = absPair(b);
        const FloatPair coef = a > st.envelope ? k.attack : k.release;
        st.envelope = a + (st.envelope - a) * coef;
    }

    // From the shaper output to the band's contribution: DC blocker (whose
    // output is the next feedback), drive compensation, tilt, console colour, mix.
    template <bool colour>
    inline FloatPair finishChain(const ChainConstants& k, ChainLanes& st, FloatPair b, FloatPair y, float comp,
                                 float level, float mix) noexcept
    {
        const FloatPair d = y - st.dcIn + k.dcCoef * st.dcOut;
        st.dcIn = y;
        st.dcOut = d;
        st.feedback = d;

        const FloatPair v = d / comp;
        st.toneLp += (v - st.toneLp) * k.toneCoef;
        FloatPair o = st.toneLp * k.toneLow + (v - st.toneLp) * k.toneHigh;

        if constexpr (colour)
        {
            st.colourLowLp += (o - st.colourLowLp) * k.colourLowCoef;
            st.colourHighLp += (o - st.colourHighLp) * k.colourHighCoef;
            o = o + k.colourLowGain * st.colourLowLp + k.colourHighGain * (o - st.colourHighLp);
        }
        return b + (o * level - b) * mix;
    }

    // Without feedback the shaper's input does not wait for its last output:
    // the inputs are formed first, the curve runs over the whole chunk, and the
    // recursive filters follow. (The feedback term, zero times the last output,
    // could only turn a -0 input into +0, which every curve maps to a zero.)
    template <bool colour>
    void runOpenChain(const ChainConstants& k, ChainLanes& st, const SatSettings::Band& set, const Chunk& c,
                      int band, float* contributions) noexcept
    {
        const float* b = c.band[band];
        const int numValues = 2 * c.numSamples;
        alignas(16) float shaped[2 * chunkSize];
        const bool dynamic = set.dynamics != 0.0f;

        for (int i = 0, n = 0; i < numValues; i += 2, ++n)
        {
            const FloatPair bp = loadPair(b + i);
            FloatPair u = bp * c.drive[band][n];
            if (dynamic)
            {
                followEnvelope(k, st, bp);
                u = u * k.dynamicsGain(st.envelope);
            }
            storePair(shaped + i, u);
        }

        saturateBlock(set.style, shaped, shaped, numValues);

        for (int i = 0, n = 0; i < numValues; i += 2, ++n)
        {
            const FloatPair bp = loadPair(b + i);
            if (! dynamic)
                followEnvelope(k, st, bp);
            storePair(contributions + i, finishChain<colour>(k, st, bp, loadPair(shaped + i), c.comp[band][n],
                                                             c.level[band][n], c.bandMix[band][n]));
        }
    }

    // With feedback every shaper input needs the previous output.
    template <bool colour>
    void runFeedbackChain(const ChainConstants& k, ChainLanes& st, const SatSettings::Band& set, const Chunk& c,
                          int band, float* contributions) noexcept
    {
        const float* b = c.band[band];
        const bool dynamic = set.dynamics != 0.0f;
        const FloatPair feedback = splat(set.feedback);

        for (int i = 0, n = 0; i < 2 * c.numSamples; i += 2, ++n)
        {
            const FloatPair bp = loadPair(b + i);
            followEnvelope(k, st, bp);
            const FloatPair dg = dynamic ? k.dynamicsGain(st.envelope) : splat(1.0f);
            const FloatPair u = bp * c.drive[band][n] * dg + feedback * st.feedback;
            FloatPair y = u;
            for (int ch = 0; ch < k.numChannels; ++ch)
                y[ch] = saturate(set.style, u[ch]);
            storePair(contributions + i, finishChain<colour>(k, st, bp, y, c.comp[band][n], c.level[band][n],
                                                             c.bandMix[band][n]));
        }
    }

    void runBand(Engine& e, const SatSettings::Band& set, Chunk& c, int band, int numChannels,
                 float* contributions) noexcept
    {
        auto& bs = e.bands[(size_t) band];
        const ChainConstants k(e, bs, set, numChannels);
        ChainLanes st;
        st.load(bs, numChannels);

        if (set.feedback != 0.0f)
        {
            if (bs.colourOn)
                runFeedbackChain<true>(k, st, set, c, band, contributions);
            else
                runFeedbackChain<false>(k, st, set, c, band, contributions);
        }
        else if (bs.colourOn)
            runOpenChain<true>(k, st, set, c, band, contributions);
        else
            runOpenChain<false>(k, st, set, c, band, contributions);

        st.storeTo(bs, numChannels);
    }

    //==============================================================================
    void runChunk(Engine& e, float* const* data, int numChannels, int numSamples, const SatSettings& s,
                  int numBands, const std::array<BandRole, numSatBands>& roles, Chunk& c) noexcept
    {
        c.numSamples = numSamples;

        // The smoothers step once per sample, shared by the channels.
        fillTrack(e.mix, c.mix, numSamples);
        for (int k = 0; k < numBands; ++k)
        {
            auto& bs = e.bands[(size_t) k];
            const bool steadyDrive = fillTrack(bs.drive, c.drive[k], numSamples);
            fillTrack(bs.mix, c.bandMix[k], numSamples);
            fillTrack(bs.level, c.level[k], numSamples);
            if (steadyDrive)
                std::fill(c.comp[k], c.comp[k] + numSamples, std::sqrt(std::max(c.drive[k][0], 1.0f)));
            else
                for (int i = 0; i < numSamples; ++i)
                    c.comp[k][i] = std::sqrt(std::max(c.drive[k][i], 1.0f));
        }

        float* top = c.band[numBands - 1];
        for (int i = 0; i < numSamples; ++i)
        {
            top[2 * i] = data[0][i];
            top[2 * i + 1] = numChannels > 1 ? data[1][i] : 0.0f;
        }
        runTree(e, c, numBands, numChannels);

        std::fill(c.sum, c.sum + 2 * numSamples, 0.0f);
        alignas(16) float contributions[2 * chunkSize];
        for (int k = 0; k < numBands; ++k)
        {
            const auto role = roles[(size_t) k];
            if (role == BandRole::silent)
                continue;
            const float* add = c.band[k];
            if (role == BandRole::shaped)
            {
                runBand(e, s.band[(size_t) k], c, k, numChannels, contributions);
                add = contributions;
            }
            for (int i = 0; i < 2 * numSamples; ++i)
                c.sum[i] += add[i];
        }

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                const float x = data[ch][i];
                data[ch][i] = x + (c.sum[2 * i + ch] - x) * c.mix[i];
            }
    }
} // namespace

void SaturationProcessor::runEngine(Engine& engine, juce::dsp::AudioBlock<float>& block,
                                    const SatSettings& settings) noexcept
{
    const int numChannels = (int) std::min<size_t>(block.getNumChannels(), (size_t) maxChannels);
    const auto numSamples = (int) block.getNumSamples();
    if (numChannels == 0)
        return;

    const int numBands = juce::jlimit(1, numSatBands, settings.bands);
    bool anySolo = false;
    for (int k = 0; k < numBands; ++k)
        anySolo = anySolo || settings.band[(size_t) k].solo;

    std::array<BandRole, numSatBands> roles {};
    for (int k = 0; k < numBands; ++k)
    {
        const auto& b = settings.band[(size_t) k];
        roles[(size_t) k] = (anySolo && ! b.solo) ? BandRole::silent : (b.on ? BandRole::shaped : BandRole::through);
    }

    float* data[maxChannels] = {};
    Chunk chunk;
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            data[ch] = block.getChannelPointer((size_t) ch) + start;
        runChunk(engine, data, numChannels, std::min(chunkSize, numSamples - start), settings, numBands, roles, chunk);
    }
}
} // namespace rd
