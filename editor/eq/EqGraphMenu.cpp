// The band menu: shape, slope, stereo placement, dynamics, solo, bypass and delete.

#include "editor/eq/EqGraph.h"

#include "parameters/ChoiceLists.h"
#include "processor/ResonidaProcessor.h"

juce::PopupMenu EqGraph::buildBandMenu(int band) const
{
    // Menus shown at the mouse position have no target component to take a
    // look from, so every menu and submenu carries the editor's.
    auto* look = &getLookAndFeel();
    // Items get ids idBase + index with the current choice ticked; applyBandMenuResult turns an id
    // back into a choice by subtracting the base.
    auto choiceMenu = [look](const juce::StringArray& items, int idBase, int ticked) {
        juce::PopupMenu menu;
        menu.setLookAndFeel(look);
        for (int i = 0; i < items.size(); ++i)
            menu.addItem(idBase + i, items[i], true, i == ticked);
        return menu;
    };

    juce::PopupMenu menu;
    menu.setLookAndFeel(look);
    menu.addSectionHeader("Band " + juce::String(band + 1));
    menu.addSubMenu("Shape", choiceMenu(rd::shapeNames, menuShapeBase, (int) raw(band, rd::BandCol::shape)));
    // The slope submenu is offered only for cut bands.
    if (isCut(band))
        menu.addSubMenu("Slope", choiceMenu(rd::slopeNames, menuSlopeBase, (int) raw(band, rd::BandCol::slope)));
    menu.addSubMenu("Stereo Placement",
                    choiceMenu(rd::placementNames, menuPlacementBase, (int) raw(band, rd::BandCol::place)));
    menu.addSeparator();

    const bool dynamic = isEffectivelyDynamic(band);
    // Dynamic is enabled only for gain shapes; spectral and sidechain only once the band is
    // dynamic.
    menu.addItem(menuDynamic, "Dynamic", hasGainShape(band), dynamic);
    menu.addItem(menuSpectral, "Spectral (tame resonances only)", dynamic, isEffectivelySpectral(band));
    menu.addItem(menuSidechain, "External Sidechain", dynamic, raw(band, rd::BandCol::sc) > 0.5f);
    menu.addItem(menuSolo, "Solo (listen to this band)", true, soloedBand() == band);
    menu.addSeparator();

    menu.addItem(menuBypass, "Bypass", true, isBypassed(band));
    // The delete item names the group only when the band belongs to a selection of two or more,
    // the same case in which applyBandMenuResult deletes the whole selection.
    const bool group = selectedBands.size() >= 2 && isSelected(band);
    menu.addItem(menuDelete, group ? "Delete Selected Bands" : "Delete Band");
    return menu;
}

void EqGraph::showBandMenu(int band)
{
    // The solo state is taken before the menu opens, and the pick toggles from that value.
    const bool wasSoloed = soloedBand() == band;
    buildBandMenu(band).showMenuAsync(
        juce::PopupMenu::Options().withMousePosition(),
        [graph = juce::Component::SafePointer<EqGraph>(this), band, wasSoloed](int result) {
            // The menu is asynchronous, so the graph may be gone before a pick; the SafePointer is
            // then null and the result is dropped.
            if (graph != nullptr)
                graph->applyBandMenuResult(band, result, wasSoloed);
        });
}

// Applies a menu pick by id; for solo, solo_band holds the band index plus one, with 0 meaning no
// band soloed, converted to its normalised 0 to 1 value.
void EqGraph::applyBandMenuResult(int band, int result, bool wasSoloed)
{
    // A result of 0 means the menu was dismissed without a pick.
    if (result == 0 || band < 0 || band >= rd::numBands)
        return;
    // Like keys and wheel moves, a pick must not edit bands under an open drag.
    if (isDragging())
        return;

    if (result >= menuPlacementBase && result < menuPlacementBase + rd::placementNames.size())
        setBandParam(band, "place", (float) (result - menuPlacementBase));
    else if (result >= menuSlopeBase && result < menuSlopeBase + rd::slopeNames.size())
        setBandParam(band, "slope", (float) (result - menuSlopeBase));
    else if (result >= menuShapeBase && result < menuShapeBase + rd::shapeNames.size())
        setBandParam(band, "shape", (float) (result - menuShapeBase));
    else if (result == menuBypass)
        setBandParam(band, "bypass", isBypassed(band) ? 0.0f : 1.0f);
    else if (result == menuDelete)
    {
        // Deleting refreshes on its own.
        deleteBands(isSelected(band) ? selectedBands : std::vector<int> { band });
        return;
    }
    else if (result == menuDynamic)
        setBandParam(band, "dyn", isEffectivelyDynamic(band) ? 0.0f : 1.0f);
    else if (result == menuSidechain)
        setBandParam(band, "sc", raw(band, rd::BandCol::sc) > 0.5f ? 0.0f : 1.0f);
    else if (result == menuSolo)
    {
        // Solo is an audition switch, not an edit: no gesture, no undo step.
        if (auto* solo = apvts.getParameter("solo_band"))
            solo->setValueNotifyingHost(solo->convertTo0to1(wasSoloed ? 0.0f : (float) (band + 1)));
    }
    else if (result == menuSpectral)
        setBandParam(band, "spec", isEffectivelySpectral(band) ? 0.0f : 1.0f);

    // Every branch except dismissal and delete ends with this one refresh.
    refreshAfterEdit();
}
