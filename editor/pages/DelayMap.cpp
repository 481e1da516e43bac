// What the delay page paints: the frequency map with the full-mix bar, the
// region each band's echo covers, and the band orbs with their echo rings.

#include "editor/pages/DelayPage.h"

#include "editor/GlassFonts.h"
#include "editor/GlassPainters.h"
#include "editor/eq/EqGraph.h"
#include "editor/pages/EchoHill.h"
#include "parameters/ChoiceLists.h"
#include "processor/ResonidaProcessor.h"

#include <cmath>

namespace
{
// Samples per hill: i runs 0..200, so 201 points spread logarithmically from 20 Hz to 20 kHz.
constexpr int hillPoints = 200;

// The fractional part in [0, 1), also for negative x because of floor: -0.25 gives 0.75.
float fraction(double x) { return (float) (x - std::floor(x)); }

// A sync index of 1 or more shows that sync entry's name, or nothing if the index is past the name
// list. Free times of 1000 ms and up show seconds with two decimals (1500 gives "1.50 s"); shorter
// ones show rounded ms (237.6 gives "238 ms").
juce::String echoTimeText(const rd::DelaySlotSettings& s)
{
    if (s.sync >= 1)
        return juce::isPositiveAndBelow(s.sync, rd::delaySyncNames.size()) ? rd::delaySyncNames[s.sync]
                                                                           : juce::String();
    if (s.timeMs >= 1000.0f)
        return juce::String(s.timeMs / 1000.0f, 2) + " s";
    return juce::String(juce::roundToInt(s.timeMs)) + " ms";
}
} // namespace

// Order matters: cached map layer first, orbs over it, then the empty-map message, and last the
// off overlay, which dims everything on the map including orbs and message.
void DelayPage::paint(juce::Graphics& g)
{
    paintBackground(g);
    if (getWidth() > 0)
    {
        drawHorizontalSeparator(g, topBarArea.getBottom(), 0, getWidth());
        drawHorizontalSeparator(g, mapArea.getBottom(), 0, getWidth());
    }

    const auto settings = processor.readDelaySettings(false);
    const double sr = pages::usableSampleRate(processor.currentSampleRate.load(std::memory_order_relaxed));
    // The key holds every input the lambda reads (map bounds, full-mix switch, sample rate,
    // selection and each hill's settings), so an unchanged key means an unchanged picture.
    mapLayer.draw(g, mapArea.toFloat(), mapKey(settings, sr), [&](juce::Graphics& layer) {
        // The gradient, vignette and grid change only with the size.
        backgroundLayer.draw(layer, mapArea.toFloat(),
                             EqGraphLayer::makeKey(mapArea.getX(), mapArea.getY(), mapArea.getWidth(),
                                                   mapArea.getHeight()),
                             [this](juce::Graphics& background) {
                                 drawGraphArea(background, mapArea.toFloat());
                                 pages::drawFrequencyGrid(background, axis(), mapArea, juce::Font(10.5f));
                             });
        const float base = (float) mapArea.getBottom() - 22.0f;
        const float top = (float) mapArea.getY() + 24.0f;
        layer.setFont(juce::Font(10.5f));
        paintFullMixBar(layer, base);
        paintHills(layer, settings, sr, base, top);
    });
    // Orbs stay outside the map layer because their rings move on every paint.
    paintOrbs(g, settings);

    // usedBandMask starts at -1 and is set only when the timer rebuilds the strips, so this
    // message waits for that first rebuild.
    if (usedBandMask == 0)
    {
        g.setColour(juce::Colour(0x99ffffffu));
        g.setFont(juce::Font(13.0f));
        g.drawText("No EQ bands yet. Add bands on the EQ tab, then give them echoes here.",
                   juce::Rectangle<int>(mapArea.getX(), mapArea.getY(), mapArea.getWidth(),
                                        juce::jmax(mapArea.getHeight() - 40, 0)),
                   juce::Justification::centred, true);
    }

    if (!settings.on)
    {
        g.setColour(juce::Colour(0xb0101317u));
        g.fillRect(mapArea);
        g.setColour(juce::Colour(0xccffffffu));
        g.setFont(juce::Font(15.0f));
        g.drawText("Delay is switched off. Click \"Delay\" above to turn it on.", mapArea,
                   juce::Justification::centred, true);
    }
}

// Seven fixed values, then for each band a hill flag followed, only for a band with a hill, by its
// switch, filter type, frequency and Q. The flag keeps keys of different hill sets from matching:
// one hill on a band gives 7 + numBands + 4 values.
std::vector<float> DelayPage::mapKey(const rd::DelaySettings& settings, double sampleRate) const
{
    std::vector<float> key { (float) mapArea.getX(), (float) mapArea.getY(), (float) mapArea.getWidth(),
                         (float) mapArea.getHeight(), echoSwitchOn(0) ? 1.0f : 0.0f, (float) sampleRate,
                         (float) selectedSlot };
    for (int k = 0; k < rd::numBands; ++k)
    {
        // The same test paintHills uses, so the key covers exactly the hills drawn.
        const bool hill = bandExists(k) && echoSwitchOn(k + 1);
        key.push_back(hill ? 1.0f : 0.0f);
        if (hill)
        {
            const auto& s = settings.slot[(size_t) (k + 1)];
            key.insert(key.end(), { s.on ? 1.0f : 0.0f, (float) s.filterType, s.freq, s.q });
        }
    }
    return key;
}

// Drawn only while slot 0's echo switch is on: an 18 px rounded bar across the axis width,
// standing on the base.
void DelayPage::paintFullMixBar(juce::Graphics& g, float base) const
{
    if (!echoSwitchOn(0))
        return;
    const auto ax = axis();
    const juce::Rectangle<float> bar { ax.left, base - 18.0f, ax.width, 18.0f };
    juce::Path p;
    p.addRoundedRectangle(bar, 6.0f);
    glass::fillGlassShape(g, p, p, juce::Colour(0xffd8dee6u), base, 0.6f);
    g.setColour(juce::Colour(0xccffffffu));
    g.drawText("FULL MIX ECHO", bar.reduced(8.0f, 0.0f), juce::Justification::centredLeft, true);
}

void DelayPage::paintHills(juce::Graphics& g, const rd::DelaySettings& settings, double sr, float base,
                           float top) const
{
    const auto ax = axis();
    // A level of 1 raises the hill to 0.55 of this height.
    const float hillHeight = base - top;

    for (int k = 0; k < rd::numBands; ++k)
    {
        if (!bandExists(k) || !echoSwitchOn(k + 1))
            continue;
        const auto& s = settings.slot[(size_t) (k + 1)];
        const auto section = echohill::section(s.filterType, s.freq, s.q, sr);

        juce::Path fill, outline;
        bool previousKept = false;
        for (int i = 0; i <= hillPoints; ++i)
        {
            // Logarithmic sweep: i = 100 gives 20 * sqrt(1000), about 632 Hz; i = 200 gives 20
            // kHz.
            const double hz = 20.0 * std::pow(1000.0, (double) i / hillPoints);
            const double m = echohill::level(section, hz, sr);
            const juce::Point<float> point { ax.x(hz), base - (float) m * hillHeight * 0.55f };
            if (i == 0)
                fill.startNewSubPath(point);
            else
                fill.lineTo(point);

            // The outline leaves out points at or below 0.02, so near-silent stretches get no edge
            // line and the outline breaks into pieces, while the fill still spans the whole width.
            const bool kept = m > 0.02;
            if (kept && previousKept)
                outline.lineTo(point);
            else if (kept)
                outline.startNewSubPath(point);
            previousKept = kept;
        }
        // Closes the fill back along the base from 20 kHz to 20 Hz.
        fill.lineTo(ax.x(20000.0), base);
        fill.lineTo(ax.x(20.0), base);
        fill.closeSubPath();

        // A switched-off slot fades to 0.3, the selected slot shows at 1.0, others at 0.75.
        const float intensity = !s.on ? 0.3f : selectedSlot == k + 1 ? 1.0f : 0.75f;
        // Colours repeat every 12 bands.
        glass::fillGlassShape(g, fill, outline, glass::palette(k % 12), base, intensity);
    }
}

void DelayPage::paintOrbs(juce::Graphics& g, const rd::DelaySettings& settings)
{
    // One clock reading for all orbs keeps their rings in step.
    const double now = ringClockMs();

    for (int k = 0; k < rd::numBands; ++k)
    {
        if (!bandExists(k))
            continue;
        const auto colour = glass::palette(k % 12);
        const auto c = orbCentre(k);
        const bool echoOn = echoSwitchOn(k + 1);

        if (echoOn)
        {
            const auto& s = settings.slot[(size_t) (k + 1)];
            // Phase through the echo period; three rings a third apart. With p0 = 0.9 they sit at
            // 0.9, about 0.23 and about 0.57, each growing from 12 to 30 px radius while its alpha
            // falls from 0.55 to 0.
            const float p0 = fraction(now / EqGraph::echoRingPeriodMs(s.sync, s.timeMs, settings.bpm));
            for (const float offset : { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f })
            {
                const float p = fraction((double) p0 + offset);
                const float radius = 12.0f + 18.0f * p;
                g.setColour(colour.withAlpha((1.0f - p) * 0.55f));
                g.drawEllipse(c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius, 1.4f);
            }
            // The echo time is written in a strip 17 to 31 px above the orb's centre.
            g.setColour(juce::Colour(0xe6ffffffu));
            g.setFont(glass::boldFont(10.5f));
            g.drawText(echoTimeText(s), juce::Rectangle<float>(c.x - 40.0f, c.y - 31.0f, 80.0f, 14.0f),
                       juce::Justification::centred, true);
        }

        // A 16 px orb; its layer area is grown by 20 px for halo and shadow.
        const auto orb = juce::Rectangle<float>(c.x - 8.0f, c.y - 8.0f, 16.0f, 16.0f);
        const bool selected = selectedSlot == k + 1;
        // The orb's halo reaches 2.2 radii beyond it, its shadow 15 px.
        orbLayers[(size_t) k].draw(g, orb.expanded(20.0f).getSmallestIntegerContainer().toFloat(),
                                   EqGraphLayer::makeKey(c.x, c.y, selected, echoOn),
                                   [&](juce::Graphics& layer) {
                                       glass::drawOrb(layer, orb, colour, selected, !echoOn);
                                       layer.setColour(juce::Colours::white);
                                       layer.setFont(glass::boldFont(10.0f));
                                       // Bands are numbered from 1 on the orb.
                                       layer.drawText(juce::String(k + 1), orb, juce::Justification::centred, true);
                                   });
    }
}
