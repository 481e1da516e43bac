// The delay page's controls, layout, strips, selection and timer; the map is
// painted in DelayMap.cpp and the strips live in DelayStrip.cpp.

#include "editor/pages/DelayPage.h"

#include "parameters/ParamIds.h"
#include "processor/ResonidaProcessor.h"

#include <algorithm>

namespace
{
// Strips sit side by side, 176 px each, starting 4 px in.
constexpr int stripWidth = 176;
// Clicks farther than this from every orb centre select nothing.
constexpr float orbReachPx = 16.0f;
} // namespace

DelayPage::DelayPage(ResonidaProcessor& p) : ModulePage(p)
{
    delayButton.setTooltip("Master switch for every echo on this page.");
    addAndMakeVisible(delayButton);
    bind(delayOnAttachment, "dly_on", delayButton);

    addCaption(masterLabel, "MASTER LEVEL");

    masterSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    masterSlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 56, 20);
    masterSlider.setTooltip("Turns every echo up or down together.");
    addAndMakeVisible(masterSlider);
    bind(masterAttachment, "dly_mix", masterSlider);
    // After binding: the attachment sets the parameter's default here.
    masterSlider.setDoubleClickReturnValue(true, 100.0);

    helpLabel.setText("Give any EQ band its own echo: switch on Echo in its strip below, or press Delay under the EQ.",
                      juce::dontSendNotification);
    helpLabel.setFont(juce::Font(11.5f));
    helpLabel.setColour(juce::Label::textColourId, juce::Colour(0x99ffffffu));
    addAndMakeVisible(helpLabel);

    viewport.setViewedComponent(&stripContainer, false);
    viewport.setScrollBarsShown(false, true, false, false);
    viewport.setScrollBarThickness(8);
    addAndMakeVisible(viewport);

    // usedBandMask is still -1 here, so the first tick requests one more rebuild and records the
    // mask.
    rebuildStrips();
    // At 20 Hz the timer checks for band changes and repaints the moving rings and strip headers.
    startTimerHz(20);
}

pages::FrequencyAxis DelayPage::axis() const
{
    // The frequency axis is inset 12 px on each side; its width never goes below 0.
    return { (float) mapArea.getX() + 12.0f, (float) juce::jmax(mapArea.getWidth() - 24, 0) };
}

bool DelayPage::bandExists(int band) const
{
    // The range check comes first so a bad index never reaches bandParams.
    return juce::isPositiveAndBelow(band, rd::numBands)
           && processor.bandParams[(size_t) band][rd::BandCol::used]->load(std::memory_order_relaxed) > 0.5f;
}

int DelayPage::existingBandMask() const
{
    int mask = 0;
    for (int k = 0; k < rd::numBands; ++k)
        if (bandExists(k))
            mask |= 1 << k;
    return mask;
}

bool DelayPage::echoSwitchOn(int slot) const
{
    // Slot 0 is the full-mix echo, slot k + 1 band k; each slot's switch lies perSlot columns
    // after the previous one.
    const auto column = (size_t) (rd::DelayCol::slotBase + rd::DelayCol::perSlot * slot + rd::DelayCol::slotOn);
    return processor.delayParams[column]->load(std::memory_order_relaxed) > 0.5f;
}

juce::Point<float> DelayPage::orbCentre(int band) const
{
    const auto s = processor.getBandSettings(band);
    // Only gain-carrying shapes move off the centre line, with gain clamped to ±12 dB. With a 200
    // px map, a = 140: +12 dB puts the orb 44 px below the top, 0 dB 100 px, -12 dB 156 px.
    const double gain = rd::isGainCarrying(s.shape) ? juce::jlimit(-12.0, 12.0, s.gain) : 0.0;
    const float a = (float) juce::jmax(mapArea.getHeight() - 60, 0);
    return { axis().x(s.freq), (float) mapArea.getY() + 30.0f + a / 2.0f - 0.4f * a * (float) gain / 12.0f };
}

int DelayPage::bandAt(juce::Point<float> p) const
{
    int nearest = -1;
    // Starting at the reach keeps only orbs strictly closer than 16 px; on equal distances the
    // lower band wins.
    float nearestDistance = orbReachPx;
    for (int k = 0; k < rd::numBands; ++k)
    {
        if (!bandExists(k))
            continue;
        const float d = orbCentre(k).getDistanceFrom(p);
        if (d < nearestDistance)
        {
            nearest = k;
            nearestDistance = d;
        }
    }
    return nearest;
}

void DelayPage::rebuildStrips()
{
    std::vector<int> bands;
    std::vector<double> frequencies((size_t) rd::numBands, 0.0);
    for (int k = 0; k < rd::numBands; ++k)
        if (bandExists(k))
        {
            bands.push_back(k);
            frequencies[(size_t) k] = processor.getBandSettings(k).freq;
        }
    // std::sort is not stable, so bands at the same frequency have no fixed order.
    std::sort(bands.begin(), bands.end(),
              [&](int a, int b) { return frequencies[(size_t) a] < frequencies[(size_t) b]; });

    // All old strips, and the attachments they hold, are destroyed before new ones are made.
    while (!strips.empty())
        strips.pop_back();

    strips.push_back(std::make_unique<Strip>(*this, 0));
    for (const int k : bands)
        strips.push_back(std::make_unique<Strip>(*this, k + 1));
    for (auto& strip : strips)
        stripContainer.addAndMakeVisible(*strip);

    // If the selected band is gone, the selection falls back to the full-mix slot.
    if (selectedSlot > 0 && !bandExists(selectedSlot - 1))
        selectedSlot = 0;

    layoutStrips();
}

void DelayPage::timerCallback()
{
    // A mask is never negative, so the initial -1 always differs. The mask is recorded only at the
    // rebuild, so the request repeats on every tick until it is due.
    if (existingBandMask() != usedBandMask)
        stripRebuild.request();
    // Strips hold the attachments of the controls on them; one destroyed
    // under a held knob would end its drag and leave the gesture open.
    if (stripRebuild.isDue(*this))
    {
        usedBandMask = existingBandMask();
        rebuildStrips();
    }
    for (auto& strip : strips)
        strip->noteTint();

    // While hidden, strips still note their tint, but nothing is enabled or repainted.
    if (!isShowing())
        return;

    for (auto& strip : strips)
        strip->timeKnob.slider.setEnabled(strip->syncBox.getSelectedItemIndex() < 1);
    for (const auto& area : liveRegion())
        repaint(area);
}

juce::RectangleList<int> DelayPage::liveRegion() const
{
    juce::RectangleList<int> region;
    region.add(mapArea);
    const auto shown = viewport.getBounds();
    for (const auto& strip : strips)
    {
        if (strip->retinted)
        {
            // Converted to page coordinates and clipped to the viewport, so parts scrolled out of
            // view are not repainted.
            region.add(getLocalArea(strip.get(), strip->getLocalBounds()).getIntersection(shown));
            continue;
        }
        region.add(getLocalArea(strip.get(), strip->headerArea()).getIntersection(shown));
    }
    return region;
}

void DelayPage::selectSlot(int slot, bool notify)
{
    selectedSlot = slot;
    scrollToSelection();
    repaint(mapArea);
    if (notify && slot >= 1 && onBandSelected)
        onBandSelected(slot - 1);
}

void DelayPage::setSelectedBand(int band)
{
    if (band < 0 || !bandExists(band))
        return;
    selectedSlot = band + 1;
    scrollToSelection();
    repaint(mapArea);
}

// Every strip repaints because selection changes the glow of the old and the new one. Only the
// selected strip is scrolled into view with a 4 px margin: view 0..400, strip 528..704 gives x =
// 308.
void DelayPage::scrollToSelection()
{
    for (auto& strip : strips)
    {
        strip->repaint();
        if (strip->slot != selectedSlot)
            continue;
        const auto v = viewport.getViewArea();
        int x = v.getX();
        if (strip->getX() < v.getX())
            x = strip->getX() - 4;
        else if (strip->getRight() > v.getRight())
            x = strip->getRight() - v.getWidth() + 4;
        viewport.setViewPosition(x, 0);
    }
}

void DelayPage::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.position;
    // A half-open test: the right and bottom edges lie outside the map.
    const bool inMap = p.x >= (float) mapArea.getX() && p.y >= (float) mapArea.getY()
                       && p.x < (float) mapArea.getRight() && p.y < (float) mapArea.getBottom();
    if (!inMap)
        return;
    const int band = bandAt(p);
    if (band >= 0)
        selectSlot(band + 1, true);
}

void DelayPage::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    topBarArea = { 0, 0, w, juce::jmin(h, 40) };
    const int t = topBarArea.getHeight();
    const int r = h - t;
    // Map height: 130 px when less than 362 px remain, otherwise 36 % capped at 260 (500 px left
    // gives 180, 800 gives 260), never more than what remains.
    int m = r < 362 ? 130 : juce::jmin(r * 36 / 100, 260);
    m = juce::jmin(m, r);
    mapArea = { 0, t, w, m };
    viewport.setBounds(6, t + m + 6, juce::jmax(w - 12, 0), juce::jmax(r - m - 12, 0));

    auto row = juce::Rectangle<int>(12, 7, juce::jmax(w - 24, 0), juce::jmax(t - 14, 0));
    delayButton.setBounds(row.removeFromLeft(110));
    row.removeFromLeft(10);
    masterLabel.setBounds(row.removeFromLeft(96));
    masterSlider.setBounds(row.removeFromLeft(220));
    row.removeFromLeft(20);
    helpLabel.setBounds(row);

    layoutStrips();
}

void DelayPage::layoutStrips()
{
    const int n = (int) strips.size();
    // Strips are at least 102 px tall even in a shorter viewport; the container is as wide as the
    // strips need (5 strips: 888 px) but never narrower than the viewport.
    const int h = juce::jmax(viewport.getHeight() - viewport.getScrollBarThickness(), 102);
    stripContainer.setBounds(stripContainer.getX(), stripContainer.getY(),
                             juce::jmax(viewport.getWidth(), stripWidth * n + 8), h - 2);
    for (int i = 0; i < n; ++i)
        strips[(size_t) i]->setBounds(4 + stripWidth * i, 4, stripWidth, h - 8);
}
