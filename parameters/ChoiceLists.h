#pragma once

#include <juce_core/juce_core.h>

// Item lists shared by the choice parameters and the editor's menus. A list's
// item index is the value its choice parameter stores; the texts are shown
// verbatim. Built once when the plug-in loads and never changed afterwards, so
// any thread may read them.
namespace rd
{
inline const juce::StringArray shapeNames { "Bell", "Low Shelf", "Low Cut", "High Shelf",
                                            "High Cut", "Notch", "Band Pass", "Tilt Shelf" };

inline const juce::StringArray slopeNames { "6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct",
                                            "36 dB/oct", "48 dB/oct", "72 dB/oct", "96 dB/oct" };

inline const juce::StringArray placementNames { "Stereo", "Left", "Right", "Mid", "Side" };

inline const juce::StringArray saturationStyles { "Warm Tube", "Clean Tube", "Tape", "Transformer", "Soft Clip",
                                                  "Hard Clip", "Diode", "Fuzz", "Overdrive", "Half Rectify",
                                                  "Full Rectify", "Foldback", "Sine Fold", "Bit Crush",
                                                  "Brit Console", "US Punch", "Brit Desk 70s" };

inline const juce::StringArray oversamplingNames { "Off", "2x", "4x", "8x" };

inline const juce::StringArray delaySyncNames { "Free (ms)", "1/32", "1/16 T", "1/16", "1/16 D", "1/8 T", "1/8",
                                                "1/8 D", "1/4 T", "1/4", "1/4 D", "1/2", "1/2 D", "1 Bar" };

inline const juce::StringArray tapeSpeedNames { "7.5 ips", "15 ips", "30 ips" };

inline const juce::StringArray compShapeNames { "Smooth", "Linear", "Punchy", "S-Curve" };

inline const juce::StringArray compDetectorNames { "Feed-Forward", "Feedback" };

inline const juce::StringArray modTypeNames { "LFO", "Envelope Follower", "Random" };

inline const juce::StringArray lfoShapeNames { "Sine", "Triangle", "Saw Up", "Saw Down", "Square" };

inline const juce::StringArray syncNames { "Free (Hz)", "4 Bars", "2 Bars", "1 Bar", "1/2",
                                           "1/4", "1/8", "1/16", "1/32", "1/4 Triplet",
                                           "1/8 Triplet", "1/16 Triplet", "1/4 Dotted", "1/8 Dotted" };

inline const juce::StringArray followerInputNames { "Input", "Sidechain" };

inline const juce::StringArray eqModeNames { "Zero Latency", "Natural Phase", "Linear Phase" };

inline const juce::StringArray linearPhaseResolutionNames { "Low", "Medium", "High", "Very High" };

// Values are indices into shapeNames.
enum class Shape : int
{
    bell = 0,
    lowShelf,
    lowCut,
    highShelf,
    highCut,
    notch,
    bandPass,
    tiltShelf
};

// Values are indices into placementNames.
enum class Placement : int
{
    stereo = 0,
    left,
    right,
    mid,
    side
};

// Only these shapes use the band's gain and can act as dynamic or spectral bands.
constexpr unsigned gainCarryingShapeMask = 0x8Bu;

constexpr bool isGainCarrying(int shapeIndex) noexcept
{
    return shapeIndex >= 0 && shapeIndex < 8 && ((gainCarryingShapeMask >> shapeIndex) & 1u) != 0;
}

constexpr bool isGainCarrying(Shape shape) noexcept
{
    return isGainCarrying(static_cast<int>(shape));
}
} // namespace rd
