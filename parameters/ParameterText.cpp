#include "parameters/ParameterText.h"

#include "parameters/NumberText.h"

#include <cmath>
#include <limits>

namespace rd
{
namespace
{
// The framework's number reader understands "nan" and "inf" (and overflows to
// infinity); such text counts as no number at all, like any other word.
double readNumber(const juce::String& text)
{
    const auto value = readDouble(text);
    return std::isfinite(value) ? value : 0.0;
}

// Numbers too large for a float saturate, so the parameter's range picks its
// nearest end; anything non-finite left over becomes 0.
float toFinitePlainValue(double value)
{
    if (! std::isfinite(value))
        return 0.0f;

    constexpr auto largest = static_cast<double>(std::numeric_limits<float>::max());
    return static_cast<float>(juce::jlimit(-largest, largest, value));
}

juce::String fixed(float value, int decimals)
{
    return juce::String(static_cast<double>(value), decimals);
}

// Semitones above C of the note letters A to G.
constexpr int semitones[7] = { 9, 11, 0, 2, 4, 5, 7 };

// Reads an optional "-" and the digits after it, saturating well before int
// overflow; such octaves are far outside any audible frequency anyway.
int readOctave(const juce::String& text)
{
    auto p = text.getCharPointer();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    int octave = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        octave = juce::jmin(octave * 10 + static_cast<int>(*p - '0'), 100000);

    return negative ? -octave : octave;
}

// A note name such as "A4", "C#3" or "Db-1"; false when the text is not one.
bool parseNoteName(const juce::String& s, double& hz)
{
    if (s.length() < 2)
        return false;

    const auto letter = juce::CharacterFunctions::toUpperCase(s[0]);

    if (letter < 'A' || letter > 'G')
        return false;

    int accidental = 0;

    if (s[1] == '#')
        accidental = 1;
    else if (s[1] == 'b')
        accidental = -1;

    const auto octaveText = s.substring(accidental != 0 ? 2 : 1);

    if (octaveText.isEmpty() || ! octaveText.containsOnly("-0123456789"))
        return false;

    const auto semitone = semitones[letter - 'A'] + accidental + 12 * static_cast<double>(readOctave(octaveText));
    hz = 440.0 * std::pow(2.0, (semitone - 57.0) / 12.0);
    return true;
}
} // namespace

juce::String formatFrequency(double hz)
{
    if (hz >= 1000.0)
        return juce::String(hz / 1000.0, hz < 10000.0 ? 2 : 1) + " kHz";

    if (hz < 100.0)
        return juce::String(hz, 1) + " Hz";

    return juce::String(juce::roundToInt(hz)) + " Hz";
}

float parseFrequencyText(const juce::String& text)
{
    const auto s = text.trim().removeCharacters(" ");

    double hz = 0.0;

    if (! parseNoteName(s, hz))
    {
        hz = readNumber(s);

        if (s.containsChar('k') || s.containsChar('K'))
            hz *= 1000.0;
    }

    return toFinitePlainValue(hz);
}

juce::String formatDecibels(float dB)
{
    return (dB > 0.0f ? "+" : "") + fixed(dB, 1) + " dB";
}

float parseDecibelText(const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    const auto v = readNumber(t);

    if (t.endsWith("x") && v > 0.0)
        return toFinitePlainValue(juce::jmax(20.0 * std::log10(v), -100.0));

    if (t.endsWith("%"))
    {
        const auto ratio = v / 100.0 + 1.0;
        return toFinitePlainValue(ratio > 0.0 ? juce::jmax(20.0 * std::log10(ratio), -100.0) : -100.0);
    }

    return toFinitePlainValue(v);
}

juce::String formatMilliseconds(float ms)
{
    const auto number = ms < 10.0f ? fixed(ms, 1) : juce::String(juce::roundToInt(static_cast<double>(ms)));
    return number + " ms";
}

juce::String formatPercent(float percent)
{
    return juce::String(juce::roundToInt(static_cast<double>(percent))) + "%";
}

juce::String formatQ(float q)
{
    return fixed(q, 2);
}

juce::String formatRatio(float ratio)
{
    return fixed(ratio, 1) + ":1";
}

juce::String formatRate(float hz)
{
    return fixed(hz, hz < 1.0f ? 2 : 1) + " Hz";
}

juce::String formatPhase(float degrees)
{
    return juce::String(static_cast<int>(degrees)) + " deg";
}

float parseLeadingNumber(const juce::String& text)
{
    return toFinitePlainValue(readNumber(text));
}
} // namespace rd
