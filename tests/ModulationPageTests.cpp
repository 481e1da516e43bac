/*
 * Tests the modulation editor page inside a test editor: which controls each source panel shows,
 * which parameter each control drives, the grouped target menus, the route rows, the scopes and
 * their repaints. The page is driven in one of two ways. Parameters are set directly, as
 * automation would, and then one timerCallback tick is run. Or widgets are changed with
 * synchronous notification and the parameters that reached the host are read back. The scopes draw
 * from the processor's modSourceValues atomics, and each tick takes one new sample into every
 * source's history.
 */
#include <gtest/gtest.h>

#include "ImageCompare.h"

#include "EditorTestSupport.h"
#include "HostRecorder.h"
#include "editor/pages/ModulationPage.h"
#include "parameters/ChoiceLists.h"
#include "parameters/ModulationTargets.h"
#include "parameters/ParamIds.h"

namespace
{
using rdtest::HostRecorder;

// Fixture that reaches the page under test through the editor the base fixture creates.
struct ModulationPageTest : editortest::EditorFixture
{
    // A reference bound when the fixture is built, so it is valid only while that editor lives.
    ModulationPage& page = editor->modulationPage;
};

// What each source type shows: the type box always, then these.
TEST_F(ModulationPageTest, EachSourceTypeShowsItsControlsAndRateRunsOnlyWhenFree)
{
    // Flags in the same order as the checks below, one per optional control; the type box has no
    // flag because it is always expected to be shown.
    struct Shown { bool shape, sync, input, rate, phase, attack, release, sens, smooth; };
    struct Case { const char* type; int typeIndex; Shown shown; };
    // Each case holds the type text, its parameter index and what it shows: LFO has shape, sync,
    // rate and phase; the follower has input, attack, release and sensitivity; Random has sync,
    // rate and smooth.
    const std::vector<Case> cases {
        { "LFO", 0, { true, true, false, true, true, false, false, false, false } },
        { "Envelope Follower", 1, { false, false, true, false, false, true, true, true, false } },
        { "Random", 2, { false, true, false, true, false, false, false, false, true } },
    };
    // The rate-enabled check below treats sync 0 as free-running, which holds only while the first
    // sync name is the free one.
    ASSERT_EQ(rd::syncNames[0], "Free (Hz)");

    for (int source = 0; source < ModulationPage::numSources; ++source)
    {
        for (const auto& c : cases)
        {
            // Sync 0 is free and 3 and 13 are tempo values; visibility must not change with sync,
            // only whether the rate knob can be moved.
            for (const int sync : { 0, 3, 13 })
            {
                SCOPED_TRACE(juce::String("MOD ") + juce::String(source + 1) + " " + c.type + ", sync "
                             + juce::String(sync));
                // As automation or a preset would: through the parameters, then one tick.
                setPlain(rd::modParamID(source, "type"), (float) c.typeIndex);
                setPlain(rd::modParamID(source, "sync"), (float) sync);
                // The tick is what copies parameter state into the widgets, so without it the
                // checks would see the previous case's layout.
                page.timerCallback();

                const auto& s = page.sources[(size_t) source];
                EXPECT_EQ(s.typeBox.getText(), c.type);
                EXPECT_TRUE(s.typeBox.isVisible());
                EXPECT_EQ(s.shapeBox.isVisible(), c.shown.shape);
                EXPECT_EQ(s.syncBox.isVisible(), c.shown.sync);
                EXPECT_EQ(s.inputBox.isVisible(), c.shown.input);
                const std::pair<const PageKnob*, bool> knobs[] = {
                    { &s.rateKnob, c.shown.rate },     { &s.phaseKnob, c.shown.phase },
                    { &s.attackKnob, c.shown.attack }, { &s.releaseKnob, c.shown.release },
                    { &s.sensKnob, c.shown.sens },     { &s.smoothKnob, c.shown.smooth },
                };
                for (const auto& [knob, shown] : knobs)
                {
                    EXPECT_EQ(knob->slider.isVisible(), shown) << knob->caption.getText();
                    EXPECT_EQ(knob->caption.isVisible(), shown) << knob->caption.getText();
                }
                // Rate stays visible when synced but is disabled, so the user sees the value the
                // sync replaces; for the follower the knob is hidden and the check still applies.
                EXPECT_EQ(s.rateKnob.slider.isEnabled(), sync == 0);
            }
        }
    }

    // Nothing selected: only the type box is left.
    auto& s = page.sources[0];
    // Clears the selection without notifying, so no parameter changes, and then calls
    // updateVisibility directly to cover the no-type case.
    s.typeBox.setSelectedId(0, juce::dontSendNotification);
    page.updateVisibility(0);
    for (auto* c : std::initializer_list<juce::Component*> { &s.shapeBox, &s.syncBox, &s.inputBox, &s.rateKnob.slider,
                                                             &s.phaseKnob.slider, &s.attackKnob.slider,
                                                             &s.releaseKnob.slider, &s.sensKnob.slider,
                                                             &s.smoothKnob.slider, &s.smoothKnob.caption })
        EXPECT_FALSE(c->isVisible());
    EXPECT_TRUE(s.typeBox.isVisible());
}

// Checks each source's controls against its own modulator: the knob colour, and that a change
// reaches exactly one parameter with the source's ID.
TEST_F(ModulationPageTest, SourceControlsAreBoundToTheirOwnModulator)
{
    for (int source = 0; source < ModulationPage::numSources; ++source)
    {
        auto& s = page.sources[(size_t) source];
        const std::pair<PageKnob*, const char*> knobs[] = { { &s.rateKnob, "rate" },       { &s.phaseKnob, "phase" },
                                                            { &s.attackKnob, "attack" },   { &s.releaseKnob, "release" },
                                                            { &s.sensKnob, "sens" },       { &s.smoothKnob, "smooth" } };
        for (const auto& [knob, suffix] : knobs)
        {
            SCOPED_TRACE(rd::modParamID(source, suffix));
            EXPECT_EQ(knob->slider.findColour(juce::Slider::rotarySliderFillColourId),
                      ModulationPage::sourceColour(source));
            // A fresh recorder per knob, so the recorded set holds only this knob's change.
            HostRecorder host(processor);
            // Moves the slider to 30% of its range with synchronous notification, so the
            // attachment has reached the parameter before the host check.
            knob->slider.setValue(knob->slider.getMinimum() + 0.3 * (knob->slider.getMaximum() - knob->slider.getMinimum()),
                                  juce::sendNotificationSync);
            // The set must be exactly this one ID, which also rules out a control driving another
            // source's parameter.
            EXPECT_EQ(host.changedIds(), std::set<juce::String> { rd::modParamID(source, suffix) });
        }

        HostRecorder host(processor);
        s.inputBox.setSelectedItemIndex(1, juce::sendNotificationSync);
        // Item index 4 gives a plain shape value of 4, so box index and parameter value line up
        // one to one.
        s.shapeBox.setSelectedItemIndex(4, juce::sendNotificationSync);
        EXPECT_EQ(host.changedIds(),
                  (std::set<juce::String> { rd::modParamID(source, "input"), rd::modParamID(source, "shape") }));
        EXPECT_FLOAT_EQ(plain(rd::modParamID(source, "shape")), 4.0f);
    }
}

TEST_F(ModulationPageTest, TargetMenuListsEveryTargetUnderItsGroup)
{
    const auto& targets = rd::modulationTargets();
    // The page relies on the table and the target count agreeing.
    ASSERT_EQ((int) targets.size(), rd::numModTargets);

    for (int r = 0; r < ModulationPage::numRoutes; ++r)
    {
        auto& box = page.routes[(size_t) r].targetBox;
        // Every route's box has one item per target, with no separators counted as items.
        ASSERT_EQ(box.getNumItems(), rd::numModTargets);
        // Samples every 37th target (0, 37, 74, 111, 148, 185) to keep the loop short while
        // crossing several groups.
        for (int t = 0; t < rd::numModTargets; t += 37)
        {
            // Item IDs are index + 1 because JUCE reserves ID 0 for no selection.
            EXPECT_EQ(box.getItemId(t), t + 1);
            EXPECT_EQ(box.getItemText(t), targets[(size_t) t].name);
        }
    }

    // Headings: one before each run of targets of one group, the first "EQ Band 1".
    std::vector<juce::String> headings, expected;
    // Walks the root menu and keeps only the section headers, in order.
    for (juce::PopupMenu::MenuItemIterator it(*page.routes[0].targetBox.getRootMenu()); it.next();)
        if (it.getItem().isSectionHeader)
            headings.push_back(it.getItem().text);
    // Builds the expected headings: one each time the group changes, and none for an empty group
    // name.
    juce::String group;
    for (const auto& t : targets)
    {
        if (t.group != group && t.group.isNotEmpty())
            expected.push_back(t.group);
        group = t.group;
    }
    ASSERT_FALSE(headings.empty());
    EXPECT_EQ(headings.front(), "EQ Band 1");
    EXPECT_EQ(headings, expected);

    // The first item is target 0, the last target 199, through the attachment.
    auto& row = page.routes[5];
    // Index 199, the last item, must give dst 199 through the attachment.
    row.targetBox.setSelectedItemIndex(rd::numModTargets - 1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(plain(rd::routeParamID(5, "dst")), (float) (rd::numModTargets - 1));
    row.targetBox.setSelectedItemIndex(0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(plain(rd::routeParamID(5, "dst")), 0.0f);
    // Parameter to box: dst 114 selects ID 115, with no tick in between.
    setPlain(rd::routeParamID(5, "dst"), 114.0f);
    EXPECT_EQ(row.targetBox.getSelectedId(), 115);
}

// Checks every route row: the source items, the source and amount bindings, the amount's
// double-click reset, and what stays shown when the route is off.
TEST_F(ModulationPageTest, RouteRowsEditTheirRouteAndAmountReturnsToZero)
{
    for (int r = 0; r < ModulationPage::numRoutes; ++r)
    {
        SCOPED_TRACE(r);
        auto& row = page.routes[(size_t) r];
        // Five items, Off and then Mod 1 to Mod 4, so item index equals the src value.
        ASSERT_EQ(row.sourceBox.getNumItems(), 5);
        EXPECT_EQ(row.sourceBox.getItemText(0), "Off");
        EXPECT_EQ(row.sourceBox.getItemText(4), "Mod 4");

        row.sourceBox.setSelectedItemIndex(3, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(plain(rd::routeParamID(r, "src")), 3.0f);

        // The amount parameter and the slider share units: 60 plain shows as 60.
        setPlain(rd::routeParamID(r, "amt"), 60.0f);
        EXPECT_DOUBLE_EQ(row.amountSlider.getValue(), 60.0);
        // Double-clicking the amount returns it to 0, which means no modulation.
        EXPECT_TRUE(row.amountSlider.isDoubleClickReturnEnabled());
        EXPECT_DOUBLE_EQ(row.amountSlider.getDoubleClickReturnValue(), 0.0);

        // A route that is off keeps its target and amount on show.
        row.sourceBox.setSelectedItemIndex(0, juce::sendNotificationSync);
        page.timerCallback();
        EXPECT_TRUE(row.targetBox.isVisible());
        EXPECT_TRUE(row.amountSlider.isVisible());
        EXPECT_TRUE(row.amountSlider.isEnabled());
    }
}

// Checks the scope trace geometry for source 3 as ticks push values into its history.
TEST_F(ModulationPageTest, ScopesShowTheLastFiveSecondsNewestAtTheRight)
{
    auto& s = page.sources[2];
    const auto scope = s.scopeArea.toFloat();
    ASSERT_FALSE(scope.isEmpty());
    // mid is the centre line, and amplitude keeps a 4 px margin, so +1 is drawn 4 px below the top
    // and -1 4 px above the bottom.
    const float mid = scope.getY() + scope.getHeight() / 2.0f;
    const float amplitude = scope.getHeight() / 2.0f - 4.0f;

    // A constant 0 is a flat trace on the centre line, across the whole scope.
    processor.modSourceValues[2].store(0.0f);
    // historySize ticks of 0 fill every history slot, so no earlier value shows in the trace.
    for (int i = 0; i < ModulationPage::historySize; ++i)
        page.timerCallback();
    auto bounds = s.trace.getBounds();
    EXPECT_FLOAT_EQ(bounds.getY(), mid);
    EXPECT_FLOAT_EQ(bounds.getHeight(), 0.0f);
    // The trace spans the full scope width, first point at the left edge and last at the right.
    EXPECT_FLOAT_EQ(bounds.getX(), scope.getX());
    EXPECT_FLOAT_EQ(bounds.getRight(), scope.getRight());

    // The newest value is the rightmost point; +1 reaches 4 px from the top.
    processor.modSourceValues[2].store(1.0f);
    page.timerCallback();
    bounds = s.trace.getBounds();
    EXPECT_NEAR(bounds.getY(), mid - amplitude, 1e-3f);
    EXPECT_NEAR(bounds.getY(), scope.getY() + 4.0f, 1e-3f);
    // Walks the path to its final point, the newest sample.
    juce::Path::Iterator it(s.trace);
    juce::Point<float> last;
    while (it.next())
        last = { it.x1, it.y1 };
    EXPECT_NEAR(last.x, scope.getRight(), 1e-3f);
    EXPECT_NEAR(last.y, mid - amplitude, 1e-3f);

    // 149 ticks later the value has reached the left edge; one more and it is gone.
    processor.modSourceValues[2].store(0.0f);
    // Shifts the single +1 sample left by historySize - 1 slots, which puts it at the leftmost
    // point.
    for (int i = 0; i < ModulationPage::historySize - 1; ++i)
        page.timerCallback();
    // The bounds' top is still the peak because the leftmost point holds +1.
    EXPECT_NEAR(s.trace.getBounds().getY(), mid - amplitude, 1e-3f);
    page.timerCallback();
    EXPECT_FLOAT_EQ(s.trace.getBounds().getY(), mid);

    // The other sources kept their own history.
    EXPECT_FLOAT_EQ(page.sources[0].trace.getBounds().getHeight(), 0.0f);
}

// A NaN source value must not put non-finite points into the path; it is drawn as 0.
TEST_F(ModulationPageTest, ABrokenSourceValueDrawsOnTheCentreLine)
{
    auto& s = page.sources[1];
    processor.modSourceValues[1].store(std::numeric_limits<float>::quiet_NaN());
    page.timerCallback();
    const auto bounds = s.trace.getBounds();
    EXPECT_TRUE(std::isfinite(bounds.getY()));
    EXPECT_FLOAT_EQ(bounds.getHeight(), 0.0f);
}
} // namespace

namespace
{
// Checks that frames copied from the cached layers match frames drawn directly.
TEST_F(ModulationPageTest, CopiedFramesLookAsDrawnOnes)
{
    // Paints the whole page into a fresh RGB image of the page's size.
    const auto paint = [&] {
        juce::Image image(juce::Image::RGB, page.getWidth(), page.getHeight(), true);
        juce::Graphics g(image);
        page.paintEntireComponent(g, false);
        return image;
    };
    // A non-zero value gives the scope a non-flat trace to compare.
    processor.modSourceValues[0].store(0.7f);
    page.timerCallback();

    const auto drawn = paint();
    paint(); // draws the frames into their layers
    const auto copied = paint();
    // Allows up to 2 per channel for compositing rounding.
    EXPECT_LE(imagetest::largestChannelDifference(drawn, copied), 2);
}
} // namespace

namespace
{
// After a run of ticks, each painting only what it asked to repaint, the page
// looks as drawn afresh: no trace is left behind outside those areas. The
// sources swing between full scale at every tick, step as a square wave, and
// peak at +1 and -1 on tents just blunt enough for the framework to mitre
// their tips: the ends, corners and tips of the traces at the scopes' edges.
TEST_F(ModulationPageTest, TickRepaintsLookAsTheWholePageDrawnAfresh)
{
    // Shows the modulation page so its repaints are the ones the editor would paint.
    editor->showPage(pageModulation);
    const auto scope = page.sources[0].scopeArea.toFloat();
    // The horizontal gap between history points: historySize points across the width leave
    // historySize - 1 gaps.
    const float step = scope.getWidth() / (float) (ModulationPage::historySize - 1);
    // Rising 5.5 steps' width per step: near the sharpest turn the framework
    // still mitres, so the tents' tips reach the furthest.
    const float tentSlope = 5.5f * step / (scope.getHeight() / 2.0f - 4.0f);
    // tick % 4 runs 0, 1, 2, 3, so |x - 2| gives 2, 1, 0, 1: the tent is 1 - 2s, 1 - s, 1, 1 - s
    // and peaks at +1 whenever tick % 4 is 2.
    const auto tent = [&](int tick) { return 1.0f - tentSlope * (float) std::abs(tick % 4 - 2); };
    // Source 1 flips each tick, source 2 holds for three ticks and then flips, source 3 is the
    // tent and source 4 is its mirror peaking at -1.
    const std::function<float(int)> signals[ModulationPage::numSources] = {
        [](int tick) { return tick % 2 == 0 ? 1.0f : -1.0f; },
        [](int tick) { return tick % 6 < 3 ? 1.0f : -1.0f; },
        [&](int tick) { return tent(tick); },
        [&](int tick) { return -tent(tick); },
    };

    // One tick before capturing, so the baseline already holds a drawn frame.
    page.timerCallback();
    auto shown = editortest::paintedPage(page);
    const auto before = shown.createCopy();
    // Records each region the page asks to repaint, and paintInto redraws only those regions into
    // shown.
    editortest::RepaintRecorder repaints(page);
    for (int tick = 0; tick < 24; ++tick)
    {
        for (int n = 0; n < ModulationPage::numSources; ++n)
            processor.modSourceValues[(size_t) n].store(signals[n](tick));
        page.timerCallback();
        repaints.paintInto(shown);
    }

    const auto afresh = editortest::paintedAfresh(page);
    // Guards against a trivial pass: the traces must actually have changed on screen.
    EXPECT_GT(imagetest::largestChannelDifference(before, afresh), 40) << "the traces moved";
    // Areas that were never repainted must still match a full repaint, so nothing stale is left
    // outside them.
    EXPECT_LE(imagetest::largestChannelDifference(shown, afresh), 3) << "no more than rounding";
}
} // namespace
