/*
 * Builds four source panels and eight route rows, all bound to parameters through bind(). A 30 Hz
 * timer records each source's current output from the processor into that panel's ring buffer. It
 * then re-applies control visibility, rebuilds the trace path and repaints only tickArea().
 * resized() places the sources above the routes and rebuilds the traces to fit.
 */
#include "editor/pages/ModulationPage.h"

#include "parameters/ChoiceLists.h"
#include "parameters/ModulationTargets.h"
#include "parameters/ParamIds.h"
#include "processor/ResonidaProcessor.h"

#include <cmath>

namespace
{
// Each run of targets of one group opens with the group's heading; an item's
// id is its target number + 1, so the item index is the stored choice.
void fillTargets(juce::ComboBox& box)
{
    juce::String group;
    const auto& targets = rd::modulationTargets();
    for (int t = 0; t < (int) targets.size(); ++t)
    {
        const auto& target = targets[(size_t) t];
        // A heading is added only where the group changes to a non-empty name, so targets with no
        // group after a named group get no heading of their own.
        if (target.group != group && target.group.isNotEmpty())
            box.addSectionHeading(target.group);
        group = target.group;
        box.addItem(target.name, t + 1);
    }
}
} // namespace

juce::Colour ModulationPage::sourceColour(int source)
{
    static const std::array<juce::Colour, numSources> colours { juce::Colour(0xff4aa3ffu), juce::Colour(0xffff9f43u),
                                                                juce::Colour(0xff7bed9fu), juce::Colour(0xffd980fau) };
    // Out-of-range sources are clamped: -1 gets the first colour and 7 the last.
    return colours[(size_t) juce::jlimit(0, numSources - 1, source)];
}

ModulationPage::ModulationPage(ResonidaProcessor& p) : ModulePage(p)
{
    // Every control is built and bound before updateVisibility() runs, because it reads the
    // selections that the attachments set.
    for (int n = 0; n < numSources; ++n)
        buildSource(n);
    for (int r = 0; r < numRoutes; ++r)
        buildRoute(r);

    for (int n = 0; n < numSources; ++n)
        updateVisibility(n);
    startTimerHz(30);
}

ModulationPage::~ModulationPage()
{
    stopTimer();
}

void ModulationPage::buildSource(int n)
{
    auto& s = sources[(size_t) n];
    // Each box is paired with its item list; ids start at 1, matching the parameter's choice index
    // plus one.
    for (auto [box, items] : { std::pair { &s.typeBox, &rd::modTypeNames }, std::pair { &s.shapeBox, &rd::lfoShapeNames },
                               std::pair { &s.syncBox, &rd::syncNames },
                               std::pair { &s.inputBox, &rd::followerInputNames } })
    {
        box->addItemList(*items, 1);
        addAndMakeVisible(*box);
    }

    bind(s.typeAttachment, rd::modParamID(n, "type"), s.typeBox);
    bind(s.shapeAttachment, rd::modParamID(n, "shape"), s.shapeBox);
    bind(s.syncAttachment, rd::modParamID(n, "sync"), s.syncBox);
    bind(s.inputAttachment, rd::modParamID(n, "input"), s.inputBox);

    setupSourceKnob(s.rateKnob, "RATE", n, "rate");
    setupSourceKnob(s.phaseKnob, "PHASE", n, "phase");
    setupSourceKnob(s.attackKnob, "ATTACK", n, "attack");
    setupSourceKnob(s.releaseKnob, "RELEASE", n, "release");
    setupSourceKnob(s.sensKnob, "SENSITIVITY", n, "sens");
    setupSourceKnob(s.smoothKnob, "SMOOTH", n, "smooth");
}

// The source knobs keep the framework's own double-click value (the
// parameter's default) and carry no tooltip.
void ModulationPage::setupSourceKnob(Knob& knob, const char* caption, int source, const char* suffix)
{
    const auto id = rd::modParamID(source, suffix);
    double defaultValue = 0.0;
    if (auto* parameter = apvts.getParameter(id))
        defaultValue = parameter->convertFrom0to1(parameter->getDefaultValue());
    setupKnob(knob, caption, id.toRawUTF8(), defaultValue, sourceColour(source), nullptr, 70, 18);
    knob.caption.setFont(juce::Font(11.0f));
}

void ModulationPage::buildRoute(int r)
{
    auto& row = routes[(size_t) r];
    // Off gets id 1 and Mod n gets id n + 2, so the item index is the stored source choice, with
    // Off at 0.
    row.sourceBox.addItem("Off", 1);
    for (int n = 0; n < numSources; ++n)
        row.sourceBox.addItem("Mod " + juce::String(n + 1), n + 2);
    fillTargets(row.targetBox);

    row.amountSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    row.amountSlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 56, 20);

    addAndMakeVisible(row.sourceBox);
    addAndMakeVisible(row.targetBox);
    addAndMakeVisible(row.amountSlider);
    bind(row.sourceAttachment, rd::routeParamID(r, "src"), row.sourceBox);
    bind(row.targetAttachment, rd::routeParamID(r, "dst"), row.targetBox);
    bind(row.amountAttachment, rd::routeParamID(r, "amt"), row.amountSlider);
    // After binding: the attachment sets the parameter's default.
    row.amountSlider.setDoubleClickReturnValue(true, 0.0);
}

void ModulationPage::updateVisibility(int source)
{
    auto& s = sources[(size_t) source];
    // Index 0 is LFO, 1 follower and 2 random. Any other index, including -1 for no selection,
    // hides every type-specific control.
    const int type = s.typeBox.getSelectedItemIndex();
    const bool lfo = type == 0;
    const bool follower = type == 1;
    const bool random = type == 2;

    const auto show = [](Knob& knob, bool visible) {
        knob.slider.setVisible(visible);
        knob.caption.setVisible(visible);
    };
    s.shapeBox.setVisible(lfo);
    s.syncBox.setVisible(lfo || random);
    s.inputBox.setVisible(follower);
    show(s.rateKnob, lfo || random);
    show(s.phaseKnob, lfo);
    show(s.attackKnob, follower);
    show(s.releaseKnob, follower);
    show(s.sensKnob, follower);
    show(s.smoothKnob, random);

    s.rateKnob.slider.setEnabled(s.syncBox.getSelectedItemIndex() == 0);
}

void ModulationPage::timerCallback()
{
    const auto local = getLocalBounds();
    for (int n = 0; n < numSources; ++n)
    {
        auto& s = sources[(size_t) n];
        // The newest value is written at historyPos, which then moves on, so historyPos always
        // points at the oldest entry.
        s.history[(size_t) s.historyPos] = processor.modSourceValues[(size_t) n].load(std::memory_order_relaxed);
        s.historyPos = (s.historyPos + 1) % historySize;

        // Types changed by automation, presets or resets show within a tick.
        updateVisibility(n);

        prepareTrace(s);
        // The area is clipped to the page so nothing outside it is repainted.
        const auto dirty = tickArea(n).getIntersection(local);
        if (!dirty.isEmpty())
            repaint(dirty);
    }
}

juce::Rectangle<int> ModulationPage::tickArea(int source) const
{
    // The framework keeps a mitred joint until its tip lies three stroke
    // widths past the end of a segment's edge, which is itself half a width
    // beside the point: a sharp turn of the wide stroke reaches that far from
    // its point (the thin stroke's turns stay inside it), and the
    // anti-aliasing a pixel further.
    constexpr float miterLimit = 3.0f;
    // With glowWidth 6 the reach is hypot(3, 18) + 1 ≈ 19.25 px.
    const float reach = std::hypot(glowWidth / 2.0f, miterLimit * glowWidth) + 1.0f;

    const auto s = sources[(size_t) source].scopeArea.toFloat();
    // abs() handles scopes under 8 px high, where the amplitude goes negative; a 6 px scope gives
    // -1.
    const float swing = std::abs(traceAmplitude(s));
    const juce::Rectangle<float> points(s.getX(), s.getCentreY() - swing, s.getWidth(), 2.0f * swing);
    return points.expanded(reach).getSmallestIntegerContainer();
}

float ModulationPage::traceAmplitude(juce::Rectangle<float> scope)
{
    // For example, an 80 px scope gives 36 px from the centre line to +1.
    return scope.getHeight() / 2.0f - traceInset;
}

void ModulationPage::prepareTrace(SourcePanel& panel)
{
    const auto s = panel.scopeArea.toFloat();
    const float mid = s.getY() + s.getHeight() / 2.0f;
    const float amplitude = traceAmplitude(s);

    panel.trace.clear();
    // The oldest sample (k = 0) sits at the scope's left edge and the newest (k = 149) at its
    // right, each point width / 149 apart.
    for (int k = 0; k < historySize; ++k)
    {
        // The sources run from -1 to 1; a value past that is pinned there, so
        // the trace never leaves tickArea().
        const float v = panel.history[(size_t) ((panel.historyPos + k) % historySize)];
        const juce::Point<float> point(s.getX() + (float) k * s.getWidth() / (float) (historySize - 1),
                                       mid - (std::isfinite(v) ? juce::jlimit(-1.0f, 1.0f, v) : 0.0f) * amplitude);
        if (k == 0)
            panel.trace.startNewSubPath(point);
        else
            panel.trace.lineTo(point);
    }
}

void ModulationPage::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Routes take half the height, up to 200 px; the sources get the rest.
    const int rh = juce::jmin(h / 2, 200);
    routesArea = { 0, h - rh, w, rh };
    sourcesArea = { 0, 0, w, h - rh };

    // Integer division: with w = 1001 each column is 250 px wide and 1 px is left unused.
    const int columnWidth = w / numSources;
    for (int n = 0; n < numSources; ++n)
        layoutSource(sources[(size_t) n], n, columnWidth);
    layoutRoutes();
}

void ModulationPage::layoutSource(SourcePanel& s, int n, int columnWidth)
{
    s.bounds = { sourcesArea.getX() + n * columnWidth, sourcesArea.getY(), columnWidth, sourcesArea.getHeight() };
    // pw is at least 32, so the inner width iw never goes negative.
    const int pw = juce::jmax(columnWidth, 32);
    const int x0 = s.bounds.getX() + 16;
    const int iw = pw - 32;
    juce::Rectangle<int> content(x0, s.bounds.getY() + 12, iw, juce::jmax(0, s.bounds.getHeight() - 24));

    content.removeFromTop(24); // title
    const int remaining = content.getHeight();
    // The scope takes a quarter of the remaining height but at least 40 px, unless less than that
    // is left. So 300 gives 75, 100 gives 40, and 30 gives 30.
    s.scopeArea = content.removeFromTop(juce::jmin(remaining, juce::jmax(remaining / 4, 40)));
    content.removeFromTop(8);
    s.typeBox.setBounds(content.removeFromTop(24));
    content.removeFromTop(6);

    const auto choiceRow = content.removeFromTop(24);
    // The left and right halves are each (pw - 38) / 2, leaving a 6 px gap between them. Shape and
    // input share the left half because no source type shows both.
    const int half = (pw - 38) / 2;
    const int left = juce::jmin(iw, half);
    const int right = juce::jmin(iw - left, half);
    const juce::Rectangle<int> leftPart(x0, choiceRow.getY(), left, choiceRow.getHeight());
    s.shapeBox.setBounds(leftPart);
    s.inputBox.setBounds(leftPart);
    s.syncBox.setBounds(x0 + iw - right, choiceRow.getY(), right, choiceRow.getHeight());

    content.removeFromTop(6);
    const auto captions = content.removeFromTop(16);
    const int third = iw / 3;
    // Knobs that never show together share a column: rate/attack, then phase/release/smooth, then
    // sensitivity alone.
    Knob* const columns[3][3] = { { &s.rateKnob, &s.attackKnob, nullptr },
                                  { &s.phaseKnob, &s.releaseKnob, &s.smoothKnob },
                                  { &s.sensKnob, nullptr, nullptr } };
    for (int c = 0; c < 3; ++c)
    {
        const int x = x0 + c * third;
        for (auto* knob : columns[c])
        {
            if (knob == nullptr)
                continue;
            knob->caption.setBounds(x, captions.getY(), third, captions.getHeight());
            knob->slider.setBounds(x, content.getY(), third, content.getHeight());
        }
    }

    // The scope may have moved or changed size, so the trace is rebuilt to match.
    prepareTrace(s);
}

void ModulationPage::layoutRoutes()
{
    // Routes form two columns of four rows: route r goes in column r / 4 and row r % 4, so route 5
    // is column 1, row 1. Rows are up to 34 px high, with controls 8 px shorter.
    const int iw = juce::jmax(0, routesArea.getWidth() - 24);
    const int step = iw / 2;
    const int cw = juce::jmax(0, step - 16);
    const int title = juce::jmin(routesArea.getHeight(), 30);
    const int rowH = juce::jmin((routesArea.getHeight() - title) / 4, 34);
    const int controlH = juce::jmax(rowH, 8) - 8;

    for (int r = 0; r < numRoutes; ++r)
    {
        auto& row = routes[(size_t) r];
        const int column = r / 4;
        const int k = r % 4;
        juce::Rectangle<int> cell(routesArea.getX() + 12 + column * step, routesArea.getY() + title + 4 + k * rowH, cw,
                                  controlH);
        row.sourceBox.setBounds(cell.removeFromLeft(juce::jmin(cw, 90)));
        cell.removeFromLeft(8);
        // The target box takes half of what remains after the source box, up to 220 px; the amount
        // slider fills the rest.
        row.targetBox.setBounds(cell.removeFromLeft(juce::jmin(cell.getWidth() / 2, 220)));
        cell.removeFromLeft(8);
        row.amountSlider.setBounds(cell);
    }
}
