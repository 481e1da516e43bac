/*
 * Builds the ranges and the value-and-text attributes that the parameter layout gives its float
 * parameters. Each *Attributes function pairs a formatter from ParameterText with a parser and
 * wraps both function pointers in lambdas through textAttributes. Every type except frequency and
 * decibels reads typed text with parseLeadingNumber, so any unit typed after the number is
 * ignored.
 */
#include "parameters/ParameterAttributes.h"

#include <cmath>

#include "parameters/ParameterText.h"

namespace rd
{
namespace
{
using ToText = juce::String (*)(float);
using FromText = float (*)(const juce::String&);

// The framework's maximum text length is ignored: hosts truncate themselves.
juce::AudioParameterFloatAttributes textAttributes(ToText toText, FromText fromText)
{
    // Each lambda captures its function pointer by value, so the attributes hold no other state.
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction([toText](float value, int) { return toText(value); })
        .withValueFromStringFunction([fromText](const juce::String& text) { return fromText(text); });
}

// Widens the value to double, because formatFrequency takes a double while ToText passes a float.
juce::String frequencyText(float hz)
{
    return formatFrequency(static_cast<double>(hz));
}
} // namespace

// The three lambdas are, in order, the from-0-to-1, to-0-to-1 and snap functions. For example,
// logRange(20, 20000) at p = 0.5 gives 20 × 1000^0.5 ≈ 632 Hz, and snapping clamps any value into
// [minimum, maximum].
juce::NormalisableRange<float> logRange(float minimum, float maximum)
{
    // A logarithm of zero or a negative value (a typed "-5 Hz") would be NaN and
    // stick in the parameter; such values belong at the bottom of the travel.
    return { minimum,
             maximum,
             [](float start, float end, float proportion) { return start * std::pow(end / start, proportion); },
             [](float start, float end, float value)
             { return value > start ? std::log(value / start) / std::log(end / start) : 0.0f; },
             [](float start, float end, float value) { return value > start ? (value > end ? end : value) : start; } };
}

juce::NormalisableRange<float> steppedRange(float minimum, float maximum, float step, float skew)
{
    return { minimum, maximum, step, skew };
}

juce::NormalisableRange<float> percentRange(float minimum)
{
    return steppedRange(minimum, 100.0f, 0.1f);
}

juce::AudioParameterFloatAttributes frequencyAttributes()
{
    return textAttributes(frequencyText, parseFrequencyText);
}

juce::AudioParameterFloatAttributes decibelAttributes()
{
    return textAttributes(formatDecibels, parseDecibelText);
}

juce::AudioParameterFloatAttributes millisecondAttributes()
{
    return textAttributes(formatMilliseconds, parseLeadingNumber);
}

juce::AudioParameterFloatAttributes percentAttributes()
{
    return textAttributes(formatPercent, parseLeadingNumber);
}

juce::AudioParameterFloatAttributes qAttributes()
{
    return textAttributes(formatQ, parseLeadingNumber);
}

juce::AudioParameterFloatAttributes ratioAttributes()
{
    return textAttributes(formatRatio, parseLeadingNumber);
}

juce::AudioParameterFloatAttributes rateAttributes()
{
    return textAttributes(formatRate, parseLeadingNumber);
}

juce::AudioParameterFloatAttributes phaseAttributes()
{
    return textAttributes(formatPhase, parseLeadingNumber);
}
} // namespace rd
