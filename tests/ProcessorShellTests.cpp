/*
 * Checks which bus layouts ResonidaProcessor accepts, and what it declares about itself as an
 * effect: its name, tail length, no MIDI, an editor, and its bus names and defaults. makeLayout
 * builds a main input and output pair plus an optional second input bus. The layout test runs a
 * table of LayoutCase rows through isBusesLayoutSupported.
 */
#include <gtest/gtest.h>

#include <optional>

#include "processor/ResonidaProcessor.h"

namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout makeLayout(Set in, Set out, std::optional<Set> sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(in);
    layout.outputBuses.add(out);
    // With nullopt no second input bus exists at all, which is not the same as a disabled one; the
    // table expects both to be accepted.
    if (sidechain)
        layout.inputBuses.add(*sidechain);
    return layout;
}

struct LayoutCase
{
    const char* name;
    juce::AudioProcessor::BusesLayout layout;
    bool accepted;
};
} // namespace

TEST(ProcessorShell, AcceptsExactlyMonoOrStereoWithOptionalSidechain)
{
    ResonidaProcessor processor;
    // noOutput has a stereo input bus but no output bus.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add(Set::stereo());

    const LayoutCase cases[] = {
        { "mono, no sidechain", makeLayout(Set::mono(), Set::mono(), Set::disabled()), true },
        { "mono, mono sidechain", makeLayout(Set::mono(), Set::mono(), Set::mono()), true },
        { "mono, stereo sidechain", makeLayout(Set::mono(), Set::mono(), Set::stereo()), true },
        { "stereo, stereo sidechain", makeLayout(Set::stereo(), Set::stereo(), Set::stereo()), true },
        { "stereo without sidechain bus", makeLayout(Set::stereo(), Set::stereo(), std::nullopt), true },
        { "stereo in, mono out", makeLayout(Set::stereo(), Set::mono(), Set::disabled()), false },
        { "5.1 main", makeLayout(Set::create5point1(), Set::create5point1(), Set::disabled()), false },
        { "5.1 sidechain", makeLayout(Set::stereo(), Set::stereo(), Set::create5point1()), false },
        { "no output bus", noOutput, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ(processor.isBusesLayoutSupported(c.layout), c.accepted) << c.name;
}

TEST(ProcessorShell, DeclaresItsBusesTailAndMidiAsAnEffect)
{
    ResonidaProcessor processor;
    EXPECT_EQ(processor.getName(), "Resonida");
    EXPECT_DOUBLE_EQ(processor.getTailLengthSeconds(), 2.5);
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_TRUE(processor.hasEditor());

    ASSERT_EQ(processor.getBusCount(true), 2);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getBus(true, 1)->getName(), "Sidechain");
    // The sidechain bus exists from construction but starts disabled, even though its default
    // layout is stereo.
    EXPECT_FALSE(processor.getBus(true, 1)->isEnabled());
    EXPECT_EQ(processor.getBus(true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ(processor.getBus(true, 1)->getDefaultLayout(), Set::stereo());
}
