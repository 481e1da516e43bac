/*
 * Checks the ParameterText formatters and parsers against tables of cases, feeding each row to one
 * helper and echoing its input in the failure message. Format rows must match exactly, while parse
 * rows use EXPECT_NEAR with a per-row tolerance, where zero means exact. The last two tests fix
 * how non-finite or out-of-range input is mapped either to zero or to the largest float.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "parameters/ParameterText.h"

namespace
{
using Formatter = juce::String (*)(float);

struct FormatCase
{
    const char* kind;
    Formatter format;
    float value;
    const char* expected;
};

// Note rows carry a small tolerance because their expected frequencies are rounded.
struct ParseCase
{
    const char* text;
    float expected;
    float tolerance;
};
} // namespace

TEST(ParameterText, FormatsFrequenciesByRange)
{
    // The decimal count is picked from the unrounded value, and rounding can cross a band edge.
    // 9999.6 takes the two-decimal kHz form and shows 10.00 kHz, 999.6 takes whole hertz and shows
    // 1000 Hz, and 99.96 keeps one decimal as 100.0 Hz.
    const std::pair<double, const char*> cases[] = {
        { 1000.0, "1.00 kHz" },   { 9999.6, "10.00 kHz" }, { 10000.0, "10.0 kHz" }, { 12345.0, "12.3 kHz" },
        { 999.6, "1000 Hz" },     { 100.0, "100 Hz" },     { 99.96, "100.0 Hz" },   { 99.9, "99.9 Hz" },
        { 20.0, "20.0 Hz" },      { 440.0, "440 Hz" },     { 30000.0, "30.0 kHz" },
    };

    for (const auto& [hz, expected] : cases)
        EXPECT_EQ(rd::formatFrequency(hz), juce::String(expected)) << hz;
}

TEST(ParameterText, FormatsEachUnit)
{
    // A nonzero decibel value keeps its sign even when it rounds to zero, and exactly 0 gets no
    // sign. Percent halves round to even (12.5 to 12, 13.5 to 14), while phase truncates (359.9 to
    // 359).
    const FormatCase cases[] = {
        { "dB", rd::formatDecibels, 0.0f, "0.0 dB" },
        { "dB", rd::formatDecibels, 3.0f, "+3.0 dB" },
        { "dB", rd::formatDecibels, 0.04f, "+0.0 dB" },
        { "dB", rd::formatDecibels, -0.04f, "-0.0 dB" },
        { "dB", rd::formatDecibels, -24.0f, "-24.0 dB" },
        { "ms", rd::formatMilliseconds, 9.96f, "10.0 ms" },
        { "ms", rd::formatMilliseconds, 10.0f, "10 ms" },
        { "ms", rd::formatMilliseconds, 120.0f, "120 ms" },
        { "ms", rd::formatMilliseconds, 0.1f, "0.1 ms" },
        { "ms", rd::formatMilliseconds, 2499.5f, "2500 ms" },
        { "rate", rd::formatRate, 0.6f, "0.60 Hz" },
        { "rate", rd::formatRate, 1.0f, "1.0 Hz" },
        { "rate", rd::formatRate, 0.999f, "1.00 Hz" },
        { "percent", rd::formatPercent, 100.0f, "100%" },
        { "percent", rd::formatPercent, -20.0f, "-20%" },
        { "percent", rd::formatPercent, 12.4f, "12%" },
        { "percent", rd::formatPercent, 12.5f, "12%" },
        { "percent", rd::formatPercent, 13.5f, "14%" },
        { "phase", rd::formatPhase, 90.0f, "90 deg" },
        { "phase", rd::formatPhase, 359.9f, "359 deg" },
        { "Q", rd::formatQ, 1.0f, "1.00" },
        { "Q", rd::formatQ, 0.71f, "0.71" },
        { "ratio", rd::formatRatio, 3.0f, "3.0:1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(c.format(c.value), juce::String(c.expected)) << c.kind << " " << c.value;
}

TEST(ParameterText, ParsesFrequencyNumbersKilohertzAndNotes)
{
    // Note names are case-insensitive except that a flat must be a lower-case b, so DB4 reads as
    // 0, as does a note without a whole octave. A k suffix in any case multiplies by 1000, and a
    // space inside the digits is ignored.
    const ParseCase cases[] = {
        { "A4", 440.0f, 1e-3f },     { "a4", 440.0f, 1e-3f },     { "C4", 261.626f, 1e-2f },
        { "C#4", 277.183f, 1e-2f },  { "Db4", 277.183f, 1e-2f },  { "C-1", 8.1758f, 1e-3f },
        { " A 4 ", 440.0f, 1e-3f },  { "Bb3", 233.082f, 1e-2f },  { "DB4", 0.0f, 0.0f },
        { "A", 0.0f, 0.0f },         { "Ab", 0.0f, 0.0f },        { "A4.5", 0.0f, 0.0f },
        { "2k", 2000.0f, 0.0f },     { "2 k", 2000.0f, 0.0f },    { "2kHz", 2000.0f, 0.0f },
        { "2000", 2000.0f, 0.0f },   { "1 000", 1000.0f, 0.0f },  { "1e3", 1000.0f, 0.0f },
        { "1.5 KHZ", 1500.0f, 0.0f }, { "-50", -50.0f, 0.0f },    { "abc", 0.0f, 0.0f },
        { "", 0.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR(rd::parseFrequencyText(c.text), c.expected, c.tolerance) << '"' << c.text << '"';
}

TEST(ParameterText, ParsesDecibelsRatiosAndPercentChanges)
{
    // A trailing x is an amplitude ratio converted with 20·log10, and a percent is a change to
    // that ratio, so 50% means 1.5x, about 3.52 dB. Results floor at -100 dB, while 0x and -2x
    // give back their plain number.
    const ParseCase cases[] = {
        { "2x", 6.0206f, 1e-3f },     { "0.5x", -6.0206f, 1e-3f }, { "50%", 3.5218f, 1e-3f },
        { "-50%", -6.0206f, 1e-3f },  { "-100%", -100.0f, 0.0f },  { "-300%", -100.0f, 0.0f },
        { "+3 dB", 3.0f, 0.0f },      { " -12.5 DB ", -12.5f, 0.0f }, { "0x", 0.0f, 0.0f },
        { "-2x", -2.0f, 0.0f },       { "1e-9x", -100.0f, 0.0f },  { "abc", 0.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR(rd::parseDecibelText(c.text), c.expected, c.tolerance) << '"' << c.text << '"';
}

TEST(ParameterText, LeadingNumberIgnoresTheUnit)
{
    const ParseCase cases[] = {
        { "75%", 75.0f, 0.0f }, { "4:1", 4.0f, 0.0f },   { "abc", 0.0f, 0.0f },
        { " 12 ms", 12.0f, 0.0f }, { "-0.5 Hz", -0.5f, 0.0f }, { "2.5e1", 25.0f, 0.0f },
        { "2.5e-99999999999 ms", 0.0f, 0.0f }, { "+1e0000000002", 100.0f, 0.0f }, { "0e99999999999", 0.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR(rd::parseLeadingNumber(c.text), c.expected, c.tolerance) << '"' << c.text << '"';
}

// The framework's number reader accepts "nan" and "inf"; a typed value like that
// must read as no number at all rather than reach the audio path.
TEST(ParameterText, NonFiniteTextReadsAsZero)
{
    using Parser = float (*)(const juce::String&);
    const std::pair<const char*, Parser> parsers[] = {
        { "frequency", rd::parseFrequencyText },
        { "decibel", rd::parseDecibelText },
        { "leading number", rd::parseLeadingNumber },
    };
    // Literal nan and inf, with or without units, and values whose exponent or octave overflows a
    // double must all read as exactly 0.
    const char* texts[] = { "nan", "NaN", "-nan", "inf", "-inf", "+INF", "inf kHz", "nan dB", "infx",
                            "nanx", "inf%", "-inf%", "1e999", "-1e999", "1e999x", "A999999999999",
                            "1e99999999999", "-7.5E+123456789012 dB", "1e99999999999k" };

    for (const auto& [name, parse] : parsers)
        for (const auto* text : texts)
        {
            const auto value = parse(text);
            EXPECT_TRUE(std::isfinite(value)) << name << " \"" << text << "\" gave " << value;
            EXPECT_EQ(value, 0.0f) << name << " \"" << text << '"';
        }
}

// 1e300 and 1e39 fit in a double but not in a float, so they clamp to plus or minus float max.
// Only exponents beyond double range, as in the previous test, read as 0.
TEST(ParameterText, NumbersBeyondFloatSaturateInsteadOfBecomingInfinite)
{
    EXPECT_EQ(rd::parseLeadingNumber("1e300"), std::numeric_limits<float>::max());
    EXPECT_EQ(rd::parseLeadingNumber("-1e300"), -std::numeric_limits<float>::max());
    EXPECT_EQ(rd::parseFrequencyText("1e39"), std::numeric_limits<float>::max());
    EXPECT_EQ(rd::parseDecibelText("-1e40"), -std::numeric_limits<float>::max());
}
