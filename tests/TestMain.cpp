#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Processors and editors need JUCE's message manager alive for the whole run.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
