// The focused band is the editor's one notion of the current band: the graph
// owns it, the band panel and the Delay page follow it, and both can move it.

#include "editor/ResonidaEditor.h"

void ResonidaEditor::bindBandHooks()
{
    eqGraph.onFocusChanged = [this](int band) {
        bandPanel.showBand(band);
        // Fires no hook back, so the chain ends here.
        delayPage.setSelectedBand(band);
    };

    delayPage.onBandSelected = [this](int band) {
        eqGraph.setSelection(band >= 0 ? std::vector<int> { band } : std::vector<int> {}, band);
    };

    bandPanel.onEditDelay = [this] {
        selectTab(pageDelay);
        showPage(pageDelay);
        delayPage.setSelectedBand(eqGraph.focusedBand);
    };

    bandPanel.onDelete = [this] { eqGraph.deleteBand(eqGraph.focusedBand); };
}
