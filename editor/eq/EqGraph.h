#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class ResonidaProcessor;

// The EQ page's response display. So far it holds only the view state that
// the editor, the preset bar's hook and the reset menu act on; the drawing and
// the band editing come later.
class EqGraph : public juce::Component
{
public:
    explicit EqGraph(ResonidaProcessor& processor);

    bool isSelected(int band) const;

    // Replaces the selection; tells onFocusChanged only when the focus changes.
    void setSelection(std::vector<int> bands, int focus);

    std::function<void(int)> onFocusChanged;
    ResonidaProcessor& processor;

    float displayRangeDb = 12.0f;
    int focusedBand = -1;
    int hoveredBand = -1;
    int dragBand = -1;
    std::vector<int> selectedBands;
    std::vector<int> matchBands;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EqGraph)
};
