#pragma once

#include "editor/eq/EqGraph.h"

// The match function's panel floating over the graph while MATCH is on
// (placeholder until built).
class MatchPanel : public juce::Component
{
public:
    explicit MatchPanel(EqGraph& g) : graph(g) {}

    EqGraph& graph;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MatchPanel)
};
