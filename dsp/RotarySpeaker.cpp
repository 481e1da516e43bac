/*
 * Turns a mono signal into stereo rotating-speaker sound, one sample per tick(). The signal is
 * optionally driven, DC-blocked and split near 800 Hz into a peaked, lowpassed horn band and a
 * lowpassed drum band, and each band goes into its own delay line. Two virtual microphones read
 * each line with delays and gains that follow the rotor angles, which gives Doppler and level
 * swing, plus reflections. Rotor speeds and several settings glide across calls. prepare() must
 * run first; until then both process() overloads copy the input to both outputs.
 */
#include "dsp/RotarySpeaker.h"

#include "dsp/SampleGuard.h"
#include "dsp/Tanh.h"

#include <algorithm>
#include <cmath>

namespace rd
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float twoPiF = 6.2831853f;
constexpr float halfPiF = 1.5707963f;

float onePoleCoeff(double hz, double sr)
{
    // One-pole lowpass coefficient with the cutoff capped at 0.45 x the sample rate; at 32 kHz, 18
    // kHz becomes 14.4 kHz.
    return (float) (1.0 - std::exp(-twoPi * std::min(0.45 * sr, hz) / sr));
}

// min(wanted, limit / hz), dividing only when the limit binds (rarely: only
// at high depth with a fast rotor).
inline float excursion(float wanted, float limit, float hz) noexcept
{
    return wanted * hz <= limit ? wanted : limit / hz;
}

// Linear interpolation `delay` samples behind the write index. Each line
// holds every sample twice, `length` apart, and `top` is the write index plus
// the length, so a read 1 to `length` samples back never wraps.
inline float readBehind(const float* line, float top, float delay) noexcept
{
    const float p = top - delay;
    const int i = (int) p;
    const float frac = p - (float) i;
    return line[i] + (line[i + 1] - line[i]) * frac;
}
} // namespace

void RotarySpeaker::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    // Room for 30 ms of delay plus 8 spare samples, which is 1448 at 48 kHz; each line stores two
    // copies for readBehind.
    lineLength = (int) std::ceil(0.03 * sampleRate) + 8;
    hornLine.assign((size_t) (2 * lineLength), 0.0f);
    drumLine.assign((size_t) (2 * lineLength), 0.0f);

    // Per-sample smoothing coefficients for time constants of 0.5 s (horn), 2.5 s (drum) and 50 ms
    // (settings).
    hornRampCoeff = (float) (1.0 - std::exp(-1.0 / (0.5 * sampleRate)));
    drumRampCoeff = (float) (1.0 - std::exp(-1.0 / (2.5 * sampleRate)));
    crossoverCoeff = onePoleCoeff(800.0, sampleRate);
    smoothCoeff = (float) (1.0 - std::exp(-1.0 / (0.05 * sampleRate)));
    dcCoeff = (float) std::exp(-twoPi * 10.0 / sampleRate);
    hornLpCoeff = onePoleCoeff(7000.0, sampleRate);
    drumLpCoeff = onePoleCoeff(1500.0, sampleRate);
    micLpCoeffFar = onePoleCoeff(2500.0, sampleRate);
    micLpCoeffNear = onePoleCoeff(18000.0, sampleRate);

    // Forces the first process() call to design the horn peak, unless hornPeak lies within 0.001
    // of -1.
    lastHornPeak = -1.0f;
    clear();
}

void RotarySpeaker::clear() noexcept
{
    // Only the delay lines and filter states are reset; rotor speeds and phases, the smoothed
    // settings and the peak coefficients carry on.
    std::fill(hornLine.begin(), hornLine.end(), 0.0f);
    std::fill(drumLine.begin(), drumLine.end(), 0.0f);
    writePos = 0;
    dcIn = dcOut = 0.0f;
    std::fill(std::begin(crossoverState), std::end(crossoverState), 0.0f);
    peakZ1 = peakZ2 = 0.0f;
    hornLp = drumLp = 0.0f;
    micLp[0] = micLp[1] = 0.0f;
}

void RotarySpeaker::designHornPeak(float amount) noexcept
{
    // Peaking biquad at 1400 Hz with Q 1.4 and 12 x amount dB of gain (amount 0 is flat, 1 is +12
    // dB), stored as b0, b1, b2, a1, a2 divided by a0.
    const double a = std::pow(10.0, 12.0 * amount / 40.0);
    const double w = twoPi * 1400.0 / sampleRate;
    const double alpha = std::sin(w) / 2.8;
    const double cw = std::cos(w);
    const double a0 = 1.0 + alpha / a;
    peakCoeffs[0] = (float) ((1.0 + alpha * a) / a0);
    peakCoeffs[1] = (float) (-2.0 * cw / a0);
    peakCoeffs[2] = (float) ((1.0 - alpha * a) / a0);
    peakCoeffs[3] = (float) (-2.0 * cw / a0);
    peakCoeffs[4] = (float) ((1.0 - alpha / a) / a0);
    lastHornPeak = amount;
}

RotarySpeaker::Output RotarySpeaker::process(float input, const RotarySettings& settings) noexcept
{
    if (hornLine.empty())
        return { input, input };
    if (std::abs(settings.hornPeak - lastHornPeak) > 0.001f)
        designHornPeak(settings.hornPeak);
    return tick(guardSample(input), settings);
}

void RotarySpeaker::process(const float* input, float* left, float* right, int numSamples,
                            const RotarySettings& settings) noexcept
{
    if (hornLine.empty())
    {
        std::copy(input, input + numSamples, left);
        std::copy(input, input + numSamples, right);
        return;
    }
    // The horn filter depends only on the settings, which hold for the whole run.
    if (std::abs(settings.hornPeak - lastHornPeak) > 0.001f)
        designHornPeak(settings.hornPeak);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto out = tick(guardSample(input[i]), settings);
        left[i] = out.left;
        right[i] = out.right;
    }
}

RotarySpeaker::Output RotarySpeaker::tick(float x, const RotarySettings& s) noexcept
{
    const float sr = (float) sampleRate;

    // Rotor inertia: the horn follows in 0.5 s, the heavier drum in 2.5 s.
    float targetHorn = 0.0f, targetDrum = 0.0f;
    // With the brake on, both targets are 0, so the rotors coast down at their own inertia.
    if (! s.brake)
    {
        targetHorn = s.speed * (s.fast ? 6.8f : 0.85f);
        targetDrum = s.speed * (s.fast ? 5.9f : 0.7f);
    }
    hornHz += (targetHorn - hornHz) * hornRampCoeff;
    drumHz += (targetDrum - drumHz) * drumRampCoeff;

    hornPhase += hornHz / sampleRate;
    hornPhase += hornPhase >= 1.0 ? -1.0 : (hornPhase < 0.0 ? 1.0 : 0.0);
    // The drum's phase runs backwards, so the two rotors turn in opposite directions; each wrap
    // corrects by at most one cycle per sample.
    drumPhase -= drumHz / sampleRate;
    drumPhase += drumPhase < 0.0 ? 1.0 : (drumPhase >= 1.0 ? -1.0 : 0.0);

    // Wobble is squared and scaled before smoothing, so a setting of 0.5 becomes 4.
    wobbleAmount += (16.0f * s.wobble * s.wobble - wobbleAmount) * smoothCoeff;
    distance += (s.distance - distance) * smoothCoeff;
    spread += (s.spread - spread) * smoothCoeff;
    drive += (s.drive - drive) * smoothCoeff;

    if (drive > 0.001f)
    {
        // Asymmetric through the offset b, scaled so that 0.25 stays 0.25, and
        // faded in over the first quarter of the drive range.
        if (drive != shapedDrive)
        {
            shapedDrive = drive;
            shapeK = std::exp(2.76f * drive);
            shapeB = 0.3f * drive;
            shapeTb = tanhFast(shapeB);
            shapeDen = tanhFast(0.25f * shapeK + shapeB) - shapeTb;
        }
        const float shaped = (tanhFast(shapeK * x + shapeB) - shapeTb) * 0.25f / shapeDen;
        // Dry/wet blend: a drive of 0.1 mixes in 40 % of the shaped signal, and 0.25 or more mixes
        // in all of it.
        x += std::min(4.0f * drive, 1.0f) * (shaped - x);
    }

    const float v = x - dcIn + dcCoeff * dcOut;
    dcIn = x;
    dcOut = v;

    const float c = crossoverCoeff;
    // Drum band: two cascaded one-pole lowpasses of the DC-blocked signal. Horn band: the signal
    // minus its lowpass, twice over, which makes two cascaded highpasses at the same 800 Hz
    // coefficient.
    crossoverState[0] += (v - crossoverState[0]) * c;
    crossoverState[1] += (crossoverState[0] - crossoverState[1]) * c;
    crossoverState[2] += (v - crossoverState[2]) * c;
    const float u = v - crossoverState[2];
    crossoverState[3] += (u - crossoverState[3]) * c;
    float horn = u - crossoverState[3];
    const float drum = crossoverState[1];

    const float peaked = peakCoeffs[0] * horn + peakZ1;
    peakZ1 = peakCoeffs[1] * horn - peakCoeffs[3] * peaked + peakZ2;
    peakZ2 = peakCoeffs[2] * horn - peakCoeffs[4] * peaked;
    hornLp += (peaked - hornLp) * hornLpCoeff;
    drumLp += (drum - drumLp) * drumLpCoeff;

    // Balance below 0 turns the horn down and above 0 turns the drum down; -0.5 halves the horn
    // and leaves the drum as it is.
    const float hornGain = s.balance < 0.0f ? 1.0f + s.balance : 1.0f;
    const float drumGain = s.balance > 0.0f ? 1.0f - s.balance : 1.0f;
    const float hornIn = hornGain * hornLp;
    const float drumIn = drumGain * drumLp;
    hornLine[(size_t) writePos] = hornLine[(size_t) (writePos + lineLength)] = hornIn;
    drumLine[(size_t) writePos] = drumLine[(size_t) (writePos + lineLength)] = drumIn;

    const float w = wobbleAmount;
    const float dep = s.depth;
    const float dist = distance;
    // The second bound keeps the delay's rate of change, and so the Doppler
    // pitch shift, below 0.8.
    const float eh = excursion(w * dep * 0.0004f * sr, 0.8f * sr / twoPiF, std::max(0.1f, hornHz));
    const float ed = excursion(w * dep * 0.00015f * sr, 0.8f * sr / twoPiF, std::max(0.1f, drumHz));
    // The base delay of 1.5 ms grows with wobble; room gain rises from 0.25 to 0.7 with distance,
    // and norm scales the sum down as it grows.
    const float base = 0.0015f * sr + 0.0004f * sr * w;
    const float room = 0.25f + 0.45f * dist;
    const float norm = 1.0f / (1.0f + 0.6f * room);
    const float hornDepth = dep * (0.8f - 0.5f * dist);
    const float drumDepth = dep * (0.45f - 0.25f * dist);

    // The microphones sit at -m and +m; sin and cos of (rotor - microphone)
    // follow from the angle differences without further trigonometry.
    const float th = twoPiF * (float) hornPhase;
    const float td = twoPiF * (float) drumPhase;
    const float sinTh = std::sin(th), cosTh = std::cos(th);
    const float sinTd = std::sin(td), cosTd = std::cos(td);
    // The smoothed spread settles to a constant, so its angle is computed only when it moves.
    if (spread != lastSpread)
    {
        lastSpread = spread;
        const float m = spread * halfPiF;
        sinM = std::sin(m);
        cosM = std::cos(m);
    }

    const float hornReflect1 = base + 0.0011f * sr;
    const float hornReflect2 = base + 0.0023f * sr;
    const float drumReflect = base + 0.0016f * sr;
    const float top = (float) (writePos + lineLength);
    const float* hl = hornLine.data();
    const float* dl = drumLine.data();

    float out[2];
    for (int mic = 0; mic < 2; ++mic)
    {
        // Left microphone at angle -m, right at +m.
        const float sm = mic == 0 ? -sinM : sinM;
        // Sine and cosine of the horn angle minus the microphone angle, by the difference
        // formulas; the drum gets the same.
        const float sinR = sinTh * cosM - cosTh * sm;
        const float cosR = cosTh * cosM + sinTh * sm;
        const float sinQ = sinTd * cosM - cosTd * sm;
        const float cosQ = cosTd * cosM + sinTd * sm;
        // Facing factors: 1 when the rotor points at the microphone, 0 when it points away.
        const float f = 0.5f * (1.0f + cosR);
        const float g = 0.5f * (1.0f + cosQ);

        const float direct = readBehind(hl, top, base + eh * sinR);
        // The horn's direct sound brightens as it faces the microphone, as the coefficient moves
        // from the 2.5 kHz value to the 18 kHz value with f squared.
        const float micCoeff = micLpCoeffFar + (micLpCoeffNear - micLpCoeffFar) * f * f;
        micLp[mic] += (direct - micLp[mic]) * micCoeff;
        const float hd = micLp[mic];
        const float h1 = readBehind(hl, top, hornReflect1 - eh * sinR);
        const float h2 = readBehind(hl, top, hornReflect2 + eh * cosR);
        const float dd = readBehind(dl, top, base + ed * sinQ);
        const float d1 = readBehind(dl, top, drumReflect - ed * sinQ);

        // Direct sounds dip by their depth when the rotor faces away, while the reflections are
        // loudest then.
        out[mic] = norm * (hd * (1.0f - hornDepth * (1.0f - f))
                           + h1 * room * (0.3f + 0.7f * (1.0f - f))
                           + h2 * 0.7f * room * (0.3f + 0.35f * (1.0f + sinR))
                           + dd * (1.0f - drumDepth * (1.0f - g))
                           + d1 * 0.5f * room * (1.0f - g));
    }

    writePos = writePos + 1 < lineLength ? writePos + 1 : 0;
    return { out[0], out[1] };
}
} // namespace rd
