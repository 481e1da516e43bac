#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ResonidaProcessor;
class EqGraph;

// The RESET button's targets. A section's parameters are found by the shape of
// their identifiers, so a new parameter joins its section's reset by its
// identifier alone.
struct ResetMenu
{
    enum Target
    {
        clearBands = 1,
        saturation = 2,
        modulation = 3,
        everything = 4,
        delay = 5,
        tape = 6,
        compressor = 7
    };

    // The menu, in the order the user sees it; item id = target.
    static juce::PopupMenu build();

    static bool matches(int target, const juce::String& parameterId);

    // "This will ... Continue?"
    static juce::String confirmationMessage(int target);

    // Sets every matching parameter to its default, one change gesture each,
    // whether or not it is already there. Clearing the bands or resetting
    // everything also clears the graph's selection, focus and match bands;
    // resetting everything makes program 0 current.
    static void apply(int target, ResonidaProcessor& processor, EqGraph& graph);
};
