// The EQ graph's upper layers: the add-band preview, the band nodes with
// their dynamic stems and echo rings, the marquee, the solo banner and the
// value read-out.

#include "editor/eq/EqGraph.h"

#include "dsp/DelaySettings.h"
#include "editor/GlassFonts.h"
#include "editor/GlassPainters.h"
#include "editor/eq/EqGraphLayer.h"
#include "parameters/ChoiceLists.h"
#include "parameters/ParameterText.h"
#include "processor/ResonidaProcessor.h"

#include <cmath>

namespace
{
// The fractional part of x, always in [0, 1) because floor rounds down even for negative x; for
// example, -0.25 gives 0.75.
float fraction(double x) { return (float) (x - std::floor(x)); }
} // namespace

//==============================================================================
juce::String EqGraph::previewCaptionFor(const rd::BandSettings& s)
{
    // Guards the index into shapeNames. An out-of-range shape gives an empty name, so the caption
    // then starts with the two spaces and the frequency.
    const auto shape = juce::isPositiveAndBelow(s.shape, rd::shapeNames.size()) ? rd::shapeNames[s.shape] : juce::String();
    return shape + "  " + rd::formatFrequency(s.freq);
}

juce::String EqGraph::soloBannerText(int soloBandNumber)
{
    // The caller passes the number as shown to the user; drawSoloBanner passes solo + 1, so band
    // index 0 reads as BAND 1.
    return "SOLO  " + juce::String::charToString((juce::juce_wchar) 0x00b7) + "  BAND " + juce::String(soloBandNumber);
}

juce::String EqGraph::valueReadout(int band) const
{
    // Gain and range are shown multiplied by gainScaleFactor, so they read as heard. The threshold
    // is shown as stored.
    const float scale = gainScaleFactor();
    auto text = rd::formatFrequency(raw(band, rd::BandCol::freq));

    if (hasGainShape(band))
        text << "   " << rd::formatDecibels(raw(band, rd::BandCol::gain) * scale);

    const bool cut = isCut(band);
    // The slope is truncated to an int and, for a cut, used directly as the index into slopeNames.
    const int slope = (int) raw(band, rd::BandCol::slope);
    if (cut)
        text << "   " << rd::slopeNames[slope];
    // Q is left out only for a cut band at slope 0. Every other band shows it with two decimals.
    if (!(cut && slope == 0))
        text << "   Q " << juce::String(raw(band, rd::BandCol::q), 2);

    if (isEffectivelyDynamic(band))
    {
        text << (isEffectivelySpectral(band) ? "   Spectral " : "   Range ")
             << rd::formatDecibels(raw(band, rd::BandCol::range) * scale) << " @ " << rd::formatDecibels(raw(band, rd::BandCol::thresh));
        // The sidechain switch is stored as a float, and anything above 0.5 counts as on.
        if (raw(band, rd::BandCol::sc) > 0.5f)
            text << " (SC)";
    }
    return text;
}

double EqGraph::echoRingPeriodMs(int sync, double timeMs, double bpm)
{
    // A sync of 0, or one outside delaySyncBeats, uses the free time. Otherwise the period is the
    // beats times the milliseconds per beat: for example, 1 beat at 120 bpm gives 500 ms, and 4
    // beats at 60 bpm gives 4000 ms, which the clamp cuts to 2500. Tempos below 20 bpm count as
    // 20.
    double periodMs = timeMs;
    if (sync >= 1 && sync < (int) rd::delaySyncBeats.size())
        periodMs = rd::delaySyncBeats[(size_t) sync] * 60000.0 / std::max(bpm, 20.0);
    // Faster than this would flicker; slower would hardly read as pulsing.
    return juce::jlimit(150.0, 2500.0, periodMs);
}

//==============================================================================
void EqGraph::preparePreview()
{
    // Clearing comes first, so once the pointer leaves empty area the scene holds no stale
    // preview.
    scene.previewDashes.clear();
    scene.previewCaption.clear();
    if (!hoverEmpty)
        return;

    const auto map = mapping();
    const double sr = safeRate(processor.currentSampleRate.load());
    // The band a click here would add; its gain is scaled so that the dashed curve shows the level
    // that would be heard.
    auto s = guessBandAt(hoverPos);
    s.gain *= gainScaleFactor(); // what would be heard
    const auto cascade = rd::designBand(s, sr);

    juce::Path path;
    // One sample every 3 px, and at least 2 so that n - 1 is never zero below. For example, a
    // width of 600 gives 200 samples, 600 / 199 px apart.
    const int n = std::max(2, (int) (map.width / 3.0f));
    for (int i = 0; i < n; ++i)
    {
        const float x = (float) i * map.width / (float) (n - 1);
        const double hz = map.frequencyForX(x);
        // Sampling stops at half the sample rate, so at low rates the dashed curve ends short of
        // the right edge.
        if (hz >= sr * 0.5)
            break;
        const float level = (float) cascade.magnitudeDbAt(hz, sr);
        // The level is clamped to the graph's height, so a steep cut stays inside the graph
        // instead of running off the bottom.
        const float y = juce::jlimit(0.0f, map.height, map.yForGain(level));
        if (i == 0)
            path.startNewSubPath(x, y);
        else
            path.lineTo(x, y);
    }

    const float dashes[] = { 4.0f, 4.0f };
    // The dashes (4 px on, 4 px off) are stored as an outline path, which is why drawPreview fills
    // it rather than stroking it.
    juce::PathStrokeType(1.2f).createDashedStroke(scene.previewDashes, path, dashes, 2);
    scene.previewCaption = previewCaptionFor(s);
    // A 140 px box centred on the pointer's x, 34 px above the bottom edge.
    scene.previewCaptionArea = { hoverPos.x - 70.0f, map.height - 34.0f, 140.0f, 14.0f };
}

void EqGraph::prepareNodes()
{
    const auto map = mapping();
    const float range = map.rangeDb;
    const float scale = gainScaleFactor();
    const auto delays = processor.readDelaySettings(false);
    const double nowMs = ringClockMs();

    // Used bands are packed at the front of scene.nodes in band order. scene.nodes must already
    // hold an entry for every used band, because it is indexed without a size check.
    int count = 0;
    for (int b = 0; b < rd::numBands; ++b)
    {
        if (!isUsed(b))
            continue;
        auto& node = scene.nodes[(size_t) count++];
        node.band = b;
        node.centre = nodePosition(b);
        node.bypassed = isBypassed(b);
        // A bypassed band keeps its palette hue but is fully desaturated at brightness 0.55, which
        // reads as grey.
        node.colour = node.bypassed ? glass::palette(b).withSaturation(0.0f).withBrightness(0.55f) : glass::palette(b);

        node.dynamic = isEffectivelyDynamic(b);
        node.stem.clear();
        if (node.dynamic)
        {
            const float g0 = raw(b, rd::BandCol::gain) * scale;
            // The end of the dynamic range is the static gain plus the range, both scaled, then
            // clamped to the display. For example, gain 3 dB with range -6 dB gives -3 dB.
            const float end = juce::jlimit(-range, range, g0 + raw(b, rd::BandCol::range) * scale);
            // A spectral band's live level is the static gain plus the reduction the processor
            // publishes for that band. A relaxed load is enough because the value is only
            // displayed. Other dynamic bands show the gain from displaySettings.
            const float live = isEffectivelySpectral(b)
                                   ? g0 + processor.spectralDynamics.bandReductionDb[(size_t) b].load(std::memory_order_relaxed)
                                   : (float) displaySettings(b).gain;
            node.yEnd = map.yForGain(end);
            node.yLive = map.yForGain(juce::jlimit(-range, range, live));
            node.stem.startNewSubPath(node.centre);
            node.stem.lineTo(node.centre.x, node.yEnd);
        }

        // The slot is on only while its switch is on and the band is used and not bypassed.
        const auto& slot = delays.slot[(size_t) b + 1];
        node.echo = slot.on;
        if (node.echo)
            node.echoPhase = fraction(nowMs / echoRingPeriodMs(slot.sync, slot.timeMs, delays.bpm));
    }
    // drawNodes reads only the first numNodes entries. Entries further on keep data from earlier
    // rebuilds and are ignored.
    scene.numNodes = count;
}

void EqGraph::prepareReadout()
{
    // A dragged band takes precedence over the hovered one.
    const int band = dragBand >= 0 ? dragBand : hoveredBand;
    scene.readoutBand = -1;
    scene.readoutText.clear();
    // The band and text are reset first, so drawReadout's match on readoutBand hides the box when
    // nothing qualifies.
    if (band < 0 || !isUsed(band))
        return;

    const auto text = valueReadout(band);
    // The width is measured in the same 12-point font drawReadout uses; 18 px is the box's
    // padding.
    const float tw = juce::Font(12.0f).getStringWidthFloat(text);
    const auto node = nodePosition(band);
    const auto area = getLocalBounds().toFloat().reduced(4.0f);

    // Beside the node, but never outside the graph.
    const float width = std::min(tw + 18.0f, area.getWidth());
    const float height = std::min(24.0f, area.getHeight());
    // The box prefers 16 px right of the node, pulled back so its right edge stays within the
    // inset area and then kept at least 4 px from the left. For example, with an area 592 px wide
    // and a 118 px box, a node at x 550 gives min(566, 478) = 478. The top works the same way, 38
    // px above the node.
    float left = std::min(node.x + 16.0f, 4.0f + std::max(0.0f, area.getWidth() - (tw + 18.0f)));
    left = std::max(left, 4.0f);
    float top = std::min(node.y - 38.0f, 4.0f + std::max(0.0f, area.getHeight() - 24.0f));
    top = std::max(top, 4.0f);

    scene.readoutBand = band;
    scene.readoutText = text;
    scene.readoutBox = { left, top, width, height };
}

//==============================================================================
void EqGraph::drawPreview(juce::Graphics& g) const
{
    // The preview is shown only while hovering empty area with no drag under way, even if a
    // preview has been prepared.
    if (!hoverEmpty || dragMode != dragNone)
        return;
    g.setColour(juce::Colour(0x59ffffffu));
    g.fillPath(scene.previewDashes);
    g.setColour(juce::Colour(0x99ffffffu));
    g.setFont(juce::Font(11.0f));
    g.drawText(scene.previewCaption, scene.previewCaptionArea, juce::Justification::centred, false);
}

// Reads the nodes prepareNodes built; stems and orbs are drawn into per-node cached layers that
// are redrawn only when their key changes.
void EqGraph::drawNodes(juce::Graphics& g, const curveraster::Target& target)
{
    const int solo = soloedBand();
    const bool anySolo = solo >= 0;
    const auto numberFont = glass::boldFont(10.5f);

    for (int i = 0; i < scene.numNodes; ++i)
    {
        const auto& node = scene.nodes[(size_t) i];
        const int b = node.band;
        const auto nc = node.colour;

        // A selected, hovered, dragged or soloed node grows from 18 px to 21 px.
        const bool highlighted = isSelected(b) || hoveredBand == b || dragBand == b || solo == b;
        const float size = highlighted ? 21.0f : 18.0f;
        const auto area = juce::Rectangle<float>(size, size).withCentre(node.centre);

        if (node.dynamic)
        {
            // The stem moves only while the band's level does, so it is copied while it rests.
            // Room for the glow's round ends, the live ring and the ring round the orb.
            const auto stemArea = juce::Rectangle<float>(node.centre, { node.centre.x, node.yEnd })
                                      .getUnion({ node.centre.x, node.yLive, 0.0f, 0.0f })
                                      .expanded(8.0f)
                                      .getUnion(area.expanded(6.0f));
            // The key holds everything the stem layer draws from: band, position, end, live level,
            // size and colour. When none of these change, the cached pixels are reused.
            const auto stemKey = EqGraphLayer::makeKey(b, node.centre.x, node.centre.y, node.yEnd, node.yLive, size,
                                                       nc.getARGB());
            stemLayers[(size_t) i].drawPixels(g, target, stemArea, stemKey, [&](juce::Graphics& layer, const curveraster::Target&) {
                glass::drawGlow(layer, node.stem, nc, 1.5f, 0.7f);
                layer.setColour(nc.withAlpha((juce::uint8) 0x99));
                layer.strokePath(node.stem,
                                 juce::PathStrokeType(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                layer.fillEllipse(node.centre.x - 3.0f, node.yEnd - 3.0f, 6.0f, 6.0f);
                layer.setColour(nc.brighter(0.3f));
                layer.drawEllipse(node.centre.x - 5.0f, node.yLive - 5.0f, 10.0f, 10.0f, 1.6f);
                layer.drawEllipse(area.expanded(4.5f), 1.0f);
            });
        }

        if (node.echo)
        {
            // Three rings a third of a period apart, growing and fading with the echo.
            for (const float offset : { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f })
            {
                // Each ring's progress through the period. Opacity falls from about 140 of 255 at
                // q = 0 towards 0, while the ring grows up to 16 px beyond its starting 4 px
                // margin. At phase 0.5 the three rings sit at q = 0.5, 0.83 and 0.17.
                const float q = fraction((double) node.echoPhase + offset);
                const int alpha = juce::jlimit(0, 255, juce::roundToInt((1.0f - q) * 0.55f * 255.0f));
                g.setColour(nc.withAlpha((juce::uint8) alpha));
                g.drawEllipse(area.expanded(4.0f + 16.0f * q), 1.4f);
            }
        }

        // The orb's halo reaches 1.1 x its size beyond the centre, its shadow 16 px.
        const bool dimmed = node.bypassed || (anySolo && solo != b);
        const auto key = EqGraphLayer::makeKey(b, node.centre.x, node.centre.y, size, highlighted, dimmed, nc.getARGB());
        orbLayers[(size_t) i].drawPixels(g, target, area.expanded(26.0f), key, [&](juce::Graphics& layer, const curveraster::Target&) {
            glass::drawOrb(layer, area, nc, highlighted, dimmed);
            layer.setFont(numberFont);
            const auto number = juce::String(b + 1);
            // The number is drawn twice: first in half-transparent black 1 px lower as a shadow,
            // then in white on top.
            layer.setColour(juce::Colour(0x80000000u));
            layer.drawText(number, area.translated(0.0f, 1.0f), juce::Justification::centred, false);
            layer.setColour(juce::Colours::white);
            layer.drawText(number, area, juce::Justification::centred, false);
        });
    }
}

void EqGraph::drawMarquee(juce::Graphics& g) const
{
    // Nothing is drawn outside a marquee drag, or while the marquee has zero width or height.
    if (dragMode != dragMarquee || marquee.getWidth() <= 0.0f || marquee.getHeight() <= 0.0f)
        return;
    glass::drawPanel(g, marquee, 6.0f, juce::Colour(0xff0a84ffu), 2.0f);
    g.setColour(juce::Colour(0xb264d2ffu));
    g.drawRoundedRectangle(marquee, 6.0f, 1.2f);
}

void EqGraph::drawSoloBanner(juce::Graphics& g) const
{
    const int solo = soloedBand();
    if (solo < 0)
        return;

    const float w = (float) getWidth();
    const auto colour = glass::palette(solo);
    g.setColour(colour.withAlpha((juce::uint8) 0x4c));
    // A tinted pill 4 px larger on every side than the glass panel drawn over it, both centred on
    // the graph's width. Each radius is half its box's height, which gives round ends.
    g.fillRoundedRectangle(w * 0.5f - 99.0f, 7.0f, 198.0f, 34.0f, 17.0f);
    const juce::Rectangle<float> panel(w * 0.5f - 95.0f, 11.0f, 190.0f, 26.0f);
    glass::drawPanel(g, panel, 13.0f, colour, 4.0f);
    g.setColour(juce::Colours::white);
    g.setFont(glass::boldFont(12.5f));
    g.drawText(soloBannerText(solo + 1), panel, juce::Justification::centred, false);
}

void EqGraph::drawReadout(juce::Graphics& g) const
{
    const int band = dragBand >= 0 ? dragBand : hoveredBand;
    // The read-out is drawn only when its band is still the one prepareReadout laid out. If the
    // hover has moved to another band since, the box stays hidden until the next prepare.
    if (band < 0 || band != scene.readoutBand)
        return;
    glass::drawPanel(g, scene.readoutBox, 8.0f, glass::palette(band), 2.0f);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(12.0f));
    g.drawText(scene.readoutText, scene.readoutBox, juce::Justification::centred, false);
}
