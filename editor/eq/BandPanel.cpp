/*
 * Builds and drives the band editing strip. The constructor creates every control hidden. showBand
 * and bindTo attach the controls to one band's parameters, or hide them all for band -1. The 10 Hz
 * timer performs any deferred rebind; otherwise it runs refresh, which enables controls by shape
 * and dynamics and updates Solo and the echo read-out. resized lays out fixed-width columns left
 * to right through Columns, and paint draws the background, accent line, orb, title and two
 * dividers placed from the laid-out controls.
 */
#include "editor/eq/BandPanel.h"

#include "editor/GlassFonts.h"
#include "editor/GlassPainters.h"
#include "parameters/ChoiceLists.h"
#include "parameters/ParamIds.h"
#include "processor/ResonidaProcessor.h"

namespace
{
// The caption and double-click value of one knob, paired with BandPanel::knobs by index.
struct KnobRow
{
    const char* caption;
    double doubleClickValue;
};

// In the order of BandPanel::knobs.
constexpr KnobRow knobRows[8] = {
    { "FREQ", 1000.0 },    { "GAIN", 0.0 },  { "Q", 1.0 },       { "THRESHOLD", -24.0 },
    { "RANGE", -6.0 },     { "RATIO", 3.0 }, { "ATTACK", 10.0 }, { "RELEASE", 120.0 },
};

// In the order of BandPanel::toggles.
constexpr const char* toggleTexts[5] = { "Bypass", "Dynamic", "Sidechain", "Spectral", "Delay" };

// The accent of the top line while no band is shown.
const juce::Colour noBandAccent { 0xff3a4454u };

// Hands out column widths from the left of the inner area; a column gets
// what is left when that is less than it asks for.
class Columns
{
public:
    // A negative width is treated as zero, so every later take returns an empty range.
    Columns(int x, int width) : next(x), left(juce::jmax(0, width)) {}

    juce::Range<int> take(int width)
    {
        // With 100 px left, take(130) gets 100, and every later take gets an empty range at the
        // right edge.
        const int taken = juce::jlimit(0, left, width);
        next += taken;
        left -= taken;
        return { next - taken, next };
    }

private:
    int next, left;
};
} // namespace

BandPanel::BandPanel(ResonidaProcessor& p) : processor(p)
{
    // Item ids start at 1, since 0 is not a valid ComboBox item id.
    shapeBox.addItemList(rd::shapeNames, 1);
    slopeBox.addItemList(rd::slopeNames, 1);
    placementBox.addItemList(rd::placementNames, 1);
    // Added hidden: bindTo makes these visible only once a band is shown.
    addChildComponent(shapeBox);
    addChildComponent(slopeBox);
    addChildComponent(placementBox);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = *knobs[i];
        knob.slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        knob.slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 70, 18);
        // Set here before any attachment exists; bindTo sets it again after each rebind.
        knob.slider.setDoubleClickReturnValue(true, knobRows[i].doubleClickValue);
        // The glass knob's shadow costs well over a millisecond to draw; kept
        // as an image, it is drawn again only when the knob changes.
        knob.slider.setBufferedToImage(true);
        addChildComponent(knob.slider);
        knob.caption.setText(knobRows[i].caption, juce::dontSendNotification);
        knob.caption.setJustificationType(juce::Justification::centred);
        knob.caption.setFont(juce::Font(11.0f));
        addChildComponent(knob.caption);
    }

    // toggleTexts follows the order of toggles, so index i names each button.
    for (size_t i = 0; i < toggles.size(); ++i)
        toggles[i]->button.setButtonText(toggleTexts[i]);
    spectralToggle.button.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffff375fu));
    delayToggle.button.setTooltip("Echo just this band's frequencies. Set it up on the Delay tab.");
    editDelayButton.setTooltip("Open this band's echo settings on the Delay tab.");
    // The editor may leave onEditDelay unset; the click then does nothing.
    editDelayButton.onClick = [this] {
        if (onEditDelay)
            onEditDelay();
    };
    addChildComponent(editDelayButton);

    echoLabel.setJustificationType(juce::Justification::centred);
    echoLabel.setFont(juce::Font(10.5f));
    echoLabel.setColour(juce::Label::textColourId, juce::Colour(0x99ffffffu));
    addChildComponent(echoLabel);

    for (auto* toggle : toggles)
    {
        toggle->button.setClickingTogglesState(true);
        addChildComponent(toggle->button);
    }

    deleteButton.onClick = [this] {
        if (onDelete)
            onDelete();
    };
    addChildComponent(deleteButton);
    // Not a toggling button: its state only mirrors "solo_band".
    soloButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffff9f0au));
    // The click only writes the parameter; refresh on a later tick sets the lit state from it.
    soloButton.onClick = [this] { toggleSolo(); };
    addChildComponent(soloButton);
    bypassToggle.button.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffff453au));
    sidechainToggle.button.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffbf5af2u));

    startTimerHz(10);
}

BandPanel::~BandPanel()
{
    stopTimer();
}

void BandPanel::showBand(int newBand)
{
    requestedBand = newBand;
    // The request is recorded first. isDue tells whether it may run now; if not, the timer runs it
    // later with the latest requestedBand, so quick successive calls bind only the last band.
    pendingRebind.request();
    if (pendingRebind.isDue(*this))
        bindTo(requestedBand);
}

void BandPanel::bindTo(int newBand)
{
    // Every old attachment goes before any new one is built, so none of them
    // passes the new band's values to the band being left.
    shapeAttachment.reset();
    slopeAttachment.reset();
    placementAttachment.reset();
    for (auto* knob : knobs)
        knob->attachment.reset();
    for (auto* toggle : toggles)
        toggle->attachment.reset();

    band = newBand;

    // Any negative band hides the whole band section, and paint shows its hint text instead.
    const bool shown = band >= 0;
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &shapeBox, &slopeBox, &placementBox, &deleteButton, &soloButton, &editDelayButton, &echoLabel })
        c->setVisible(shown);
    for (auto* knob : knobs)
    {
        knob->slider.setVisible(shown);
        knob->caption.setVisible(shown);
    }
    for (auto* toggle : toggles)
        toggle->button.setVisible(shown);

    if (shown)
    {
        auto& state = processor.apvts;
        pages::rebind(shapeAttachment, state, rd::bandParamID(band, "shape"), shapeBox);
        pages::rebind(slopeAttachment, state, rd::bandParamID(band, "slope"), slopeBox);
        pages::rebind(placementAttachment, state, rd::bandParamID(band, "place"), placementBox);
        for (size_t i = 0; i < knobs.size(); ++i)
        {
            auto& knob = *knobs[i];
            pages::rebind(knob.attachment, state, rd::bandParamID(band, knob.suffix), knob.slider);
            // Palette colours repeat every 12 bands.
            knob.slider.setColour(juce::Slider::rotarySliderFillColourId, glass::palette(band % 12));
            // The attachment sets the parameter's default as the double-click value.
            knob.slider.setDoubleClickReturnValue(true, knobRows[i].doubleClickValue);
        }
        for (auto* toggle : toggles)
            pages::rebind(toggle->attachment, state, rd::bandParamID(band, toggle->suffix), toggle->button);
    }

    // Refreshing here applies the new band's enabled states without waiting for the timer.
    refresh();
    repaint();
}

void BandPanel::timerCallback()
{
    if (pendingRebind.isDue(*this))
    {
        // bindTo runs refresh itself, so this tick stops here.
        bindTo(requestedBand);
        return;
    }
    refresh();
}

void BandPanel::refresh()
{
    // Guards the bandParams index for no band and for out-of-range bands.
    if (band < 0 || band >= rd::numBands)
        return;

    const auto& row = processor.bandParams[(size_t) band];
    const int shape = (int) rd::valueOf(row[rd::BandCol::shape]);
    const bool gainShape = rd::isGainCarrying(shape);
    // Dynamics count only for gain-carrying shapes, whatever the switch reads, so a cut band's
    // threshold and timing knobs stay disabled.
    const bool dynamic = rd::valueOf(row[rd::BandCol::dyn]) > 0.5f && gainShape;

    slopeBox.setEnabled(shape == (int) rd::Shape::lowCut || shape == (int) rd::Shape::highCut);
    gainKnob.slider.setEnabled(gainShape);
    dynamicToggle.button.setEnabled(gainShape);
    for (auto* knob : { &thresholdKnob, &rangeKnob, &ratioKnob, &attackKnob, &releaseKnob })
        knob->slider.setEnabled(dynamic);
    sidechainToggle.button.setEnabled(dynamic);
    spectralToggle.button.setEnabled(dynamic);

    // solo_band holds band + 1, with 0 for none: band 2 is soloed when it reads 3.
    soloButton.setToggleState((int) rd::valueOf(processor.soloBandParam) - 1 == band, juce::dontSendNotification);

    const auto colour = glass::palette(band % 12);
    dynamicToggle.button.setColour(juce::TextButton::buttonOnColourId, colour);
    delayToggle.button.setColour(juce::TextButton::buttonOnColourId, colour);

    // Band b's echo uses delay slot b + 1; its on switch is at index slotBase + perSlot × slot +
    // slotOn.
    const int slot = band + 1;
    const bool echoOn = rd::valueOf(processor.delayParams[(size_t) (rd::DelayCol::slotBase + rd::DelayCol::perSlot * slot
                                                                    + rd::DelayCol::slotOn)])
                        > 0.5f;
    // The full delay settings are read only while this band's echo is on.
    const auto summary = echoOn ? echoSummary(processor.readDelaySettings(false).slot[(size_t) slot], true)
                                : echoSummary({}, false);
    echoLabel.setText(summary, juce::dontSendNotification);
}

juce::String BandPanel::echoSummary(const rd::DelaySlotSettings& slot, bool switchOn)
{
    if (!switchOn)
        return "No echo";

    juce::String timing;
    // Sync 0 means a free time in milliseconds; other values index the sync names, and one past
    // the list leaves the timing empty. With sync 0, 250.4 ms and feedback 0.35, the text is "250
    // ms, 35% fb".
    if (slot.sync < 1)
        timing = juce::String(juce::roundToInt(slot.timeMs)) + " ms";
    else if (slot.sync < rd::delaySyncNames.size())
        timing = rd::delaySyncNames[slot.sync];
    return timing + ", " + juce::String(juce::roundToInt(slot.feedback * 100.0f)) + "% fb";
}

void BandPanel::toggleSolo()
{
    auto* solo = processor.apvts.getParameter("solo_band");
    if (solo == nullptr || band < 0)
        return;
    const float current = rd::valueOf(processor.soloBandParam);
    // Clicking the soloed band clears solo to 0; clicking any other band solos it and replaces the
    // previous one.
    const float next = (int) current - 1 == band ? 0.0f : (float) (band + 1);
    // The begin and end gesture pair lets the host record the change as one edit.
    solo->beginChangeGesture();
    solo->setValueNotifyingHost(solo->convertTo0to1(next));
    solo->endChangeGesture();
}

void BandPanel::resized()
{
    // Inner area: 12-px margins left and right, 10-px margins top and bottom.
    const int w = juce::jmax(0, getWidth() - 24);
    const int h = juce::jmax(0, getHeight() - 20);
    Columns columns(12, w);

    columns.take(64); // the orb and the band's title are painted here

    const auto combo = columns.take(130);
    {
        int y = 10;
        int left = h;
        auto down = [&](int height) {
            const int taken = juce::jlimit(0, left, height);
            y += taken;
            left -= taken;
            return juce::Range<int>(y - taken, y);
        };
        // The three 24-px boxes share the height with two equal gaps: with h = 120, gap = 24, and
        // the boxes sit at y = 10, 58 and 106. If h < 72 the negative gap takes nothing, and the
        // boxes stack with no space between them.
        const int gap = (h - 72) / 2;
        auto place = [&](juce::ComboBox& box) {
            const auto ys = down(24);
            box.setBounds(combo.getStart(), ys.getStart(), combo.getLength(), ys.getLength());
        };
        place(shapeBox);
        down(gap);
        place(slopeBox);
        down(gap);
        place(placementBox);
    }
    columns.take(12);

    const int captionHeight = juce::jmin(h, 16);
    auto placeKnob = [&](Knob& knob) {
        const auto xs = columns.take(76);
        knob.caption.setBounds(xs.getStart(), 10, xs.getLength(), captionHeight);
        // A caption of at most 16 px sits on top, and the knob fills the rest of the inner height.
        knob.slider.setBounds(xs.getStart(), 10 + captionHeight, xs.getLength(), h - captionHeight);
    };

    // Fixed-size buttons stay centred on their column when it is narrower.
    const int top = 10 + (h - 100) / 2;
    auto placeButtons = [&](int columnWidth, int buttonWidth, std::initializer_list<juce::Component*> rows) {
        const auto xs = columns.take(columnWidth);
        // When the column got less than buttonWidth, x moves left by half the shortfall: a 90-px
        // button in a 70-px column starts 10 px before the column.
        const int x = xs.getStart() - (buttonWidth - xs.getLength()) / 2;
        int y = top;
        for (auto* c : rows)
        {
            c->setBounds(x, y, buttonWidth, 28);
            y += 36;
        }
    };

    placeKnob(freqKnob);
    placeKnob(gainKnob);
    placeKnob(qKnob);
    columns.take(8);
    placeButtons(80, 80, { &bypassToggle.button, &soloButton, &deleteButton });
    columns.take(20);
    placeButtons(90, 90, { &dynamicToggle.button, &spectralToggle.button, &sidechainToggle.button });
    columns.take(8);
    for (auto* knob : { &thresholdKnob, &rangeKnob, &ratioKnob, &attackKnob, &releaseKnob })
        placeKnob(*knob);
    // The divider sits in the middle of the 20-px spacer before the echo column.
    echoDividerX = columns.take(20).getEnd() - 10;
    placeButtons(100, 100, { &delayToggle.button, &echoLabel, &editDelayButton });
}

void BandPanel::paint(juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();
    const int w = juce::jmax(0, W - 24);
    const int h = juce::jmax(0, H - 20);

    g.setGradientFill(glass::verticalGradient(juce::Colour(0xff1a2029u), 0.0f, juce::Colour(0xff0c0f13u), (float) H));
    g.fillAll();

    const auto accent = band >= 0 ? glass::palette(band % 12) : noBandAccent;
    juce::ColourGradient line(accent.withAlpha(0.0f), 0.0f, 0.0f, accent.withAlpha(0.0f), (float) W, 0.0f, false);
    line.addColour(0.5, accent);
    g.setGradientFill(line);
    g.fillRect(0.0f, 0.0f, (float) W, 1.5f);
    g.setOpacity(0.25f);
    // A wider, faint band under the 1.5-px accent line, drawn with the same gradient.
    g.fillRect(0.0f, 0.0f, (float) W, 6.0f);
    g.setOpacity(1.0f);

    if (band < 0)
    {
        g.setColour(juce::Colour(0x88ffffffu));
        g.setFont(juce::Font(14.0f));
        g.drawText("Click a band to edit it. Double-click the graph to add one.", getLocalBounds(),
                   juce::Justification::centred, true);
        return;
    }

    const int titleWidth = juce::jmin(w, 64);
    // The orb sits 12 px above the middle of the inner height, centred in the title column of at
    // most 64 px; the band title starts at that middle.
    const juce::Point<float> orbCentre { (float) (12 + titleWidth / 2), (float) (10 + h / 2 - 12) };
    const auto orb = juce::Rectangle<float>(18.0f, 18.0f).withCentre(orbCentre);
    // Its glow and shadow reach well beyond the orb itself.
    orbLayer.draw(g, orb.expanded(30.0f), EqGraphLayer::makeKey(band, orb.getX(), orb.getY()),
                  [&](juce::Graphics& layer) { glass::drawOrb(layer, orb, accent, true, false); });

    g.setColour(juce::Colours::white);
    g.setFont(glass::boldFont(13.0f));
    g.drawText("BAND " + juce::String(band + 1), juce::Rectangle<int>(12, 10 + h / 2, titleWidth, h - h / 2),
               juce::Justification::centredTop, true);

    // The dividers run from 12 px below the top to 12 px above the bottom, and are drawn only if
    // that leaves some height.
    if (H - 12 > 12)
    {
        g.setColour(juce::Colour(0xff2a2f38u));
        // The first divider falls 10 px left of the Dynamic column, in the middle of its 20-px
        // spacer.
        for (const int x : { dynamicToggle.button.getX() - 10, echoDividerX })
            g.fillRect(x, 12, 1, H - 24);
    }
}
