#include "editor/eq/EqGraph.h"

#include <algorithm>

EqGraph::EqGraph(ResonidaProcessor& p) : processor(p)
{
    setWantsKeyboardFocus(true);
}

bool EqGraph::isSelected(int band) const
{
    return std::find(selectedBands.begin(), selectedBands.end(), band) != selectedBands.end();
}

void EqGraph::setSelection(std::vector<int> bands, int focus)
{
    selectedBands = std::move(bands);
    if (focus != focusedBand)
    {
        focusedBand = focus;
        if (onFocusChanged)
            onFocusChanged(focus);
    }
    repaint();
}
