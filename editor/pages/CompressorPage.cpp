/*
 * Builds the compressor page. It has a top row of switches and shape menus, twelve knobs described
 * by the knobRows table, and the scope's row with trigger, length and test-tone controls, all laid
 * out around the transfer-curve and scope displays. A 30 Hz timer decays the held reduction, scans
 * for trigger hits, mirrors the processor's test-tone flag on its button, and repaints only the
 * areas that can change while the page is showing. The test tone's levels and period live in
 * atomics on the processor, which the sliders read when built and write on each change. Hiding or
 * destroying the page turns the tone off and closes any open handle gesture.
 */
#include "editor/pages/CompressorPage.h"

#include "editor/GlassFonts.h"
#include "editor/GlassPainters.h"
#include "parameters/ChoiceLists.h"
#include "processor/ResonidaProcessor.h"

namespace
{
const juce::Colour levelAccent { 0xff32d7ffu };
const juce::Colour timeAccent { 0xffff375fu };
const juce::Colour gainAccent { 0xff0a84ffu };
const juce::Colour detectorAccent { 0xff30d158u };
const juce::Colour testToneAccent { 0xffffd60au };

const char* const shapeTooltip = "Smooth: fast then easing in (classic). Linear: steady speed. Punchy: slow start, fast "
                                 "finish (lets transients through). S-Curve: eases in and out.";

// knob is a pointer to a PageKnob member, so a single loop in buildKnobs can set up each row's
// knob on this page.
struct KnobRow
{
    PageKnob CompressorPage::*knob;
    const char* caption;
    const char* parameterId;
    double doubleClickValue;
    juce::Colour accent;
    const char* tooltip;
};

// Every double-click value is the parameter's default.
const KnobRow knobRows[] = {
    { &CompressorPage::thresholdKnob, "THRESHOLD", "comp_thresh", -18.0, levelAccent, nullptr },
    { &CompressorPage::ratioKnob, "RATIO", "comp_ratio", 4.0, levelAccent, nullptr },
    { &CompressorPage::kneeKnob, "KNEE", "comp_knee", 6.0, levelAccent, nullptr },
    { &CompressorPage::curveKnob, "CURVE", "comp_curve", 0.0, levelAccent,
      "Bends the curve above the threshold. Positive grabs hard at first then eases; negative squashes harder the "
      "louder it gets." },
    { &CompressorPage::attackKnob, "ATTACK", "comp_attack", 10.0, timeAccent, nullptr },
    { &CompressorPage::releaseKnob, "RELEASE", "comp_release", 150.0, timeAccent, nullptr },
    { &CompressorPage::driveKnob, "DRIVE", "comp_drive", 0.0, gainAccent,
      "Pushes more level into the compressor. The output is matched, so loudness only changes once compression "
      "starts." },
    { &CompressorPage::makeupKnob, "MAKEUP", "comp_makeup", 0.0, gainAccent, nullptr },
    { &CompressorPage::mixKnob, "MIX", "comp_mix", 100.0, gainAccent, nullptr },
    { &CompressorPage::scHighPassKnob, "SC HIGH-PASS", "comp_schpf", 20.0, detectorAccent,
      "Stops the bass from triggering the compressor (less pumping)." },
    { &CompressorPage::lookaheadKnob, "LOOKAHEAD", "comp_look", 0.0, detectorAccent,
      "Lets the compressor see peaks coming, so it can catch them softly. Adds a little delay." },
    { &CompressorPage::linkKnob, "STEREO LINK", "comp_link", 100.0, detectorAccent,
      "100% = left and right are compressed together, keeping the stereo image steady." },
};
} // namespace

CompressorPage::CompressorPage(ResonidaProcessor& p) : ModulePage(p)
{
    buildTopRow();
    buildKnobs();
    buildScopeControls();
    // The timer starts only after every control exists, because its callback touches them.
    startTimerHz(30);
}

// Closing the editor must never leave the user's audio replaced by the tone.
CompressorPage::~CompressorPage()
{
    stopTestSignal();
    // A drag the page did not see end still holds the host's gestures open.
    endGestures(dragHandle);
}

void CompressorPage::buildTopRow()
{
    addAndMakeVisible(compressorButton);
    bind(onAttachment, "comp_on", compressorButton);

    // The item IDs start at 1, since a ComboBox reserves ID 0 for no selection.
    detectorBox.addItemList(rd::compDetectorNames, 1);
    detectorBox.setTooltip("Feed-Forward: listens to the incoming sound (clean, precise). Feedback: listens to its own "
                           "output (smoother, more vintage).");
    addAndMakeVisible(detectorBox);
    bind(detectorAttachment, "comp_mode", detectorBox);

    sidechainButton.setTooltip("Let another track (sent to this plugin's sidechain) control the compression.");
    addAndMakeVisible(sidechainButton);
    bind(sidechainAttachment, "comp_sc", sidechainButton);

    for (auto* box : { &attackShapeBox, &releaseShapeBox })
    {
        box->addItemList(rd::compShapeNames, 1);
        box->setTooltip(shapeTooltip);
        addAndMakeVisible(*box);
    }
    addCaption(attackShapeLabel, "ATTACK SHAPE");
    addCaption(releaseShapeLabel, "RELEASE SHAPE");
    bind(attackShapeAttachment, "comp_ashape", attackShapeBox);
    bind(releaseShapeAttachment, "comp_rshape", releaseShapeBox);
}

void CompressorPage::buildKnobs()
{
    for (const auto& row : knobRows)
        setupKnob(this->*row.knob, row.caption, row.parameterId, row.doubleClickValue, row.accent, row.tooltip, 66, 18);
}

void CompressorPage::buildScopeControls()
{
    triggerButton.setClickingTogglesState(true);
    triggerButton.setColour(juce::TextButton::buttonOnColourId, timeAccent);
    triggerButton.setTooltip("Freeze the scope on each hit and measure attack and release times.");
    // Either way, a click forgets the hit shown: an armed trigger only reacts
    // to audio that arrives after it.
    triggerButton.onClick = [this] {
        // -1 means no hit is shown. Scanning resumes from the processor's current write count, so
        // earlier audio is ignored.
        triggerIndex = -1;
        scanPosition = processor.compHistoryWriteCount.load(std::memory_order_relaxed);
    };
    addAndMakeVisible(triggerButton);

    testToneButton.setClickingTogglesState(true);
    testToneButton.setColour(juce::TextButton::buttonOnColourId, testToneAccent);
    testToneButton.setTooltip("Replaces your audio with a 1 kHz tone that steps between two levels, so you can see "
                              "exactly how the compressor moves. Remember to turn it off!");
    // The button writes the processor's flag directly. timerCallback carries changes made
    // elsewhere back to the button.
    testToneButton.onClick = [this] { processor.testToneOn.exchange(testToneButton.getToggleState()); };
    addAndMakeVisible(testToneButton);

    scopeLengthBox.addItemList({ "0.25 s", "0.5 s", "1 s", "2 s", "4 s" }, 1);
    // Index 2 is "1 s".
    scopeLengthBox.setSelectedItemIndex(2, juce::dontSendNotification);
    addAndMakeVisible(scopeLengthBox);

    struct TestSlider
    {
        juce::Slider& slider;
        juce::Label& label;
        const char* text;
        double minimum, maximum;
        const char* suffix;
        int decimals;
        // Refers to the processor's atomic that holds this setting.
        std::atomic<float>& value;
    };
    const TestSlider testSliders[] = {
        { testToneHighSlider, testToneHighLabel, "HIGH", -40.0, 0.0, " dB", 1, processor.testToneHighDb },
        { testToneLowSlider, testToneLowLabel, "LOW", -60.0, -10.0, " dB", 1, processor.testToneLowDb },
        { testTonePeriodSlider, testTonePeriodLabel, "PERIOD", 100.0, 3000.0, " ms", 0, processor.testTonePeriodMs },
    };
    for (const auto& t : testSliders)
    {
        t.slider.setSliderStyle(juce::Slider::LinearHorizontal);
        t.slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 58, 18);
        t.slider.setRange(t.minimum, t.maximum);
        t.slider.setTextValueSuffix(t.suffix);
        // Continuous, but a 58-px box cannot show the seven decimals a slider
        // without an interval would print.
        t.slider.setNumDecimalPlacesToDisplay(t.decimals);
        t.slider.setColour(juce::Slider::rotarySliderFillColourId, testToneAccent);
        addAndMakeVisible(t.slider);
        addCaption(t.label, t.text, 10.5f);
    }
    // The skew puts 600 ms at the slider's midpoint within 100 to 3000 ms.
    testTonePeriodSlider.setSkewFactorFromMidPoint(600.0);

    // The levels live in the processor, so a page built again shows what was set before.
    for (const auto& t : testSliders)
        t.slider.setValue(t.value.load(), juce::dontSendNotification);
    for (const auto& t : testSliders)
        t.slider.onValueChange = [&slider = t.slider, &value = t.value] { value.exchange((float) slider.getValue()); };
}

//==============================================================================
rd::CompSettings CompressorPage::settings() const
{
    return processor.readCompSettings(false);
}

bool CompressorPage::isCompressorOn() const
{
    return rd::isOn(processor.compParams[rd::CompCol::on]);
}

void CompressorPage::stopTestSignal()
{
    processor.testToneOn.exchange(false);
}

// Unconditional: the demonstration mode sets the flag directly and the button
// only catches up on the next tick, so the button cannot say whether the tone
// is running.
void CompressorPage::visibilityChanged()
{
    if (isVisible())
        return;
    // The button is reset silently, and the flag is cleared directly by stopTestSignal.
    testToneButton.setToggleState(false, juce::dontSendNotification);
    stopTestSignal();

    // A hidden page may never see the release of a drag it started.
    endGestures(dragHandle);
    // Both handles are cleared, so a page shown again starts with no drag or hover.
    dragHandle = Handle::none;
    hoverHandle = Handle::none;
}

void CompressorPage::timerCallback()
{
    // Reductions are negative dB, so a deeper reduction takes over at once. A shallower one is
    // approached by 10% per tick: a hold of -10 with a current -2 becomes -9.
    reductionHold = juce::jmin(reductionHold * 0.9f, processor.compGainReductionDb.load(std::memory_order_relaxed));

    // Scanning runs even while the page is hidden, so hits keep being tracked.
    if (triggerButton.getToggleState())
        scanForHits();

    // Shows a flag set elsewhere (the demonstration mode) on the button.
    const bool toneOn = processor.testToneOn.load();
    if (testToneButton.getToggleState() != toneOn)
        testToneButton.setToggleState(toneOn, juce::dontSendNotification);

    // Everything below only repaints, so it is skipped while the page cannot be seen.
    if (!isShowing())
        return;

    for (const auto& area : curveTickArea())
        repaint(area);
    // Cleared after the repaints were queued, so the paints that follow collect fresh orb
    // positions.
    handlesDrawn.clear();
    repaint(scopeTraceArea());

    const int attackShape = rd::choiceIndex(processor.compParams[rd::CompCol::aShape]);
    const int releaseShape = rd::choiceIndex(processor.compParams[rd::CompCol::rShape]);
    // The icons are repainted only when a shape changes, expanded by 2 px to cover their outline.
    if (attackShape != lastAttackShape || releaseShape != lastReleaseShape)
    {
        lastAttackShape = attackShape;
        lastReleaseShape = releaseShape;
        repaint(attackIconArea.getSmallestIntegerContainer().expanded(2));
        repaint(releaseIconArea.getSmallestIntegerContainer().expanded(2));
    }

    // The off overlay and the dimmed curve.
    const bool on = isCompressorOn();
    if (on != lastOn)
    {
        lastOn = on;
        // The whole page is repainted, because the overlay covers both displays.
        repaint();
    }
}

// Nothing above the scope's control row moves, so a frame leaves the row
// and its controls alone.
juce::Rectangle<int> CompressorPage::scopeTraceArea() const
{
    return scopeArea.withTop(juce::jmax(scopeArea.getY(), scopeControlRow.getBottom()));
}

//==============================================================================
void CompressorPage::resized()
{
    const int W = getWidth();
    const int H = getHeight();

    // The top row takes 40 px and the knobs 140 px, each clamped to what is left, and the displays
    // take the rest. With H = 500 that is 40, 140 and 320. With W = 1000 the curve is min(400,
    // 360, 1000) = 360 px wide.
    const int th = juce::jmin(40, H);
    topRow = { 0, 0, W, th };
    const int kh = juce::jmin(140, H - th);
    const int restH = H - th - kh;
    knobArea = { 0, th + restH, W, kh };

    const int curveW = juce::jmin((2 * W) / 5, restH + 40, W);
    curveArea = { 0, th, curveW, restH };
    scopeArea = { curveW, th, W - curveW, restH };

    layoutTopRow();
    layoutScopeControls();
    layoutKnobs();
}

void CompressorPage::layoutTopRow()
{
    juce::Rectangle<int> row(12, 7, juce::jmax(getWidth() - 24, 0), juce::jmax(topRow.getHeight() - 14, 0));

    compressorButton.setBounds(row.removeFromLeft(130));
    row.removeFromLeft(10);
    detectorBox.setBounds(row.removeFromLeft(130));
    row.removeFromLeft(10);
    sidechainButton.setBounds(row.removeFromLeft(130));

    // The right-hand group is laid out from the right edge inward: release icon, release menu and
    // caption, then the attack set.
    releaseIconArea = row.removeFromRight(44).toFloat();
    row.removeFromRight(6);
    releaseShapeBox.setBounds(row.removeFromRight(100));
    releaseShapeLabel.setBounds(row.removeFromRight(96));
    row.removeFromRight(16);
    attackIconArea = row.removeFromRight(44).toFloat();
    row.removeFromRight(6);
    attackShapeBox.setBounds(row.removeFromRight(100));
    attackShapeLabel.setBounds(row.removeFromRight(90));
}

void CompressorPage::layoutScopeControls()
{
    // The scope less its margins and the title on the left.
    scopeControlRow = { scopeArea.getX() + 104, scopeArea.getY() + 8, juce::jmax(scopeArea.getWidth() - 118, 0),
                        juce::jmin(24, juce::jmax(scopeArea.getHeight() - 16, 0)) };
    // The row sits 104 px in from the scope's left, 8 px down, with a 14 px right margin, and is
    // at most 24 px tall.
    auto row = scopeControlRow;

    triggerButton.setBounds(row.removeFromLeft(80));
    row.removeFromLeft(6);
    scopeLengthBox.setBounds(row.removeFromLeft(76));
    row.removeFromLeft(14);
    testToneButton.setBounds(row.removeFromLeft(92));
    row.removeFromLeft(4);

    // The three sliders share what is left after the three 44 px captions (132 px), at least 60 px
    // each.
    const int sliderWidth = juce::jmax(60, (row.getWidth() - 132) / 3);
    testToneHighLabel.setBounds(row.removeFromLeft(44));
    testToneHighSlider.setBounds(row.removeFromLeft(sliderWidth));
    testToneLowLabel.setBounds(row.removeFromLeft(44));
    testToneLowSlider.setBounds(row.removeFromLeft(sliderWidth));
    testTonePeriodLabel.setBounds(row.removeFromLeft(44));
    testTonePeriodSlider.setBounds(row.removeFromLeft(sliderWidth));
}

void CompressorPage::layoutKnobs()
{
    const juce::Rectangle<int> inner(10, knobArea.getY() + 8, juce::jmax(getWidth() - 20, 0),
                                     juce::jmax(knobArea.getHeight() - 16, 0));
    // Twelve columns of equal width, at most 96 px each: three for the detector knobs and nine for
    // the rest.
    const int k = juce::jmin(96, inner.getWidth() / 12);

    auto left = inner;
    // The detector panel is three columns plus 12 px, at the right edge.
    detectorArea = left.removeFromRight(juce::jmin(3 * k + 12, inner.getWidth()));
    auto detectorKnobs = detectorArea.reduced(6, 14);
    for (auto* knob : { &scHighPassKnob, &lookaheadKnob, &linkKnob })
    {
        auto column = detectorKnobs.removeFromLeft(k);
        knob->caption.setBounds(column.removeFromTop(14));
        knob->slider.setBounds(column);
    }

    left.removeFromRight(10);
    const int rowWidth = juce::jmin(9 * k, left.getWidth());
    // The first nine entries of knobs are centred in the space left of the detector panel.
    auto row = left.withTrimmedLeft((left.getWidth() - rowWidth) / 2).withWidth(rowWidth);
    for (size_t i = 0; i < 9; ++i)
    {
        auto column = row.removeFromLeft(k);
        knobs[i]->caption.setBounds(column.removeFromTop(16));
        knobs[i]->slider.setBounds(column);
    }
}

//==============================================================================
void CompressorPage::paint(juce::Graphics& g)
{
    {
        // The two displays cover their areas with opaque backdrops: the page's
        // own background would be painted there only to be hidden.
        juce::Graphics::ScopedSaveState outsideDisplays(g);
        g.excludeClipRegion(curveArea.getUnion(scopeArea));
        paintBackground(g);
    }
    if (getWidth() > 0)
    {
        drawHorizontalSeparator(g, topRow.getBottom(), 0, getWidth());
        drawHorizontalSeparator(g, knobArea.getY(), 0, getWidth());
    }

    // The icons are drawn only when the repainted area touches one of them.
    if (g.clipRegionIntersects(attackIconArea.getSmallestIntegerContainer())
        || g.clipRegionIntersects(releaseIconArea.getSmallestIntegerContainer()))
    {
        const auto shapeOf = [this](int column) {
            // Reads the column's choice index as a CompShape.
            return (rd::CompShape) rd::choiceIndex(processor.compParams[(size_t) column]);
        };
        drawShapeIcon(g, attackIconArea, shapeOf(rd::CompCol::aShape), true);
        drawShapeIcon(g, releaseIconArea, shapeOf(rd::CompCol::rShape), false);
    }

    if (g.clipRegionIntersects(curveArea))
        drawTransferCurve(g);
    if (g.clipRegionIntersects(scopeArea))
        drawScope(g);

    if (g.clipRegionIntersects(detectorArea))
    {
        glass::drawPanel(g, detectorArea.toFloat().reduced(2.0f), 10.0f, detectorAccent, 1.0f);
        g.setColour(juce::Colour(0xaaffffffu));
        g.setFont(glass::boldFont(10.0f));
        g.drawText("DETECTOR", detectorArea.getX() + 10, detectorArea.getY() + 4,
                   juce::jmax(detectorArea.getWidth() - 20, 0), 12, juce::Justification::centredLeft, true);
    }

    // Repainted whenever the on state changes, through the full repaint in timerCallback.
    if (!isCompressorOn())
    {
        // The controls stay usable: only the displays are covered.
        const auto displays = curveArea.getUnion(scopeArea);
        g.setColour(juce::Colour(0x90101317u));
        g.fillRect(displays);
        g.setColour(juce::Colour(0xccffffffu));
        g.setFont(juce::Font(15.0f));
        g.drawText("Compressor is off. Click \"Compressor\" above to turn it on.", displays,
                   juce::Justification::centred, true);
    }
}

void CompressorPage::drawShapeIcon(juce::Graphics& g, juce::Rectangle<float> area, rd::CompShape shape,
                                   bool isAttack) const
{
    glass::drawPanel(g, area, 5.0f, timeAccent, 1.0f);

    const float x0 = area.getX() + 5.0f;
    const float y0 = area.getY() + 4.0f;
    const float pw = juce::jmax(area.getWidth() - 10.0f, 0.0f);
    const float ph = juce::jmax(area.getHeight() - 8.0f, 0.0f);

    // The attack falls from the top as the reduction builds; the release is
    // the same movement mirrored, rising from the bottom.
    const auto place = [&](float y) { return isAttack ? y : 2.0f * y0 + ph - y; };
    const auto envelope = compview::shapeEnvelope((int) shape);
    juce::Path path;
    path.startNewSubPath(x0, place(y0));
    for (int i = 1; i <= compview::shapeSteps; ++i)
    {
        // Envelope values are in dB, with -12 as full depth: -6 gives a depth of 0.5, and anything
        // beyond -12 is clamped to 1.
        const float depth = juce::jlimit(0.0f, 1.0f, envelope[(size_t) i - 1] / -12.0f);
        // The steps are spread evenly across the icon's width after the starting point.
        path.lineTo(x0 + (float) i * pw / (float) compview::shapeSteps, place(y0 + depth * ph));
    }

    glass::drawGlow(g, path, timeAccent, 1.0f, 0.8f);
    g.setColour(juce::Colour(0xffff6583u));
    g.strokePath(path, juce::PathStrokeType(1.6f));
}
