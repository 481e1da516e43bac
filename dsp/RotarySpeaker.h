#pragma once

#include <vector>

namespace rd
{
// Settings of the rotary cabinet; every fraction is the parameter / 100.
struct RotarySettings
{
    bool fast = false;      // fast rotor speed instead of slow
    bool brake = false;     // stop both rotors; wins over fast
    float depth = 0.7f;     // Doppler and rotation amplitude modulation, 0..1
    float speed = 1.0f;     // rotor speed multiplier, 0.25..4
    float wobble = 0.25f;   // Doppler excursion scale, 0..1
    float drive = 0.0f;     // overdrive before the split, 0..1
    float hornPeak = 0.4f;  // horn resonance, 0..1
    float distance = 0.35f; // microphone distance: more room, less rotation, 0..1
    float balance = 0.0f;   // -1 drum only .. +1 horn only
    float spread = 1.0f;    // microphone angle apart, 0..1
};

// Two-rotor cabinet (horn above 800 Hz, drum below) heard by two microphones.
// Mono in, stereo out, one sample at a time or a run of samples.
class RotarySpeaker
{
public:
    struct Output
    {
        float left;
        float right;
    };

    void prepare(double newSampleRate);

    // Empties the lines and filters; rotor angles, speeds and smoothed settings
    // carry on, so a cabinet switched off and on continues where it stopped.
    void clear() noexcept;

    Output process(float input, const RotarySettings& settings) noexcept;

    // Same as calling process() for each sample; left and right may not alias input.
    void process(const float* input, float* left, float* right, int numSamples,
                 const RotarySettings& settings) noexcept;

    double sampleRate = 44100.0;
    int lineLength = 0;                   // 30 ms and 8 samples
    std::vector<float> hornLine, drumLine; // each sample stored twice, lineLength apart
    int writePos = 0;
    double hornPhase = 0.0, drumPhase = 0.0;
    float hornHz = 0.85f, drumHz = 0.7f;
    float hornRampCoeff = 0.0f, drumRampCoeff = 0.0f;
    float crossoverCoeff = 0.0f;
    float crossoverState[4] {};
    float wobbleAmount = 1.0f;
    float smoothCoeff = 0.0f;
    float distance = 0.35f, spread = 1.0f, drive = 0.0f;
    float dcIn = 0.0f, dcOut = 0.0f;
    float dcCoeff = 0.0f;
    float lastHornPeak = -1.0f;
    float peakCoeffs[5] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float peakZ1 = 0.0f, peakZ2 = 0.0f;
    float hornLpCoeff = 0.0f;
    float hornLp = 0.0f;
    float drumLpCoeff = 0.0f;
    float drumLp = 0.0f;
    float micLpCoeffFar = 0.0f, micLpCoeffNear = 0.0f;
    float micLp[2] {};

private:
    float lastSpread = -1.0f;
    float sinM = 0.0f, cosM = 1.0f;

    // The drive curve's constants, worked out again only when the smoothed
    // drive moves: once it settles, no exponential or extra tanh per sample.
    float shapedDrive = -1.0f;
    float shapeK = 1.0f, shapeB = 0.0f, shapeTb = 0.0f, shapeDen = 1.0f;

    void designHornPeak(float amount) noexcept;
    Output tick(float x, const RotarySettings& settings) noexcept;
};
} // namespace rd
