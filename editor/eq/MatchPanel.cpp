/*
 * Drives the match strip that floats over the EQ graph. The Learn button switches learning on or
 * off in three places together: the graph, its two curves and the processor's atomic flag. Apply
 * turns the difference between the learned reference and track spectra into bell bands and adds
 * them to the graph. While the panel is visible, a 5 Hz timer rebuilds the info line from how long
 * each curve has learned, and enables Apply once both curves hold frames. The graph's matchBands
 * records what the last Apply wrote, so Remove and the next Apply delete only the records the
 * graph still reports as holding the match. status carries the outcome of the last action into the
 * timer's text.
 */
#include "editor/eq/MatchPanel.h"

#include "editor/GlassFonts.h"
#include "editor/GlassPainters.h"
#include "editor/eq/MatchFit.h"
#include "processor/ResonidaProcessor.h"

namespace
{
const juce::Colour accent { 0xffff9f0au };

// The learned length in seconds, to one decimal: 96000 samples at 48000 Hz gives "2.0".
juce::String seconds(const SpectrumCurve& curve)
{
    // Before the host has prepared the processor the rate may be 0, which
    // would show "inf" seconds.
    return juce::String(curve.learnedSamples / EqGraph::safeRate(curve.sampleRate), 1);
}
} // namespace

MatchPanel::MatchPanel(EqGraph& g) : graph(g)
{
    // Because a click flips the toggle state before onClick runs, toggleLearn can read the new
    // state straight from the button.
    learnButton.setClickingTogglesState(true);
    learnButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffff375fu));
    learnButton.onClick = [this] { toggleLearn(); };
    applyButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff30d158u));
    applyButton.onClick = [this] { applyMatch(); };
    removeButton.onClick = [this] { removeMatch(); };

    // Bands runs from 1 to 12 in steps of 1 and defaults to 8. Amount runs from 0 to 100 percent,
    // and applyMatch scales it to 0 to 1.
    setupSlider(bandsSlider, bandsCaption, "BANDS", "", 1.0, 12.0, 8.0);
    setupSlider(amountSlider, amountCaption, "AMOUNT", "%", 0.0, 100.0, 100.0);

    addAndMakeVisible(learnButton);
    addAndMakeVisible(applyButton);
    addAndMakeVisible(removeButton);

    infoLabel.setFont(juce::Font(12.0f));
    infoLabel.setColour(juce::Label::textColourId, juce::Colour(0xffd8e2eeu));
    addAndMakeVisible(infoLabel);
}

MatchPanel::~MatchPanel()
{
    // Stopping the timer here means no callback can read members while they are being torn down
    // after this body.
    stopTimer();
    // Closing the window does not hide the panel first: without this the
    // processor would go on feeding the analyzer for a Learn nobody can see.
    stopLearning();
    // The graph outlives this panel through the reference, so it is told to stop drawing the match
    // curves.
    graph.showMatchCurves = false;
}

void MatchPanel::setupSlider(juce::Slider& slider, juce::Label& caption, const char* name, const char* suffix,
                             double min, double max, double value)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 48, 20);
    slider.setRange(min, max, 1.0);
    slider.setValue(value, juce::dontSendNotification);
    slider.setTextValueSuffix(suffix);
    slider.setColour(juce::Slider::rotarySliderFillColourId, accent);
    addAndMakeVisible(slider);

    caption.setText(name, juce::dontSendNotification);
    caption.setFont(juce::Font(11.0f));
    caption.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(caption);
}

void MatchPanel::visibilityChanged()
{
    // The curves are shown only while the panel is. Hiding the panel also ends any Learn, but it
    // keeps what was learned.
    graph.showMatchCurves = isVisible();
    graph.repaint();
    if (isVisible())
    {
        startTimerHz(5);
        return;
    }
    stopTimer();
    stopLearning();
}

void MatchPanel::stopLearning()
{
    graph.matchLearning = false;
    // exchange serves as an atomic store of the flag.
    graph.processor.matchLearning.exchange(false);
    graph.inputCurve.setLearning(false);
    graph.referenceCurve.setLearning(false);
    learnButton.setToggleState(false, juce::dontSendNotification);
}

void MatchPanel::toggleLearn()
{
    const bool on = learnButton.getToggleState();
    graph.matchLearning = on;
    graph.processor.matchLearning.exchange(on);
    // Starting afresh clears what either curve learned before.
    graph.inputCurve.setLearning(on);
    graph.referenceCurve.setLearning(on);
    // Clearing status drops the last Apply or Remove result from the info line.
    status = {};
}

void MatchPanel::timerCallback()
{
    const auto& reference = graph.referenceCurve;
    const auto& track = graph.inputCurve;
    // Apply needs frames on both curves, because one curve alone gives no difference to fit.
    const bool bothLearned = reference.learnedFrames > 0 && track.learnedFrames > 0;

    juce::String text;
    if (graph.matchLearning || bothLearned)
    {
        const double rate = EqGraph::safeRate(reference.sampleRate);
        // While learning, less than 0.1 s of reference counts as no sidechain audio. For example,
        // 4000 samples at 48000 Hz is about 0.083 s, so the hint shows instead of the two lengths.
        if (graph.matchLearning && reference.learnedSamples / rate < 0.1)
            text = "No sidechain audio yet: send a reference track to the sidechain and press play";
        else
            text = "Reference (sidechain): " + seconds(reference) + " s    This track: " + seconds(track) + " s";
    }
    else
    {
        text = "Send a reference track to the sidechain, press Learn, and play";
    }

    // The result of the last action is appended only outside a Learn.
    if (status.isNotEmpty() && !graph.matchLearning)
        text << "    " << status;

    infoLabel.setText(text, juce::dontSendNotification);
    // Re-evaluated on each tick, so Apply enables itself as soon as both curves have learned
    // something.
    applyButton.setEnabled(bothLearned);
}

void MatchPanel::deleteOwnMatchBands()
{
    // The indices are collected first and then deleted in a single deleteBands call.
    std::vector<int> own;
    for (const auto& written : graph.matchBands)
        if (graph.holdsMatch(written))
            own.push_back(written.band);
    graph.deleteBands(std::move(own));
}

void MatchPanel::applyMatch()
{
    // Ending Learn first keeps the curves from changing while they are being fitted.
    stopLearning();

    const int maxBands = (int) bandsSlider.getValue();
    // Percent to fraction: 75 becomes 0.75.
    const float amount = (float) amountSlider.getValue() * 0.01f;
    auto& reference = graph.referenceCurve;
    auto& track = graph.inputCurve;
    if (reference.learnedFrames < 1 || track.learnedFrames < 1)
    {
        status = "Nothing to match yet";
        return;
    }

    // safeRate keeps the fit working on a usable rate even before the processor has been prepared.
    const double rate = EqGraph::safeRate(graph.processor.currentSampleRate.load());
    // The reference-minus-track difference is reduced to its residual, then fitted into at most
    // maxBands bands scaled by amount.
    const auto fitted = matchfit::fit(matchfit::residual(matchfit::difference(reference, track)), maxBands, amount,
                                      rate);

    // The previous match goes only when this one will add a band in its
    // place: the slots it frees, or any free one.
    int freeSlots = 0;
    // The count of unused slots plus the slots the previous match would free. For example, with no
    // unused slots and three bands still held by the old match, the count is 3.
    for (int b = 0; b < rd::numBands; ++b)
        freeSlots += graph.isUsed(b) ? 0 : 1;
    for (const auto& written : graph.matchBands)
        freeSlots += graph.holdsMatch(written) ? 1 : 0;
    // Returning here leaves both the previous match bands and their records untouched.
    if (fitted.empty() || freeSlots == 0)
    {
        status = "Nothing to match yet";
        return;
    }

    // Clearing the records before adding means matchBands lists only the bands of this fit.
    deleteOwnMatchBands();
    graph.matchBands.clear();
    for (const auto& band : fitted)
    {
        const int added = graph.addBand(band);
        // A negative index means no band was added. The loop stops there, so fewer bands than were
        // fitted may be kept.
        if (added < 0)
            break;
        graph.matchBands.push_back(graph.matchRecordOf(added));
    }

    std::vector<int> selection;
    for (const auto& written : graph.matchBands)
        selection.push_back(written.band);
    // Focus goes to the first band added, or to -1 when none was added.
    const int focus = selection.empty() ? -1 : selection.front();
    graph.setSelection(std::move(selection), focus);

    const auto added = graph.matchBands.size();
    // For example, 1 gives "Added 1 band" and 3 gives "Added 3 bands".
    status = added == 0 ? juce::String("Nothing to match yet")
                        : "Added " + juce::String((int) added) + (added == 1 ? " band" : " bands");
}

void MatchPanel::removeMatch()
{
    // Clearing the records afterwards keeps a later Remove or Apply from touching these indices
    // again.
    deleteOwnMatchBands();
    graph.matchBands.clear();
    status = "Match bands removed";
}

void MatchPanel::resized()
{
    // A 14 px margin on each side and 8 px top and bottom. jmax keeps the sizes non-negative on a
    // tiny panel.
    const int w = juce::jmax(0, getWidth() - 28);
    const int h = juce::jmax(0, getHeight() - 16);

    const int r1 = juce::jmin(h, 22);
    // The first 90 px of the row are left for the title that paint draws at x 14.
    const int titleWidth = juce::jmin(w, 90);
    infoLabel.setBounds(14 + titleWidth, 8, w - titleWidth, r1);

    const int gap = juce::jmin(h - r1, 6);
    const int y2 = 8 + r1 + gap;
    const int h2 = juce::jmin(h - r1 - gap, 28);

    int x = 14;
    int left = w;
    // Hands out widths from left to right, each clamped to what is left, so late controls shrink
    // to zero width rather than spill over. Spacer calls only advance x. For example, with w =
    // 300, the three buttons and their gaps use 272 px, bandsCaption gets 28 px, and everything
    // after it gets 0.
    auto take = [&](int width) {
        const int taken = juce::jmin(width, left);
        const int at = x;
        x += taken;
        left -= taken;
        return juce::Rectangle<int>(at, y2, taken, h2);
    };
    learnButton.setBounds(take(80));
    take(8);
    applyButton.setBounds(take(80));
    take(8);
    removeButton.setBounds(take(80));
    take(16);
    bandsCaption.setBounds(take(50));
    bandsSlider.setBounds(take(150));
    take(8);
    amountCaption.setBounds(take(60));
    amountSlider.setBounds(take(160));
}

void MatchPanel::paint(juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();

    // A translucent rounded fill lies under the glass outline, which is inset by one pixel.
    g.setColour(juce::Colour(0x2eff9f0au));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 14.0f);
    glass::drawPanel(g, { 1.0f, 1.0f, (float) juce::jmax(0, W - 2), (float) juce::jmax(0, H - 2) }, 12.0f, accent,
                     1.5f);

    g.setColour(juce::Colours::white);
    g.setFont(glass::boldFont(13.0f));
    // The title shares the 14, 8 origin of the info row and is at most 20 px tall.
    g.drawText("EQ MATCH", juce::Rectangle<int>(14, 8, juce::jmax(0, W - 28), juce::jmin(20, juce::jmax(0, H - 16))),
               juce::Justification::centredLeft, true);
}
