#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "editor/ResetMenu.h"
#include "parameters/ParamIds.h"

#include <cmath>
#include <functional>
#include <limits>

namespace
{
struct Written
{
    int band;
    float freq, gain, q;
};

struct MatchPanelTest : editortest::EditorFixture
{
    EqGraph& graph = editor->eqGraph;
    MatchPanel& panel = editor->matchPanel;

    MatchPanelTest()
    {
        // Ticks are driven by the tests; a stray one must not feed the curves.
        graph.stopTimer();
        panel.stopTimer();
    }

    // Fills a curve as if it had learned `seconds` of audio with this power per bin.
    void learn(SpectrumCurve& curve, const std::function<double(double)>& powerAtHz, double seconds = 2.0)
    {
        curve.learnedFrames = 10;
        curve.learnedSamples = seconds * curve.sampleRate;
        for (int k = 0; k < SpectrumCurve::numBins; ++k)
            curve.learnedPower[(size_t) k] = powerAtHz(k * curve.sampleRate / SpectrumCurve::fftSize) * 10.0;
    }

    static double flat(double) { return 1.0; }

    // A reference that rises and falls by 6 dB one and a half times per octave:
    // more to fit than any BANDS setting allows.
    static double ripple(double hz)
    {
        return std::pow(10.0, 0.6 * std::sin(2.0 * juce::MathConstants<double>::pi * 1.5 * std::log2(hz / 20.0 + 1e-9)));
    }

    // A reference 6 dB above the track around 1 kHz.
    static double bump(double hz) { return hz > 700.0 && hz < 1400.0 ? 4.0 : 1.0; }

    void learnBoth(const std::function<double(double)>& reference)
    {
        learn(graph.referenceCurve, reference);
        learn(graph.inputCurve, flat);
    }

    void apply(int bands, double amountPercent = 100.0)
    {
        panel.bandsSlider.setValue(bands, juce::dontSendNotification);
        panel.amountSlider.setValue(amountPercent, juce::dontSendNotification);
        panel.applyMatch();
    }

    juce::String info()
    {
        panel.timerCallback();
        return panel.infoLabel.getText();
    }

    bool used(int band) { return plain(rd::bandParamID(band, "used")) > 0.5f; }

    std::vector<Written> bandsInUse()
    {
        std::vector<Written> bands;
        for (int b = 0; b < rd::numBands; ++b)
            if (used(b))
                bands.push_back({ b, plain(rd::bandParamID(b, "freq")), plain(rd::bandParamID(b, "gain")),
                                  plain(rd::bandParamID(b, "q")) });
        return bands;
    }

    std::vector<int> matchList() const
    {
        std::vector<int> bands;
        for (const auto& m : graph.matchBands)
            bands.push_back(m.band);
        return bands;
    }

    void showPanel()
    {
        editor->matchButton.setToggleState(true, juce::sendNotificationSync);
        ASSERT_TRUE(panel.isVisible());
    }
};

bool operator==(const Written& a, const Written& b)
{
    return a.band == b.band && a.freq == b.freq && a.gain == b.gain && a.q == b.q;
}

TEST_F(MatchPanelTest, ShowsOnlyWhileMatchIsOnAndDrawsTheLearnedCurvesMeanwhile)
{
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.isTimerRunning());

    showPanel();
    EXPECT_TRUE(panel.isTimerRunning());
    EXPECT_TRUE(graph.showMatchCurves);
    learnBoth(bump);
    graph.prepareScene();
    EXPECT_TRUE(graph.preparedScene().referenceMatchShown);
    EXPECT_TRUE(graph.preparedScene().inputMatchShown);

    editor->matchButton.setToggleState(false, juce::sendNotificationSync);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.isTimerRunning());
    graph.prepareScene();
    EXPECT_FALSE(graph.preparedScene().referenceMatchShown);
}

TEST_F(MatchPanelTest, LearnStartsBothCurvesAfreshAndStoppingKeepsWhatWasLearned)
{
    showPanel();
    learnBoth(bump);

    panel.learnButton.setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(processor.matchLearning.load());
    EXPECT_TRUE(graph.matchLearning);
    for (auto* curve : { &graph.inputCurve, &graph.referenceCurve })
    {
        EXPECT_TRUE(curve->learning);
        EXPECT_EQ(curve->learnedFrames, 0);
        EXPECT_EQ(curve->learnedSamples, 0.0);
    }

    learnBoth(bump);
    panel.learnButton.setToggleState(false, juce::sendNotificationSync);
    EXPECT_FALSE(processor.matchLearning.load());
    EXPECT_FALSE(graph.matchLearning);
    EXPECT_FALSE(graph.inputCurve.learning || graph.referenceCurve.learning);
    EXPECT_EQ(graph.referenceCurve.learnedFrames, 10);

    // Hiding the panel ends learning too, and so does Apply.
    for (const bool byApply : { false, true })
    {
        panel.learnButton.setToggleState(true, juce::sendNotificationSync);
        ASSERT_TRUE(processor.matchLearning.load());
        if (byApply)
            panel.applyMatch();
        else
            editor->showPage(pageTape);
        EXPECT_FALSE(processor.matchLearning.load()) << byApply;
        EXPECT_FALSE(graph.matchLearning);
        EXPECT_FALSE(graph.inputCurve.learning || graph.referenceCurve.learning);
        EXPECT_FALSE(panel.learnButton.getToggleState());
        editor->showPage(pageEq);
    }
}

TEST_F(MatchPanelTest, InfoLineFollowsLearningAndTheLastResult)
{
    showPanel();
    EXPECT_EQ(info(), "Send a reference track to the sidechain, press Learn, and play");
    EXPECT_FALSE(panel.applyButton.isEnabled());

    panel.learnButton.setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(info(), "No sidechain audio yet: send a reference track to the sidechain and press play");
    learn(graph.referenceCurve, flat, 0.05);
    EXPECT_EQ(info(), "No sidechain audio yet: send a reference track to the sidechain and press play");

    learn(graph.referenceCurve, bump, 2.04);
    learn(graph.inputCurve, flat, 1.5);
    EXPECT_EQ(info(), "Reference (sidechain): 2.0 s    This track: 1.5 s");
    EXPECT_TRUE(panel.applyButton.isEnabled());

    apply(1);
    EXPECT_EQ(info(), "Reference (sidechain): 2.0 s    This track: 1.5 s    Added 1 band");

    panel.removeMatch();
    EXPECT_EQ(info(), "Reference (sidechain): 2.0 s    This track: 1.5 s    Match bands removed");

    // A Learn click clears the result.
    panel.learnButton.setToggleState(true, juce::sendNotificationSync);
    panel.learnButton.setToggleState(false, juce::sendNotificationSync);
    EXPECT_EQ(panel.status, juce::String());
}

TEST_F(MatchPanelTest, ApplyAddsTheFittedBellsScaledByAmountAndFocusesTheFirst)
{
    std::vector<int> focusChanges;
    showPanel();
    learnBoth(bump);

    apply(1, 50.0);
    const auto bands = bandsInUse();
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(panel.status, "Added 1 band");
    EXPECT_EQ(plain(rd::bandParamID(bands[0].band, "shape")), (float) rd::Shape::bell);
    EXPECT_GT(bands[0].freq, 700.0f);
    EXPECT_LT(bands[0].freq, 1400.0f);
    // The bump is 6 dB over an octave; the level removal takes a little of it.
    EXPECT_GT(bands[0].gain, 2.0f);
    EXPECT_LT(bands[0].gain, 3.0f);
    EXPECT_EQ(matchList(), std::vector<int> { bands[0].band });
    EXPECT_EQ(graph.selectedBands, std::vector<int> { bands[0].band });
    EXPECT_EQ(graph.focusedBand, bands[0].band);
    EXPECT_EQ(editor->bandPanel.band, bands[0].band);

    // A second Apply replaces the first match.
    apply(1, 100.0);
    const auto again = bandsInUse();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NEAR(again[0].gain, 2.0f * bands[0].gain, 0.01f);
}

TEST_F(MatchPanelTest, ApplyAddsOnlyWhatFitsInTheFreeBands)
{
    for (int b = 0; b < 20; ++b)
        setPlain(rd::bandParamID(b, "used"), 1.0f);
    showPanel();
    learnBoth(ripple);

    apply(8);
    EXPECT_EQ(panel.status, "Added 4 bands");
    EXPECT_EQ(matchList(), (std::vector<int> { 20, 21, 22, 23 }));
    EXPECT_EQ(graph.focusedBand, 20);
}

TEST_F(MatchPanelTest, ApplyWithoutLearnedDataChangesNothingButTheStatus)
{
    showPanel();
    learn(graph.referenceCurve, bump);
    apply(8);
    EXPECT_EQ(panel.status, "Nothing to match yet");
    EXPECT_TRUE(bandsInUse().empty());

    panel.removeMatch();
    EXPECT_EQ(panel.status, "Match bands removed");
}

// Fault: the list held band numbers only, so a slot freed by hand and reused
// by the user's own band was deleted by the next Remove or Apply.
TEST_F(MatchPanelTest, RemoveDeletesOnlyBandsThatStillHoldWhatTheMatchWrote)
{
    showPanel();
    learnBoth(ripple);
    apply(4);
    ASSERT_EQ(matchList(), (std::vector<int> { 0, 1, 2, 3 }));

    // Deleted by hand, then the user's own band takes the slot.
    graph.deleteBand(0);
    EXPECT_EQ(matchList(), (std::vector<int> { 1, 2, 3 }));
    rd::BandSettings own;
    own.freq = 321.0;
    ASSERT_EQ(graph.addBand(own), 0);

    // Slot 1 emptied and refilled by the host, with values of its own.
    setPlain("b2_used", 0.0f);
    setPlain("b2_freq", 4321.0f);
    setPlain("b2_used", 1.0f);

    // A match band the user has since adjusted is the user's now.
    graph.setBandParam(2, "gain", 1.5);

    panel.removeMatch();
    EXPECT_TRUE(used(0));
    EXPECT_TRUE(used(1));
    EXPECT_TRUE(used(2));
    EXPECT_FALSE(used(3));
    EXPECT_TRUE(graph.matchBands.empty());
    EXPECT_EQ(panel.status, "Match bands removed");
}

TEST_F(MatchPanelTest, ProgramChangesRestoredStatesAndResetsForgetTheMatch)
{
    juce::MemoryBlock saved;
    showPanel();
    learnBoth(ripple);

    const std::vector<std::pair<const char*, std::function<void()>>> changes {
        { "program change", [&] { processor.setCurrentProgram(processor.getCurrentProgram() == 1 ? 2 : 1); } },
        { "state restore", [&] { processor.getStateInformation(saved);
                                 processor.setStateInformation(saved.getData(), (int) saved.getSize()); } },
        { "clear all", [&] { ResetMenu::apply(ResetMenu::clearBands, processor, graph); } },
    };
    for (const auto& [name, change] : changes)
    {
        for (int b = 0; b < rd::numBands; ++b)
            setPlain(rd::bandParamID(b, "used"), 0.0f);
        apply(3);
        ASSERT_EQ(graph.matchBands.size(), 3u) << name;

        change();
        graph.timerCallback();
        EXPECT_TRUE(graph.matchBands.empty()) << name;
        EXPECT_EQ(graph.focusedBand, -1) << name;
        EXPECT_EQ(editor->bandPanel.band, -1) << name;

        const auto before = bandsInUse();
        panel.removeMatch();
        EXPECT_EQ(bandsInUse().size(), before.size()) << name;
    }
}

// Fault: an Apply that fitted nothing deleted the previous match first.
TEST_F(MatchPanelTest, AnApplyThatFitsNothingKeepsThePreviousMatch)
{
    showPanel();
    learnBoth(ripple);
    apply(3);
    const auto before = bandsInUse();
    ASSERT_EQ(before.size(), 3u);

    learnBoth(flat);
    apply(3);
    EXPECT_EQ(panel.status, "Nothing to match yet");
    const auto after = bandsInUse();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_TRUE(after[i] == before[i]) << i;
    EXPECT_EQ(matchList(), (std::vector<int> { 0, 1, 2 }));

    // Nor when every band is taken by the user's own: nothing could be added.
    for (int b = 3; b < rd::numBands; ++b)
        setPlain(rd::bandParamID(b, "used"), 1.0f);
    for (int b = 0; b < 3; ++b)
        graph.setBandParam(b, "q", 0.5);
    learnBoth(ripple);
    apply(3);
    EXPECT_EQ(panel.status, "Nothing to match yet");
    EXPECT_EQ(bandsInUse().size(), (size_t) rd::numBands);
}

// Fault: closing the window while learning left the processor feeding the
// analyzer while the next window showed Learn off.
TEST_F(MatchPanelTest, ClosingTheWindowWhileLearningStopsLearning)
{
    showPanel();
    panel.learnButton.setToggleState(true, juce::sendNotificationSync);
    ASSERT_TRUE(processor.matchLearning.load());

    editor.reset();
    EXPECT_FALSE(processor.matchLearning.load());

    editor.reset(static_cast<ResonidaEditor*>(processor.createEditorIfNeeded()));
    EXPECT_FALSE(editor->matchPanel.learnButton.getToggleState());
    EXPECT_FALSE(editor->eqGraph.matchLearning);
}

// Fault: before the host prepares the processor its rate may be 0 or not
// finite, and the fit and the seconds read-out divided by it.
TEST_F(MatchPanelTest, AnUnpreparedRateFitsAndReadsAsTheGraphsSafeRate)
{
    showPanel();
    processor.currentSampleRate = 44100.0;
    graph.timerCallback();
    learnBoth(ripple);
    apply(6);
    const auto expected = bandsInUse();
    ASSERT_EQ(expected.size(), 6u);

    for (const double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity() })
    {
        for (int b = 0; b < rd::numBands; ++b)
            setPlain(rd::bandParamID(b, "used"), 0.0f);
        processor.currentSampleRate = rate;
        graph.timerCallback();
        learnBoth(ripple);
        apply(6);
        const auto bands = bandsInUse();
        ASSERT_EQ(bands.size(), expected.size()) << rate;
        for (size_t i = 0; i < bands.size(); ++i)
        {
            EXPECT_TRUE(std::isfinite(bands[i].freq) && std::isfinite(bands[i].gain) && std::isfinite(bands[i].q));
            EXPECT_TRUE(bands[i] == expected[i]) << rate << " band " << i;
        }

        // Curves that learned before any tick gave them a rate.
        graph.referenceCurve.sampleRate = rate;
        graph.inputCurve.sampleRate = rate;
        const auto text = info();
        EXPECT_FALSE(text.containsIgnoreCase("inf") || text.containsIgnoreCase("nan")) << text;
        EXPECT_TRUE(text.startsWith("Reference (sidechain): ")) << text;
    }
}
} // namespace
