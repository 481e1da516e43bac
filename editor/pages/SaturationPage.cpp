// The saturation page's controls, layout and mouse handling; its drawing is
// in SaturationDisplay.cpp.

#include "editor/pages/SaturationPage.h"

#include "editor/GlassPainters.h"
#include "parameters/ChoiceLists.h"
#include "parameters/ParamIds.h"
#include "processor/ResonidaProcessor.h"

namespace
{
// Half-width, in pixels, of the zone around a crossover line that counts as its handle.
// crossoverAt compares the horizontal distance against it, so a point 5.9 px away hits the handle
// and one 6 px away does not.
constexpr float handleReachPx = 6.0f;
// Captions of the six band knobs, indexed like knobs and knobSuffixes in the header, so each
// caption must stay at the same position as its parameter suffix.
constexpr std::array<const char*, 6> knobCaptions { "DRIVE", "DYNAMICS", "TONE", "FEEDBACK", "MIX", "LEVEL" };
// Value each band knob returns to on double-click, indexed like knobCaptions; selectBand applies
// it again after every rebinding.
constexpr std::array<double, 6> knobDoubleClickValues { 6.0, 0.0, 0.0, 0.0, 100.0, 0.0 };
} // namespace

// The top bar binds to the section-wide "sat_" parameters once, while the band strip's controls
// are only created here; selectBand(0) gives them their first binding before the timer starts.
SaturationPage::SaturationPage(ResonidaProcessor& p) : ModulePage(p)
{
    addAndMakeVisible(satOnButton);
    bind(satOnAttachment, "sat_on", satOnButton);

    addCaption(bandsLabel, "BANDS");
    // Item ids equal the number shown, 1 to 6, because a ComboBox reserves id 0 for no selection.
    for (int i = 1; i <= 6; ++i)
        bandsBox.addItem(juce::String(i), i);
    addAndMakeVisible(bandsBox);
    bind(bandsAttachment, "sat_bands", bandsBox);

    addCaption(oversamplingLabel, "OVERSAMPLING");
    // Ids start at 1 for the same reason: id 0 would mean no selection.
    oversamplingBox.addItemList(rd::oversamplingNames, 1);
    addAndMakeVisible(oversamplingBox);
    bind(oversamplingAttachment, "sat_os", oversamplingBox);

    addCaption(mixLabel, "MIX");
    mixSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    mixSlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 56, 20);
    addAndMakeVisible(mixSlider);
    bind(mixAttachment, "sat_mix", mixSlider);
    // After binding: the attachment sets the parameter's default here.
    mixSlider.setDoubleClickReturnValue(true, 100.0);

    // Filled but not bound: its attachment belongs to a band and is made in selectBand.
    styleBox.addItemList(rd::saturationStyles, 1);
    addAndMakeVisible(styleBox);

    bandOnButton.setClickingTogglesState(true);
    bandSoloButton.setClickingTogglesState(true);
    addAndMakeVisible(bandOnButton);
    addAndMakeVisible(bandSoloButton);

    // Bound to band 0 by selectBand below.
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        auto& knob = *knobs[k];
        // The palette(0) colour is only a starting value; selectBand replaces each knob's fill
        // colour with the selected band's colour.
        knob.setUp(*this, apvts, knobCaptions[k], "", knobDoubleClickValues[k], glass::palette(0), nullptr, 70, 18);
        knob.caption.setFont(juce::Font(11.0f));
    }

    selectBand(0);
    // Each tick checks the band count against the selected band and repaints the display and the
    // preview.
    startTimerHz(20);
}

SaturationPage::~SaturationPage()
{
    // A page closed in the middle of a crossover drag still closes the
    // host's gesture.
    if (dragCrossover >= 0)
        if (auto* parameter = crossoverParameter(dragCrossover))
            parameter->endChangeGesture();
}

// Crossover parameter ids count from 1, so index 0 maps to "sat_x1". A missing id yields null,
// which every caller checks.
juce::RangedAudioParameter* SaturationPage::crossoverParameter(int index) const
{
    return apvts.getParameter("sat_x" + juce::String(index + 1));
}

SaturationCrossovers SaturationPage::currentCrossovers() const
{
    // Built fresh on each call from the processor's settings and current rate, so handles and
    // columns follow automation and rate changes without any cached copy.
    return SaturationCrossovers::fromSettings(processor.readSaturationSettings(false),
                                              processor.currentSampleRate.load(std::memory_order_relaxed));
}

pages::FrequencyAxis SaturationPage::axis() const
{
    return { (float) graphArea.getX(), (float) graphArea.getWidth() };
}

void SaturationPage::selectBand(int band)
{
    // Every old binding goes before any new one is made, so no control ever
    // writes its new band's value into the band it leaves.
    styleAttachment.reset();
    bandOnAttachment.reset();
    bandSoloAttachment.reset();
    for (auto* knob : knobs)
        knob->attachment.reset();

    selectedBand = band;

    bind(styleAttachment, rd::satBandParamID(band, "style"), styleBox);
    bind(bandOnAttachment, rd::satBandParamID(band, "on"), bandOnButton);
    bind(bandSoloAttachment, rd::satBandParamID(band, "solo"), bandSoloButton);

    // band % 12 picks the palette entry, so band 3 takes entry 3 and its knobs share that colour.
    const auto colour = glass::palette(band % 12);
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        auto& knob = *knobs[k];
        bind(knob.attachment, rd::satBandParamID(band, knobSuffixes[k]), knob.slider);
        // Set after bind, because binding resets the double-click value to the parameter's
        // default.
        knob.slider.setDoubleClickReturnValue(true, knobDoubleClickValues[k]);
        knob.slider.setColour(juce::Slider::rotarySliderFillColourId, colour);
    }
    repaint();
}

int SaturationPage::crossoverAt(juce::Point<float> p) const
{
    if (!graphArea.toFloat().contains(p))
        return -1;
    const auto xo = currentCrossovers();
    const auto ax = axis();
    // Scans upward and returns the first handle in reach, which is why overlapping handles resolve
    // to the lowest index.
    for (int i = 0; i < xo.count; ++i)
        if (std::abs(ax.x(xo.hz[(size_t) i]) - p.x) < handleReachPx)
            return i;
    return -1;
}

int SaturationPage::bandAtX(float x) const
{
    const auto xo = currentCrossovers();
    const auto ax = axis();
    int band = 0;
    // Counts the crossovers left of x. With crossovers at x = 100 and 200, x = 150 passes the
    // first and stops at the second, giving band 1. An x exactly on a crossover stays in the lower
    // band because the comparison is strict.
    while (band < xo.count && x > ax.x(xo.hz[(size_t) band]))
        ++band;
    return band;
}

void SaturationPage::mouseMove(const juce::MouseEvent& e)
{
    const int h = crossoverAt(e.position);
    // Cursor and repaint change only when the hovered handle changes, not on every move.
    if (h == hoverCrossover)
        return;
    hoverCrossover = h;
    setMouseCursor(h >= 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
    repaint(graphArea);
}

void SaturationPage::mouseDown(const juce::MouseEvent& e)
{
    if (!graphArea.toFloat().contains(e.position))
        return;

    // Set even to -1, so a later drag knows whether it started on a handle.
    dragCrossover = crossoverAt(e.position);
    if (dragCrossover >= 0)
    {
        // The gesture spans the whole drag, also for a right-button drag.
        if (auto* parameter = crossoverParameter(dragCrossover))
            parameter->beginChangeGesture();
        return;
    }

    // A press between handles selects the band under it first, so a popup-menu click also moves
    // the strip to the band whose menu opens.
    const int band = bandAtX(e.position.x);
    selectBand(band);
    if (e.mods.isPopupMenu())
        showStyleMenu(band);
}

void SaturationPage::mouseDrag(const juce::MouseEvent& e)
{
    // Drags that began off a handle, or outside the display, move nothing.
    if (dragCrossover < 0)
        return;
    auto* parameter = crossoverParameter(dragCrossover);
    if (parameter == nullptr)
        return;

    const auto xo = currentCrossovers();
    // The mouse x becomes a frequency on the axis, and the crossover set turns that frequency into
    // this handle's target. The parameter's own range then maps the target to 0..1.
    const double hz = xo.dragTarget(dragCrossover, axis().frequency(e.position.x));
    parameter->setValueNotifyingHost(parameter->convertTo0to1((float) hz));
}

void SaturationPage::mouseUp(const juce::MouseEvent&)
{
    if (dragCrossover >= 0)
        if (auto* parameter = crossoverParameter(dragCrossover))
            parameter->endChangeGesture();
    // Cleared after the gesture ends, so neither a stray mouseUp nor the destructor ends it a
    // second time.
    dragCrossover = -1;
}

void SaturationPage::showStyleMenu(int band)
{
    const auto id = rd::satBandParamID(band, "style");
    const auto* raw = apvts.getRawParameterValue(id);
    // The stored value is cast to an index. -1 for a missing parameter ticks no item.
    const int current = raw != nullptr ? (int) raw->load() : -1;

    juce::PopupMenu menu;
    // A menu shown at the mouse position has no target component to take the
    // editor's look from.
    menu.setLookAndFeel(&getLookAndFeel());
    menu.addSectionHeader("Band " + juce::String(band + 1) + " style");
    for (int k = 0; k < rd::saturationStyles.size(); ++k)
        menu.addItem(k + 1, rd::saturationStyles[k], true, k == current);

    menu.showMenuAsync(juce::PopupMenu::Options().withMousePosition(),
                       [page = juce::Component::SafePointer<SaturationPage>(this), id](int result) {
                           if (page == nullptr || result == 0)
                               return;
                           if (auto* parameter = page->apvts.getParameter(id))
                           {
                               parameter->beginChangeGesture();
                               // result - 1 restores the style index, written as one complete
                               // gesture.
                               parameter->setValueNotifyingHost(parameter->convertTo0to1((float) (result - 1)));
                               parameter->endChangeGesture();
                           }
                       });
}

void SaturationPage::timerCallback()
{
    const int n = (int) processor.satParams[rd::SatCol::bands]->load(std::memory_order_relaxed);
    if (selectedBand > n)
        reselect.request();
    // Rebinding while a knob of the band is held would cut its drag short and
    // leave the host's gesture open.
    if (reselect.isDue(*this) && selectedBand > n)
        selectBand(n);

    // Each live area is repainted on its own, so the top bar and the strip controls between them
    // are not redrawn.
    for (const auto& area : liveRegion())
        repaint(area);
}

juce::RectangleList<int> SaturationPage::liveRegion() const
{
    juce::RectangleList<int> region;
    for (const auto area : { graphArea, previewArea })
    {
        // Clipped to the page, and empty areas are skipped, as happens before resized has given
        // the areas a size.
        const auto visible = area.getIntersection(getLocalBounds());
        if (!visible.isEmpty())
            region.addWithoutMerging(visible);
    }
    return region;
}

void SaturationPage::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // The top bar takes up to 40 px and the strip up to 140 px of the rest; the graph gets what
    // remains. For h = 500 that is 40, 140 and 320; for h = 100 it is 40, 60 and 0.
    const int t = juce::jmin(h, 40);
    const int s = juce::jmin(h - t, 140);
    topBarArea = { 0, 0, w, t };
    bandStripArea = { 0, h - s, w, s };
    graphArea = { 0, t, w, h - t - s };

    // Top bar controls are laid left to right inside 12 px side margins and 7 px top and bottom
    // margins.
    auto r = topBarArea.reduced(12, 7);
    satOnButton.setBounds(r.removeFromLeft(120));
    r.removeFromLeft(16);
    bandsLabel.setBounds(r.removeFromLeft(50));
    bandsBox.setBounds(r.removeFromLeft(60).reduced(4, 0));
    r.removeFromLeft(12);
    oversamplingLabel.setBounds(r.removeFromLeft(100));
    oversamplingBox.setBounds(r.removeFromLeft(70).reduced(4, 0));
    r.removeFromLeft(12);
    mixLabel.setBounds(r.removeFromLeft(36));
    mixSlider.setBounds(r.removeFromLeft(220));

    auto strip = bandStripArea.reduced(12, 10);
    strip.removeFromLeft(64); // the band's dot and name are painted here
    auto column = strip.removeFromLeft(150);
    styleBox.setBounds(column.removeFromTop(26));
    column.removeFromTop(14);
    auto buttons = column.removeFromTop(28);
    bandOnButton.setBounds(buttons.removeFromLeft(70));
    bandSoloButton.setBounds(buttons.removeFromRight(70));
    strip.removeFromLeft(16);

    // The curve preview is a square at the strip's right, as large as the remaining height or
    // width allows. The knobs then take 80 px cells from the left, so all six need 480 px.
    const int side = juce::jmin(strip.getWidth(), strip.getHeight());
    previewArea = strip.removeFromRight(side).reduced(4);

    for (auto* knob : knobs)
    {
        auto cell = strip.removeFromLeft(80);
        knob->caption.setBounds(cell.removeFromTop(16));
        knob->slider.setBounds(cell);
    }
}
