#pragma once

#include <juce_core/juce_core.h>

// Text shown for parameter values, and the parsing of what a user types back.
// Pure functions, safe on any thread. Every parser returns a finite value: text
// that does not make a finite number ("abc", "nan", "inf") yields 0, which the
// parameter's range then clamps, so typed text can never push a NaN or an
// infinity into the audio path.
namespace rd
{
// "1.23 kHz" / "12.3 kHz" from 1000 Hz up, "99.9 Hz" below 100, "440 Hz" between.
// The branch is picked on the unrounded value, so 999.6 shows as "1000 Hz".
juce::String formatFrequency(double hz);

// Accepts plain numbers ("440", "1e3"), kilohertz ("2k", "2 kHz") and note names
// ("A4", "c#3", "Db4"; a lower-case "b" is the flat sign).
float parseFrequencyText(const juce::String& text);

// "+3.0 dB", "0.0 dB", "-24.0 dB".
juce::String formatDecibels(float dB);

// Plain numbers are decibels; "2x" is a gain ratio and "50%" a change in percent.
float parseDecibelText(const juce::String& text);

// One decimal below 10 ms, whole milliseconds from there on.
juce::String formatMilliseconds(float ms);

// Whole percent: "12%".
juce::String formatPercent(float percent);

// Two decimals, no unit.
juce::String formatQ(float q);

// "4.0:1".
juce::String formatRatio(float ratio);

// "0.60 Hz" below 1 Hz, "1.5 Hz" from there on.
juce::String formatRate(float hz);

// Whole degrees, truncated: "359 deg".
juce::String formatPhase(float degrees);

// The number the text starts with, ignoring any unit after it; 0 when there is none.
float parseLeadingNumber(const juce::String& text);
} // namespace rd
