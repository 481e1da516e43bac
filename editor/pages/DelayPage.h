#pragma once

#include "editor/pages/ModulePage.h"

#include <functional>

// The echoes page: the full-mix echo and one strip per EQ band that has an echo.
class DelayPage : public ModulePage
{
public:
    explicit DelayPage(ResonidaProcessor& p) : ModulePage(p) {}

    // Called with the band whose strip the user chose here; the editor focuses
    // that band on the EQ graph.
    std::function<void(int band)> onBandSelected;

    // Selects the band's strip without calling onBandSelected, so the EQ graph
    // and this page never drive each other in a loop. A negative band keeps
    // the selection.
    void setSelectedBand(int band)
    {
        if (band >= 0)
            selectedBand = band;
    }

    int getSelectedBand() const { return selectedBand; }

private:
    int selectedBand = -1;
};
