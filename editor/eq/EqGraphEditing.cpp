// Band editing on the EQ graph with the mouse, the wheel and the keys.

#include "editor/eq/EqGraph.h"

#include "processor/ResonidaProcessor.h"

#include <algorithm>
#include <cmath>

//==============================================================================
void EqGraph::beginDragGesture(juce::RangedAudioParameter* parameter)
{
    // A null parameter opens no gesture, and one already in openGestures is skipped, so each
    // parameter gets at most one open gesture per drag even if reached twice.
    if (parameter == nullptr
        || std::find(openGestures.begin(), openGestures.end(), parameter) != openGestures.end())
        return;
    parameter->beginChangeGesture();
    openGestures.push_back(parameter);
}

// Closes every gesture the drag opened and forgets the moved bands and the range parameter, so the
// next drag starts empty; mouseUp calls this.
void EqGraph::endDragGestures()
{
    for (auto* parameter : openGestures)
        parameter->endChangeGesture();
    openGestures.clear();
    movedBands.clear();
    rangeParameter = nullptr;
}

//==============================================================================
void EqGraph::mouseMove(const juce::MouseEvent& e)
{
    // hit is negative when the pointer is over no band node.
    const int hit = bandAt(e.position);
    bool changed = false;
    if (hit != hoveredBand)
    {
        hoveredBand = hit;
        setMouseCursor(hit >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        changed = true;
    }

    // The new-band preview shows only over empty graph inside the component's bounds; the bounds
    // test keeps it off once the pointer lies outside them.
    const bool inside = e.position.x >= 0.0f && e.position.y >= 0.0f && e.position.x < (float) getWidth()
                        && e.position.y < (float) getHeight();
    if (hit < 0 && inside)
    {
        // Every move, so the preview follows the pointer.
        hoverEmpty = true;
        hoverPos = e.position;
        changed = true;
    }
    else if (hoverEmpty)
    {
        // Moving onto a band or out of the bounds turns the preview off once, not on every later
        // move.
        hoverEmpty = false;
        hoverPos = e.position;
        changed = true;
    }

    // Overlays repaint only when the hovered band or the preview changed.
    if (changed)
        refreshOverlays();
}

void EqGraph::mouseExit(const juce::MouseEvent&)
{
    hoveredBand = -1;
    hoverEmpty = false;
    refreshOverlays();
}

void EqGraph::mouseDown(const juce::MouseEvent& e)
{
    // A second press can only reach us mid-drag when events are replayed or
    // synthesised; finish the first drag so its gestures are not left open.
    if (isDragging())
        mouseUp(e);

    // Taking focus lets keyPressed act on Delete and select-all after a click on the graph.
    grabKeyboardFocus();
    hoverEmpty = false;
    const int hit = bandAt(e.position);
    downPos = e.position;

    if (e.mods.isPopupMenu())
    {
        // A right click on an unselected band selects it alone; on a selected one the group stays,
        // so the menu's delete can act on all of it.
        if (hit >= 0)
        {
            if (!isSelected(hit))
                setSelection({ hit }, hit);
            refreshOverlays();
            showBandMenu(hit);
        }
        return;
    }

    // A press on empty space starts a marquee: with Shift the current selection is its base and
    // the marquee adds to it, otherwise the selection is cleared first.
    if (hit < 0)
    {
        dragStartSelection = e.mods.isShiftDown() ? selectedBands : std::vector<int>();
        setSelection(dragStartSelection, dragStartSelection.empty() ? -1 : focusedBand);
        dragMode = dragMarquee;
        marquee = {};
        refreshOverlays();
        return;
    }

    // Shift-click toggles the band in the selection and starts no drag; removing a band moves
    // focus to the first band left, or -1 when none is.
    if (e.mods.isShiftDown())
    {
        auto selection = selectedBands;
        int focus = hit;
        if (isSelected(hit))
        {
            selection.erase(std::remove(selection.begin(), selection.end(), hit), selection.end());
            focus = selection.empty() ? -1 : selection.front();
        }
        else
        {
            selection.push_back(hit);
        }
        setSelection(std::move(selection), focus);
        dragMode = dragNone;
        refreshOverlays();
        return;
    }

    // A plain press on a selected band keeps the group so all of it moves; on an unselected band
    // it selects that band alone.
    setSelection(isSelected(hit) ? selectedBands : std::vector<int> { hit }, hit);
    beginMoveOrRangeDrag(hit, e.mods.isAltDown());
    refreshOverlays();
}

void EqGraph::beginMoveOrRangeDrag(int band, bool alt)
{
    dragBand = band;
    // Alt on a dynamic band drags only its range; in every other case the selected bands move.
    if (alt && isEffectivelyDynamic(band))
    {
        dragMode = dragRange;
        startRange = raw(band, rd::BandCol::range);
        rangeParameter = bandParameter(band, "range");
        beginDragGesture(rangeParameter);
        return;
    }

    dragMode = dragMove;
    for (const int s : selectedBands)
    {
        if (s < 0 || s >= rd::numBands)
            continue;
        // Start values are kept per band so each drag step writes from the values at the press,
        // rather than adding to the previous step.
        startFreq[s] = raw(s, rd::BandCol::freq);
        startGain[s] = raw(s, rd::BandCol::gain);
        MovedBand moved { s, bandParameter(s, "freq"), nullptr };
        beginDragGesture(moved.freq);
        // A band without a gain shape gets no gain parameter, so the drag changes only its
        // frequency.
        if (hasGainShape(s))
        {
            moved.gain = bandParameter(s, "gain");
            beginDragGesture(moved.gain);
        }
        movedBands.push_back(moved);
    }
}

void EqGraph::mouseDrag(const juce::MouseEvent& e)
{
    if (dragMode == dragMarquee)
    {
        marquee = juce::Rectangle<float>(downPos, e.position);

        auto selection = dragStartSelection;
        // Unused bands and bands already in the base selection are skipped, so none is added
        // twice.
        for (int b = 0; b < rd::numBands; ++b)
        {
            if (!isUsed(b) || std::find(selection.begin(), selection.end(), b) != selection.end())
                continue;
            const auto p = nodePosition(b);
            if (p.x >= marquee.getX() && p.y >= marquee.getY() && p.x < marquee.getRight() && p.y < marquee.getBottom())
                selection.push_back(b);
        }
        // The focus stays only on a band the rectangle still holds.
        int focus = -1;
        if (!selection.empty())
            focus = std::find(selection.begin(), selection.end(), focusedBand) != selection.end() ? focusedBand
                                                                                                : selection.front();
        setSelection(std::move(selection), focus);
        repaint();
        return;
    }

    // A Shift-click press leaves dragMode at dragNone, so its later drag events do nothing here.
    if (dragBand < 0 || (dragMode != dragMove && dragMode != dragRange))
        return;

    const auto map = mapping();
    // Shift scales pointer movement by 0.15 for fine edits.
    const float sensitivity = e.mods.isShiftDown() ? 0.15f : 1.0f;
    const float scale = gainScaleFactor();
    // With a 228 px tall graph at 12 dB range, k is (114 − 14) / 12 ≈ 8.33 px per dB; dragging 30
    // px down at gain scale 1 gives dG = 3.6, lowering gain by 3.6 dB. A gain scale near zero or
    // no scale gives dG 0.
    const float k = map.pixelsPerDb();
    // Divided by the gain scale so that the heard gain follows the pointer.
    const double dG = std::abs(scale) > 0.01f && k > 0.0f
                          ? (double) ((e.position.y - downPos.y) * sensitivity / k / scale)
                          : 0.0;

    if (dragMode == dragRange)
    {
        // Dragging down lowers the range by the same dB a gain drag would lower gain.
        writePlain(rangeParameter, startRange - dG);
    }
    else
    {
        // One ratio and one offset for the whole group keeps its shape on the log axis.
        const double ratio = map.width > 0.0f
                                 ? std::pow(EqGraphMapping::axisRatio,
                                            (double) (sensitivity * (e.position.x - downPos.x) / map.width))
                                 : 1.0;
        // Each frequency is its start value times the shared ratio: dragging right by a quarter of
        // the width multiplies by 3000^0.25 ≈ 7.4, so 100 Hz and 1 kHz go to about 740 Hz and 7.4
        // kHz.
        for (const auto& moved : movedBands)
        {
            writePlain(moved.freq, startFreq[moved.band] * ratio);
            if (moved.gain != nullptr && hasGainShape(moved.band))
                writePlain(moved.gain, startGain[moved.band] - dG);
        }
    }
    refreshAfterEdit();
}

void EqGraph::mouseUp(const juce::MouseEvent&)
{
    // Gestures close before the drag state is reset; mouseDown also comes here to finish a drag
    // left open.
    endDragGestures();
    dragMode = dragNone;
    dragBand = -1;
    marquee = {};
    refreshOverlays();
}

void EqGraph::mouseDoubleClick(const juce::MouseEvent& e)
{
    // During a drag a double click edits nothing, so bands with open gestures stay untouched.
    if (isDragging())
        return;

    const int hit = bandAt(e.position);
    if (hit >= 0)
    {
        // The second click's mouse-down has already selected and focused it.
        setBandParam(hit, "bypass", isBypassed(hit) ? 0.0f : 1.0f);
        refreshAfterEdit();
        return;
    }

    // On empty space a band is added with settings guessed from the position; with Alt a
    // gain-carrying band is made dynamic with a -6 dB range.
    const auto settings = guessBandAt(e.position);
    const int band = addBand(settings);
    if (band >= 0 && e.mods.isAltDown() && rd::isGainCarrying(settings.shape))
    {
        setBandParam(band, "range", -6.0f);
        setBandParam(band, "dyn", 1.0f);
    }
    // When addBand returns a negative band, the selection is cleared.
    setSelection(band >= 0 ? std::vector<int> { band } : std::vector<int>(), band);
    refreshAfterEdit();
}

std::vector<int> EqGraph::wheelTargets() const
{
    // The hovered band wins: its whole group if it is selected, else it alone; with no hover the
    // selection counts only when a band has focus.
    if (hoveredBand >= 0)
        return isSelected(hoveredBand) ? selectedBands : std::vector<int> { hoveredBand };
    if (focusedBand >= 0 && !selectedBands.empty())
        return selectedBands;
    return {};
}

void EqGraph::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A drag holds gestures on these parameters; a wheel write in between
    // would nest a second gesture and fight the drag.
    if (isDragging())
        return;

    const auto targets = wheelTargets();
    if (targets.empty())
    {
        // With nothing to edit the base class passes the wheel to the parent component.
        juce::Component::mouseWheelMove(e, wheel);
        return;
    }

    // A reversed wheel is flipped so that the same physical direction always raises the value.
    const float d = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    // A sideways scroll carries no vertical delta; it must not switch dynamics on.
    if (d == 0.0f)
        return;

    for (const int b : targets)
    {
        if (b < 0 || b >= rd::numBands)
            continue;
        if (e.mods.isCommandDown())
        {
            if (hasGainShape(b))
                setBandParam(b, "gain", raw(b, rd::BandCol::gain) + 8.0f * d);
        }
        else if (e.mods.isAltDown())
        {
            if (hasGainShape(b))
            {
                // A band not yet dynamic starts from range 0 and is switched dynamic, so the wheel
                // both turns dynamics on and sets its range.
                const bool dynamic = isEffectivelyDynamic(b);
                const float r = dynamic ? raw(b, rd::BandCol::range) : 0.0f;
                setBandParam(b, "range", r + 8.0f * d);
                if (!dynamic)
                    setBandParam(b, "dyn", 1.0f);
            }
        }
        else
        {
            // Q scales geometrically: a delta of 0.25 doubles it, -0.25 halves it.
            setBandParam(b, "q", raw(b, rd::BandCol::q) * std::pow(2.0f, 4.0f * d));
        }
    }
    refreshAfterEdit();
}

bool EqGraph::keyPressed(const juce::KeyPress& key)
{
    // Deleting or reselecting bands under a drag would leave its gestures
    // without their bands; the drag's own mouse-up comes first.
    if (isDragging())
        return false;

    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();

    const bool anyModifier = mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
    // Delete or Backspace with no modifier deletes the selection; with nothing selected the key is
    // returned unhandled.
    if ((code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey) && !anyModifier)
    {
        if (selectedBands.empty())
            return false;
        deleteBands(selectedBands);
        return true;
    }

    const auto commandOnly = juce::ModifierKeys(juce::ModifierKeys::commandModifier);
    // Select-all needs Command alone; mouse buttons are masked out since modifiers also carry
    // button state.
    if ((code == 'a' || code == 'A') && mods.withoutMouseButtons() == commandOnly)
    {
        const auto used = usedBands();
        int focus = -1;
        if (!used.empty())
            focus = isSelected(focusedBand) ? focusedBand : used.front();
        setSelection(used, focus);
        return true;
    }
    return false;
}
