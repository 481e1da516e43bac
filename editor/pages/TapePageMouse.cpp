/*
 * Lets the user drag the two edges of the double tracker's frequency band. bandX maps frequency to
 * x on a log axis from 20 Hz to 20 kHz, and a drag maps x back the same way. hitHandle finds the
 * handle near the pointer. Press, drag and release wrap each drag in a host change gesture on
 * "adt_lo" or "adt_hi". hoverHandle and dragHandle are shared with painting, which lights the
 * handle they name; -1 means none.
 */
#include "editor/pages/TapePage.h"

#include "processor/ResonidaProcessor.h"

#include <cmath>

namespace
{
// Largest horizontal distance in pixels from a handle line at which hover or press picks that
// handle.
constexpr float grabDistance = 10.0f;
// The narrowest band a drag leaves between the two handles (a third of an octave).
constexpr double minimumRatio = 1.26;
} // namespace

float TapePage::bandX(juce::Rectangle<float> display, double hz)
{
    // Log axis from 20 Hz at the left edge to 20 kHz (20 times 1000) at the right; about 632 Hz
    // lands in the middle.
    return display.getX() + display.getWidth() * (float) (std::log(hz / 20.0) / std::log(1000.0));
}

// Returns 0 for the low handle, 1 for the high one, -1 for none. Handles exist only in band-only
// mode, and the hit zone reaches 6 px above and below the display. A tie goes to the low handle.
int TapePage::hitHandle(juce::Point<float> position) const
{
    const auto adt = processor.readAdtSettings(false);
    if (!adt.bandOnly)
        return -1;

    const auto zone = juce::Rectangle<float>(bandArea.getX(), bandArea.getY() - 6.0f, bandArea.getWidth(),
                                             bandArea.getHeight() + 12.0f);
    if (!zone.contains(position))
        return -1;

    const float dLo = std::abs(position.x - bandX(bandArea, adt.lowHz));
    const float dHi = std::abs(position.x - bandX(bandArea, adt.highHz));
    if (juce::jmin(dLo, dHi) > grabDistance)
        return -1;
    return dHi < dLo ? 1 : 0;
}

juce::RangedAudioParameter* TapePage::handleParameter(int handle) const
{
    if (handle < 0)
        return nullptr;
    // Handle 0 maps to the low parameter; any other non-negative handle maps to the high one.
    return apvts.getParameter(handle == 0 ? "adt_lo" : "adt_hi");
}

void TapePage::setHover(int handle)
{
    hoverHandle = handle;
    setMouseCursor(handle >= 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void TapePage::mouseMove(const juce::MouseEvent& e)
{
    const int handle = hitHandle(e.position);
    if (handle == hoverHandle)
        return;
    setHover(handle);
    // Repaints only the band display plus a 12 px margin, which is enough for the handles' glow.
    repaint(bandArea.expanded(12.0f).getSmallestIntegerContainer());
}

void TapePage::mouseExit(const juce::MouseEvent&)
{
    // A drag in progress keeps its hover, so the dragged handle stays lit after the pointer leaves
    // the page.
    if (hoverHandle < 0 || dragHandle >= 0)
        return;
    setHover(-1);
    repaint(bottomArea);
}

void TapePage::mouseDown(const juce::MouseEvent& e)
{
    // A second press without a release in between must not leave the first
    // gesture open.
    if (auto* open = handleParameter(dragHandle))
        open->endChangeGesture();

    dragHandle = hitHandle(e.position);
    if (auto* parameter = handleParameter(dragHandle))
        parameter->beginChangeGesture();
}

void TapePage::mouseDrag(const juce::MouseEvent& e)
{
    auto* parameter = handleParameter(dragHandle);
    if (parameter == nullptr || bandArea.getWidth() <= 0.0f)
        return;

    // Inverse of bandX: t is the clamped fraction across the display and hz = 20 * 1000^t, so t
    // 0.5 gives about 632 Hz.
    const double t = juce::jlimit(0.0, 1.0, (double) (e.position.x - bandArea.getX()) / bandArea.getWidth());
    const double hz = 20.0 * std::pow(1000.0, t);

    // Fresh settings on every step: the host may move the other handle meanwhile.
    const auto adt = processor.readAdtSettings(false);
    // Keeps the handles at least a ratio of 1.26 apart: with low at 1000 Hz the high handle cannot
    // go below 1260 Hz, and the low one likewise stays at or below high / 1.26.
    const double value = dragHandle == 1 ? juce::jmax(adt.lowHz * minimumRatio, hz)
                                         : juce::jmin(adt.highHz / minimumRatio, hz);
    parameter->setValueNotifyingHost(parameter->convertTo0to1((float) value));
}

void TapePage::mouseUp(const juce::MouseEvent&)
{
    if (auto* parameter = handleParameter(dragHandle))
        parameter->endChangeGesture();
    // Cleared so the next press doesn't end a gesture that is already closed.
    dragHandle = -1;
}
