// One echo slot's strip on the delay page: its switches, sync menu and knobs,
// its header and the picture of its echo train.

#include "editor/pages/DelayPage.h"

#include "editor/GlassFonts.h"
#include "editor/GlassPainters.h"
#include "parameters/ChoiceLists.h"
#include "parameters/ParamIds.h"
#include "parameters/ParameterText.h"
#include "processor/ResonidaProcessor.h"

namespace
{
// Each row sets up one knob on the strip. It holds a pointer to the Strip member it configures, so
// this one table drives both the constructor's setup loop and the layout loop in resized(). The
// suffix goes to idFor() to form the slot's parameter id, and doubleClickValue is passed to the
// knob's setUp().
struct KnobRow
{
    DelayPage::Strip::Knob DelayPage::Strip::*knob;
    const char* caption;
    const char* suffix;
    double doubleClickValue;
    const char* tooltip;
};

// Order matters: resized() puts row i in column i % 2 and knob row i / 2. That gives
// TIME|FEEDBACK, then TONE|DUCK, then LEVEL|SPREAD. resized() loops over exactly six entries, so
// the table must keep six rows.
const KnobRow knobRows[] = {
    { &DelayPage::Strip::timeKnob, "TIME", "time", 250.0,
      "Echo time in milliseconds (used when the menu above is set to Free)." },
    { &DelayPage::Strip::feedbackKnob, "FEEDBACK", "fb", 35.0,
      "How many repeats: each echo comes back this much quieter." },
    { &DelayPage::Strip::toneKnob, "TONE", "tone", -20.0, "Below 0 darkens each repeat, above 0 thins it." },
    { &DelayPage::Strip::duckKnob, "DUCK", "duck", 0.0,
      "Turns the echoes down while the band itself plays, so they fill the gaps." },
    { &DelayPage::Strip::levelKnob, "LEVEL", "mix", 50.0,
      "How loud the echoes are. Your original sound is never turned down." },
    { &DelayPage::Strip::spreadKnob, "SPREAD", "spread", 0.0,
      "Stereo width of the echoes. 0% = where the sound is, 100% = wide. With Ping-Pong on: how far the echoes "
      "bounce left and right." },
};
} // namespace

// Every control is bound to this slot's parameter through idFor(). Ping-pong is bound by hand with
// a ParameterAttachment rather than through pages::rebind, so that its click can also run
// applySpreadRule(). If the "pp" parameter is missing, the attachment stays null and clicks change
// no parameter.
DelayPage::Strip::Strip(DelayPage& o, int s) : owner(o), slot(s)
{
    const auto accent = colour();
    auto& state = owner.apvts;

    echoButton.setClickingTogglesState(true);
    echoButton.setColour(juce::TextButton::buttonOnColourId, accent);
    echoButton.setTooltip(slot == 0 ? "Echo the whole track." : "Echo just this band's frequencies.");
    addAndMakeVisible(echoButton);
    pages::rebind(echoAttachment, state, idFor("on"), echoButton);

    pingPongButton.setClickingTogglesState(true);
    pingPongButton.setColour(juce::TextButton::buttonOnColourId, accent);
    pingPongButton.setTooltip("Echoes bounce between the left and right speakers. Spread sets how far.");
    addAndMakeVisible(pingPongButton);
    if (auto* pingPong = state.getParameter(idFor("pp")))
    {
        // Changes from outside (automation, presets, restored states) only
        // move the button; they are no click.
        pingPongAttachment = std::make_unique<juce::ParameterAttachment>(*pingPong, [this](float value) {
            pingPongButton.setToggleState(value >= 0.5f, juce::dontSendNotification);
        });
        // Sets the button to the parameter's stored value before the strip is first shown.
        pingPongAttachment->sendInitialUpdate();
    }
    // Fires only on a click, because the attachment's callback uses dontSendNotification. The new
    // value is written first, and applySpreadRule() then checks the button's toggle state.
    pingPongButton.onClick = [this] {
        if (pingPongAttachment == nullptr)
            return;
        pingPongAttachment->setValueAsCompleteGesture(pingPongButton.getToggleState() ? 1.0f : 0.0f);
        applySpreadRule();
    };

    // Item ids start at 1 because a ComboBox reserves id 0 for "nothing selected".
    syncBox.addItemList(rd::delaySyncNames, 1);
    syncBox.setTooltip("Pick a note length to follow the song tempo, or Free to set the time in milliseconds.");
    addAndMakeVisible(syncBox);
    pages::rebind(syncAttachment, state, idFor("sync"), syncBox);

    for (const auto& row : knobRows)
    {
        auto& knob = this->*row.knob;
        knob.setUp(*this, state, row.caption, idFor(row.suffix).toRawUTF8(), row.doubleClickValue, accent,
                   row.tooltip, 62, 16);
        knob.caption.setFont(juce::Font(10.0f));
        // A click on a caption selects the strip like one on its free space.
        knob.caption.setInterceptsMouseClicks(false, false);
    }
}

// Returns this slot's full parameter id for a suffix from the parameter naming scheme, for example
// the "fb" suffix for slot 2.
juce::String DelayPage::Strip::idFor(const char* suffix) const
{
    return rd::delaySlotParamID(slot, suffix);
}

juce::Colour DelayPage::Strip::colour() const
{
    // Slot 0 (the full mix) gets a fixed pale grey. Bands cycle through 12 palette entries, so
    // slot 13 wraps back to palette(0), the same colour as slot 1.
    return slot == 0 ? juce::Colour(0xffd8dee6u) : glass::palette((slot - 1) % 12);
}

juce::Rectangle<int> DelayPage::Strip::headerArea() const
{
    // The header is the strip's top 44 px, or the whole strip if it is shorter than that.
    return { getWidth(), juce::jmin(getHeight(), 44) };
}

float DelayPage::Strip::panelGlow() const
{
    // Three glow levels: a selected strip glows 2.6 whatever its echo switch says, an unselected
    // strip with echo on glows 1.4, and one with echo off glows 0.6.
    return owner.selectedSlot == slot ? 2.6f : echoButton.getToggleState() ? 1.4f : 0.6f;
}

// retinted is true only when the glow differs from the value recorded on the previous call.
void DelayPage::Strip::noteTint()
{
    const float glow = panelGlow();
    retinted = glow != tickedGlow;
    tickedGlow = glow;
}

// When ping-pong is on but spread sits below 0.01 (normalised), spread is raised to 1.0, its full
// value. The begin/end gesture pair makes the host see one complete change. Any spread of 0.01 or
// more is left alone.
void DelayPage::Strip::applySpreadRule()
{
    if (!pingPongButton.getToggleState())
        return;
    auto* spread = owner.apvts.getParameter(idFor("spread"));
    if (spread == nullptr || spread->getValue() >= 0.01f)
        return;
    spread->beginChangeGesture();
    spread->setValueNotifyingHost(1.0f);
    spread->endChangeGesture();
}

// Knob captions ignore mouse clicks (see the constructor), so a click on a caption also lands here
// and selects the slot.
void DelayPage::Strip::mouseDown(const juce::MouseEvent&)
{
    owner.selectSlot(slot, true);
}

// Layout runs from the top down: a 6 px margin, 38 px for the header text, a 26 px button row
// split in two with a 6 px gap, the 24 px sync menu, then the knob grid filling the rest. For
// example, w = 200 gives cw = 176 and two 85 px buttons.
void DelayPage::Strip::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int cw = juce::jmax(w - 24, 0);
    auto content = juce::Rectangle<int>(12, 6, cw, juce::jmax(h - 12, 0));

    content.removeFromTop(38);
    auto buttons = content.removeFromTop(26);
    echoButton.setBounds(buttons.removeFromLeft(juce::jmin(cw, cw / 2 - 3)));
    buttons.removeFromLeft(6);
    pingPongButton.setBounds(buttons);
    content.removeFromTop(6);
    syncBox.setBounds(content.removeFromTop(24));
    content.removeFromTop(6);

    // Each of the three knob rows gets a third of the remaining height. Its caption takes up to 13
    // px at the top of the cell, and the slider gets the rest.
    const int t = content.getHeight() / 3;
    const int half = cw / 2;
    for (int i = 0; i < 6; ++i)
    {
        auto& knob = this->*knobRows[i].knob;
        auto cell = juce::Rectangle<int>(12 + (i % 2) * half, content.getY() + (i / 2) * t, half, t);
        knob.caption.setBounds(cell.removeFromTop(juce::jmin(t, 13)));
        knob.slider.setBounds(cell);
    }

    // The echo picture sits at the header's right edge, at most 54 px wide and 10 px in from the
    // strip's edge. For w = 200: b = 180, x = 136, and the picture is 32 px high under a full 44
    // px header.
    const int b = juce::jmax(w - 20, 0);
    const int width = juce::jmin(b, 54);
    echoArea = { b - width + 10, 6, width, juce::jmax(headerArea().getHeight() - 12, 0) };
}

void DelayPage::Strip::paint(juce::Graphics& g)
{
    const bool on = echoButton.getToggleState();
    const bool selected = owner.selectedSlot == slot;
    const auto accent = colour();

    const auto panel = juce::Rectangle<float>(4.0f, 2.0f, (float) juce::jmax(getWidth() - 8, 0),
                                              (float) juce::jmax(getHeight() - 4, 0));
    glass::drawPanel(g, panel, 12.0f, accent, panelGlow());
    if (selected)
    {
        // The selection ring is drawn half a pixel inside the panel's edge, in the accent colour
        // at about 80% opacity.
        g.setColour(accent.withAlpha((juce::uint8) 0xcc));
        g.drawRoundedRectangle(4.5f, 2.5f, juce::jmax(panel.getWidth() - 1.0f, 0.0f),
                               juce::jmax(panel.getHeight() - 1.0f, 0.0f), 12.0f, 1.6f);
    }

    paintHeader(g, on);
    paintEchoes(g, on);
}

// The header's width is split into an orb column of up to 16 px, a gap of up to 8 px and the text,
// with up to 58 px kept free on the right for the echo picture. For cw = 176: m = 118, textX = 36,
// textWidth = 94. For cw = 60: m = 2, the orb column is 2 px and the text gets no width.
void DelayPage::Strip::paintHeader(juce::Graphics& g, bool on)
{
    const int cw = juce::jmax(getWidth() - 24, 0);
    const int hh = juce::jmax(headerArea().getHeight() - 12, 0);
    const int m = cw - juce::jmin(cw, 58);
    const int ow = juce::jmin(m, 16);
    const int gap = juce::jmin(m - ow, 8);
    const int textX = 12 + ow + gap;
    const int textWidth = m - ow - gap;
    const int titleHeight = juce::jmin(hh, 16);

    const auto orbBox = juce::Rectangle<float>(12.0f, 6.0f, (float) ow, (float) hh);
    const auto orb = juce::Rectangle<float>(14.0f, 14.0f).withCentre(orbBox.getCentre());
    // The orb's halo reaches 2.2 radii beyond it, its shadow 15 px.
    orbLayer.draw(g, orb.expanded(20.0f).getSmallestIntegerContainer().toFloat(),
                  EqGraphLayer::makeKey(orb.getX(), orb.getY(), on),
                  [&](juce::Graphics& layer) { glass::drawOrb(layer, orb, colour(), true, !on); });

    g.setColour(juce::Colours::white);
    g.setFont(glass::boldFont(12.5f));
    g.drawText(slot == 0 ? juce::String("FULL MIX") : "BAND " + juce::String(slot),
               juce::Rectangle<int>(textX, 6, textWidth, titleHeight), juce::Justification::centredLeft, true);

    juce::String subtitle = "The whole track";
    if (slot > 0)
    {
        // A shape index outside the shape list gives an empty shape name. The band counts as
        // bypassed when its stored bypass value is above 0.5.
        const auto band = owner.processor.getBandSettings(slot - 1);
        const auto shape = juce::isPositiveAndBelow(band.shape, rd::shapeNames.size()) ? rd::shapeNames[band.shape]
                                                                                       : juce::String();
        subtitle = shape + " " + rd::formatFrequency(band.freq);
        if (owner.processor.bandParams[(size_t) (slot - 1)][rd::BandCol::bypass]->load(std::memory_order_relaxed) > 0.5f)
            subtitle << " (bypassed)";
    }
    g.setColour(juce::Colour(0x99ffffffu));
    g.setFont(juce::Font(10.5f));
    g.drawText(subtitle, juce::Rectangle<int>(textX, 6 + titleHeight, textWidth, hh - titleHeight),
               juce::Justification::centredLeft, true);
}

void DelayPage::Strip::paintEchoes(juce::Graphics& g, bool on)
{
    // Pictures smaller than 21 px in either direction are not drawn.
    if (echoArea.getWidth() < 21 || echoArea.getHeight() < 21)
        return;

    const auto settings = owner.processor.readDelaySettings(false);
    const auto& s = settings.slot[(size_t) slot];
    // The key holds the area and every setting that changes the bars: on, ping-pong, mix and
    // feedback. Time and tone are not included because the bars do not use them.
    const std::vector<float> key { (float) echoArea.getX(), (float) echoArea.getY(), (float) echoArea.getWidth(),
                               (float) echoArea.getHeight(), on ? 1.0f : 0.0f, s.pingPong ? 1.0f : 0.0f, s.mix,
                               s.feedback };
    // The bars' glow reaches 6 px beyond them.
    echoLayer.draw(g, echoArea.expanded(8).toFloat(), key, [&](juce::Graphics& layer) { paintEchoBars(layer, on, s); });
}

void DelayPage::Strip::paintEchoBars(juce::Graphics& g, bool on, const rd::DelaySlotSettings& s) const
{
    const auto area = echoArea.toFloat();
    g.setColour(juce::Colour(0x30000000u));
    g.fillRoundedRectangle(area.getX() + 2.0f, area.getY() + 2.0f, juce::jmax(area.getWidth() - 4.0f, 0.0f),
                           juce::jmax(area.getHeight() - 4.0f, 0.0f), 6.0f);

    if (!on)
    {
        g.setColour(juce::Colour(0x66ffffffu));
        g.setFont(juce::Font(9.5f));
        g.drawText("off", echoArea, juce::Justification::centred, true);
        return;
    }
    if (s.mix <= 0.03f)
        return;

    // n is the picture's height minus 6 px of padding at the top and at the bottom.
    const int n = juce::jmax(echoArea.getHeight() - 12, 0);
    // With ping-pong on, the baseline moves to the middle, and each half stays 1 px short of n / 2
    // so bars above and below never meet.
    const float barMaximum = (float) (s.pingPong ? n / 2 - 1 : n);
    const float base = (float) (echoArea.getY() + 6 + (s.pingPong ? n / 2 : n));
    // The width is split into nine steps. Bar j is centred at step j, with 5 px width and a 2.5 px
    // offset, so all eight bars fit between the ends.
    const float spacing = (float) juce::jmax(echoArea.getWidth() - 8, 0) / 9.0f;

    float a = s.mix;
    for (int j = 1; j <= 8 && a > 0.03f; ++j)
    {
        // Heights are capped at mix 1.0, so feedback of 1 or more still gives at most full bars,
        // and each bar is at least 2 px high.
        const float height = juce::jmax(juce::jmin(a, 1.0f) * barMaximum, 2.0f);
        // In ping-pong mode the even-numbered echoes hang below the centre line, so the bars
        // alternate up and down.
        const bool hangs = s.pingPong && j % 2 == 0;
        juce::Path bar;
        bar.addRoundedRectangle(area.getX() + 4.0f + (float) j * spacing - 2.5f, hangs ? base : base - height, 5.0f,
                                height, 2.5f);
        glass::fillGlassShape(g, bar, bar, colour(), base, 1.0f);
        a *= s.feedback;
    }
}
