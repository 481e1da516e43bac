// The EQ graph's lower layers: background, grid and labels, the analyzer,
// the learned match curves, the spectral reduction curve and the response
// curves of the bands with their composite.

#include "editor/eq/EqGraph.h"

#include "dsp/ModulationView.h"
#include "editor/GlassPainters.h"
#include "editor/eq/EqGraphLayer.h"
#include "editor/eq/GlassCurves.h"
#include "processor/ResonidaProcessor.h"

#include <array>
#include <cmath>
#include <cstring>

namespace
{
constexpr double labelledHz[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
constexpr float litThresholdDb = 0.05f; // a band's rim is lit only where it changes the level more than this

juce::String frequencyLabel(double hz)
{
    return hz < 1000.0 ? juce::String((int) hz) : juce::String((int) (hz / 1000.0)) + "k";
}

juce::String levelLabel(int i, float step)
{
    const int dB = (int) ((float) i * step);
    return i > 0 ? "+" + juce::String(dB) : juce::String(dB);
}

} // namespace

double EqGraph::safeRate(double rate) noexcept { return rate > 0.0 && std::isfinite(rate) ? rate : 44100.0; }

//==============================================================================
void EqGraph::prepareGrid()
{
    const auto map = mapping();
    const float w = map.width;
    const float h = map.height;
    const auto grid = EqGridScale::forRange(map.rangeDb);

    scene.width = getWidth();
    scene.height = getHeight();
    scene.rangeDb = map.rangeDb;
    backgroundCurrent = false;
    rangeMarks.clear();
    scene.minorLines.clear();
    scene.majorLines.clear();
    scene.frequencyLabels.clear();
    scene.levelLabels.clear();

    // One-pixel lines on whole pixels keep the grid crisp.
    auto vertical = [&](std::vector<juce::Rectangle<float>>& lines, double hz) {
        if (h > 0.0f)
            lines.push_back({ std::round(map.xForFrequency(hz)), 0.0f, 1.0f, h });
    };
    auto horizontal = [&](std::vector<juce::Rectangle<float>>& lines, double dB) {
        if (w > 0.0f)
        {
            lines.push_back({ 0.0f, std::round(map.yForGain(dB)), w, 1.0f });
            rangeMarks.push_back(lines.back());
        }
    };
    auto isLabelled = [](double hz) {
        for (const double l : labelledHz)
            if (std::abs(hz - l) < 0.5)
                return true;
        return false;
    };

    for (const double decade : { 10.0, 100.0, 1000.0, 10000.0 })
        for (int m = 1; m <= 9 && decade * m <= 30000.0; ++m)
            if (!isLabelled(decade * m))
                vertical(scene.minorLines, decade * m);
    for (int j = -grid.count; j < grid.count; ++j)
        for (int s = 1; s < grid.subdivisions; ++s)
            horizontal(scene.minorLines, ((double) j + (double) s / grid.subdivisions) * grid.stepDb);

    for (const double hz : labelledHz)
        vertical(scene.majorLines, hz);
    for (int i = -grid.count; i <= grid.count; ++i)
        if (i != 0)
            horizontal(scene.majorLines, (double) i * grid.stepDb);

    scene.zeroLine = w > 0.0f ? juce::Rectangle<float>(0.0f, std::round(h * 0.5f), w, 1.0f) : juce::Rectangle<float>();

    for (const double hz : labelledHz)
        scene.frequencyLabels.push_back({ frequencyLabel(hz), { map.xForFrequency(hz) + 3.0f, h - 16.0f, 40.0f, 14.0f } });
    for (int i = -grid.count; i <= grid.count; ++i)
    {
        scene.levelLabels.push_back(
            { levelLabel(i, grid.stepDb), { w - 34.0f, map.yForGain((double) i * grid.stepDb) - 7.0f, 30.0f, 14.0f } });
        // Room for the glyphs' edges, should one reach past its box.
        rangeMarks.push_back(scene.levelLabels.back().area.expanded(3.0f));
    }
}

//==============================================================================
void EqGraph::buildAnalyzerPath(const SpectrumCurve& curve, const EqGraphMapping& map, bool closed, juce::Path& path)
{
    const float w = map.width;
    const float h = map.height;
    const double binsPerHz = (double) SpectrumCurve::fftSize / safeRate(curve.sampleRate);
    const float* levels = curve.curveDb.data();
    constexpr int lastBin = SpectrumCurve::numBins - 1;

    pointX.clear();
    pointY.clear();
    for (int column = 0; (float) column <= w; column += 2)
    {
        const float x = (float) column;
        const double lo = map.frequencyForX(x - 1.0f);
        const double hi = map.frequencyForX(x + 1.0f);

        double v = SpectrumCurve::floorDb;
        if (binsPerHz * (hi - lo) < 1.0)
        {
            // Less than one bin per column: interpolate between the two nearest bins.
            const double p = juce::jlimit(0.0, (double) lastBin, binsPerHz * (lo + hi) * 0.5);
            const int i0 = (int) std::floor(p);
            const int i1 = std::min(i0, lastBin - 1) + 1;
            v = levels[i0] + (levels[i1] - levels[i0]) * (p - i0);
        }
        else
        {
            // Several bins per column: the loudest, so narrow peaks do not vanish.
            const int i0 = juce::jlimit(0, lastBin, (int) std::floor(binsPerHz * lo));
            const int i1 = juce::jlimit(0, lastBin, (int) std::ceil(binsPerHz * hi));
            for (int i = i0; i <= i1; ++i)
                v = std::max(v, (double) levels[i]);
        }
        // +4.5 dB per octave around 1 kHz, so music reads roughly flat.
        v += 4.5 * std::log2(std::sqrt(lo * hi) / 1000.0);
        pointX.push_back(x);
        pointY.push_back(juce::jlimit(0.0f, h, map.yForAnalyzerDb(v)));
    }

    path.clear();
    if (pointX.empty())
        return;
    const int last = (int) pointX.size() - 1;
    if (closed)
    {
        path.startNewSubPath(pointX.front(), h);
        polyline.append(path, pointX.data(), pointY.data(), 0, last, false);
        path.lineTo(w, h);
        path.closeSubPath();
    }
    else
    {
        polyline.append(path, pointX.data(), pointY.data(), 0, last, true);
    }
}

juce::Path EqGraph::matchCurvePath(const SpectrumCurve& curve, const EqGraphMapping& map)
{
    juce::Path path;
    for (int column = 0; (float) column <= map.width; column += 3)
    {
        const float x = (float) column;
        const double fc = map.frequencyForX(x);
        const double v = curve.averageDb(fc / 1.06, fc * 1.06) + 4.5 * std::log2(fc / 1000.0);
        const float y = juce::jlimit(0.0f, map.height, map.yForAnalyzerDb(v));
        if (column == 0)
            path.startNewSubPath(x, y);
        else
            path.lineTo(x, y);
    }
    return path;
}

void EqGraph::prepareSpectra()
{
    const auto map = mapping();

    scene.analyzerOn = rd::isOn(processor.analyzerParam);
    scene.inputSpectrum.clear();
    scene.outputSpectrum.clear();
    if (scene.analyzerOn)
    {
        buildAnalyzerPath(inputCurve, map, false, scene.inputSpectrum);
        buildAnalyzerPath(outputCurve, map, true, scene.outputSpectrum);
    }

    scene.referenceMatchShown = showMatchCurves && referenceCurve.learnedFrames >= 1;
    scene.inputMatchShown = showMatchCurves && inputCurve.learnedFrames >= 1;
    scene.referenceMatch = scene.referenceMatchShown ? matchCurvePath(referenceCurve, map) : juce::Path();
    scene.inputMatch = scene.inputMatchShown ? matchCurvePath(inputCurve, map) : juce::Path();

    scene.spectralOn = processor.spectralActive.load();
    scene.spectralFill.clear();
    scene.spectralOutline.clear();
    if (scene.spectralOn)
    {
        const auto& sd = processor.spectralDynamics;
        constexpr int lastBin = rd::SpectralDynamics::numBins - 1;
        const double binsPerHz = (double) rd::SpectralDynamics::frameSize / safeRate(sd.sampleRate.load());
        const float mid = map.height * 0.5f;

        scene.spectralFill.startNewSubPath(0.0f, mid);
        for (int column = 0; (float) column <= map.width; column += 2)
        {
            const float x = (float) column;
            const double p = juce::jlimit(0.0, (double) lastBin, binsPerHz * map.frequencyForX(x));
            const int i0 = (int) std::floor(p);
            const int i1 = std::min(i0, lastBin - 1) + 1;
            const float a = sd.reductionDb[(size_t) i0].load(std::memory_order_relaxed);
            const float b = sd.reductionDb[(size_t) i1].load(std::memory_order_relaxed);
            const double v = a + (b - a) * (p - i0);
            const float y = juce::jlimit(0.0f, map.height, map.yForGain(v));
            scene.spectralFill.lineTo(x, y);
            if (column == 0)
                scene.spectralOutline.startNewSubPath(x, y);
            else
                scene.spectralOutline.lineTo(x, y);
        }
        scene.spectralFill.lineTo(map.width, mid);
        scene.spectralFill.closeSubPath();
    }
}

//==============================================================================
const std::vector<float>& EqGraph::responseRow(ResponseRow& row, const rd::BandSettings& settings, double sampleRate)
{
    if (!row.valid || !rd::sameDesignInputs(row.settings, settings))
    {
        const auto cascade = rd::designBand(settings, sampleRate);
        row.db.resize(responseHz.size());
        for (size_t p = 0; p < responseHz.size(); ++p)
            row.db[p] = (float) cascade.magnitudeDbAt(responseHz[p], sampleRate);
        row.settings = settings;
        row.valid = true;
    }
    return row.db;
}

void EqGraph::prepareResponse()
{
    const auto map = mapping();
    const float w = map.width;
    const float h = map.height;
    const float mid = h * 0.5f;
    const double sr = safeRate(processor.currentSampleRate.load());
    const double scale = gainScaleFactor();

    activeBands.clear();
    bool anyBase = false;
    for (int b = 0; b < rd::numBands; ++b)
    {
        if (!isUsed(b))
            continue;
        ActiveBand band;
        band.band = b;
        band.bypassed = isBypassed(b);
        activeBands.push_back(band);

        bool modulated = false;
        for (const int t : { rd::ModTargetNo::bandFreq(b), rd::ModTargetNo::bandGain(b), rd::ModTargetNo::bandQ(b) })
            modulated = modulated || processor.modAmountsDisplay[(size_t) t].load(std::memory_order_relaxed) != 0.0f;
        anyBase = anyBase || (!band.bypassed && (isEffectivelyDynamic(b) || modulated));
    }

    scene.numBandCurves = (int) activeBands.size();
    scene.anyBase = anyBase;

    // Paths are built aside and swapped in only when they differ, so that the
    // version tells the painter which curves need drawing again.
    auto commitBand = [this](size_t i) {
        auto& curve = scene.bandCurves[i];
        const auto& band = activeBands[i];
        if (curve.band != band.band || curve.bypassed != band.bypassed || curve.fill != newFill
            || curve.outline != newOutline)
        {
            curve.band = band.band;
            curve.bypassed = band.bypassed;
            curve.fill.swapWithPath(newFill);
            curve.outline.swapWithPath(newOutline);
            ++curve.version;
        }
    };
    auto commitComposite = [this] {
        if (scene.compositeLive != newLive || scene.compositeBase != newBase)
        {
            scene.compositeLive.swapWithPath(newLive);
            scene.compositeBase.swapWithPath(newBase);
            ++scene.compositeVersion;
        }
    };

    newFill.clear();
    newOutline.clear();
    newLive.clear();
    newBase.clear();

    // The curves stop below the Nyquist frequency, where the digital response folds.
    if (responseWidth != w || responseRate != sr)
    {
        responseWidth = w;
        responseRate = sr;
        responseX.clear();
        responseHz.clear();
        const int n = std::max(2, (int) (w / 2.0f));
        for (int i = 0; i < n; ++i)
        {
            const float x = (float) i * w / (float) (n - 1);
            const double hz = map.frequencyForX(x);
            if (hz >= sr * 0.5)
                break;
            responseX.push_back(x);
            responseHz.push_back(hz);
        }
        for (auto* rows : { &liveRows, &baseRows })
            for (auto& row : *rows)
                row.valid = false;
    }
    const size_t points = activeBands.empty() ? 0 : responseX.size();
    if (points == 0)
    {
        for (size_t i = 0; i < activeBands.size(); ++i)
            commitBand(i);
        commitComposite();
        return;
    }
    sumLive.assign(points, 0.0f);
    sumBase.assign(points, 0.0f);
    pointY.resize(points);

    auto yOf = [&](float dB) { return juce::jlimit(-2.0f, h + 2.0f, map.yForGain(dB)); };
    const int lastPoint = (int) points - 1;

    for (size_t i = 0; i < activeBands.size(); ++i)
    {
        const auto& band = activeBands[i];
        const auto& live = responseRow(liveRows[(size_t) band.band], displaySettings(band.band), sr);
        if (!band.bypassed)
        {
            // The resting curve is drawn only while some band moves away from it.
            const float* rest = live.data();
            if (anyBase)
            {
                auto settings = processor.getBandSettings(band.band);
                settings.gain *= scale;
                settings.range *= scale;
                rest = responseRow(baseRows[(size_t) band.band], settings, sr).data();
            }
            for (size_t p = 0; p < points; ++p)
            {
                sumLive[p] += live[p];
                sumBase[p] += rest[p];
            }
        }
        for (size_t p = 0; p < points; ++p)
            pointY[p] = yOf(live[p]);

        newFill.clear();
        newOutline.clear();
        newFill.startNewSubPath(responseX.front(), mid);
        polyline.append(newFill, responseX.data(), pointY.data(), 0, lastPoint, false);
        newFill.lineTo(responseX.back(), mid);
        newFill.closeSubPath();

        // The rim is lit only along the stretches where the band does something.
        for (int p = 0; p <= lastPoint;)
        {
            if (std::abs(live[(size_t) p]) <= litThresholdDb)
            {
                ++p;
                continue;
            }
            int end = p;
            while (end + 1 <= lastPoint && std::abs(live[(size_t) end + 1]) > litThresholdDb)
                ++end;
            polyline.append(newOutline, responseX.data(), pointY.data(), p, end, true);
            p = end + 1;
        }
        commitBand(i);
    }

    for (size_t p = 0; p < points; ++p)
        pointY[p] = yOf(sumLive[p]);
    polyline.append(newLive, responseX.data(), pointY.data(), 0, lastPoint, true);
    for (size_t p = 0; p < points; ++p)
        pointY[p] = yOf(sumBase[p]);
    polyline.append(newBase, responseX.data(), pointY.data(), 0, lastPoint, true);
    commitComposite();
}

//==============================================================================
void EqGraph::renderBackgroundLayer(float pixelScale)
{
    // Every device pixel the graph touches, a partly covered last row or
    // column included: the graph is opaque, so nothing else paints those.
    const auto device = (getLocalBounds().toFloat() * pixelScale).getSmallestIntegerContainer();
    const int w = device.getWidth();
    const int h = device.getHeight();
    backgroundCurrent = true;
    if (w <= 0 || h <= 0)
    {
        backgroundLayer = {};
        backgroundRangeArea.clear();
        return;
    }
    // What the fill and the vignette cover, in the graph's coordinates: the
    // whole layer, so that such a row or column is filled too.
    const auto bounds = device.toFloat() / pixelScale;
    const auto toDevice = juce::AffineTransform::scale(pixelScale);

    // What the range draws: its level lines and labels, in the device pixels
    // they touch at this scale.
    juce::RectangleList<int> rangeArea;
    for (const auto& mark : rangeMarks)
        rangeArea.add((mark * pixelScale).getSmallestIntegerContainer());
    rangeArea.clipTo(juce::Rectangle<int>(w, h));

    // A range change leaves every pixel outside the old range's marks and
    // the new one's as it was (the fill, the frequency lines and labels and
    // the vignette depend on the size alone), so at the same size only those
    // marks' pixels are drawn again, exactly as drawing the whole layer would
    // draw them: cleared as a new layer is, then everything drawn in order,
    // clipped to them.
    juce::RectangleList<int> redraw(juce::Rectangle<int>(w, h));
    const auto size = getLocalBounds().getBottomRight();
    const bool keep = backgroundLayer.isValid() && backgroundSize == size && backgroundScale == pixelScale;
    if (keep)
    {
        redraw = backgroundRangeArea;
        redraw.add(rangeArea);
    }
    else
    {
        // The background fill covers every pixel. Kept in the frame's format,
        // so that starting a frame from it is a plain copy.
        backgroundLayer = juce::Image(juce::Image::ARGB, w, h, true);
    }
    backgroundSize = size;
    backgroundScale = pixelScale;
    backgroundRangeArea = rangeArea;
    if (redraw.isEmpty())
        return;

    // The shade depends on the size alone, and a radial gradient costs far
    // more to fill than the rest of the layer, so it is kept for range
    // changes. Filled into a clear image at the layer's own pixels, each of
    // its pixels is the gradient's, which blends onto the grid exactly as
    // filling the gradient there would.
    if (!keep)
    {
        vignetteShade = juce::Image(juce::Image::ARGB, w, h, true);
        juce::Graphics g(vignetteShade);
        g.addTransform(toDevice);
        glass::drawVignetteShade(g, bounds);
    }

    juce::Graphics g(backgroundLayer);
    g.reduceClipRegion(redraw);
    if (keep)
        g.fillAll(juce::Colours::black);
    {
        juce::Graphics::ScopedSaveState state(g);
        g.addTransform(toDevice);
        drawGrid(g, bounds);
    }
    g.setOpacity(1.0f);
    g.drawImageAt(vignetteShade, 0, 0);
    g.addTransform(toDevice);
    glass::drawVignetteSheen(g, bounds);
    drawLabels(g);
}

void EqGraph::drawDeviceImage(juce::Graphics& g, const juce::Image& image) const
{
    g.setOpacity(1.0f);
    if (backgroundScale == 1.0f)
        g.drawImageAt(image, 0, 0);
    else
        g.drawImageTransformed(image, juce::AffineTransform::scale(1.0f / backgroundScale));
}

void EqGraph::drawFrame(juce::Graphics& g, const curveraster::Target& target)
{
    drawAnalyzer(target);
    drawMatchCurves(g);
    drawSpectralReduction(target);
    drawCurves(g, target);
    drawPreview(g);
    drawNodes(g, target);
}

void EqGraph::drawGrid(juce::Graphics& g, juce::Rectangle<float> area) const
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1e2632u), w * 0.5f, 0.0f, juce::Colour(0xff0a0d12u),
                                           w * 0.5f, h, false));
    g.fillRect(area);

    g.setColour(juce::Colour(0x0bffffffu));
    for (const auto& line : scene.minorLines)
        g.fillRect(line);
    g.setColour(juce::Colour(0x1effffffu));
    for (const auto& line : scene.majorLines)
        g.fillRect(line);
    g.setColour(juce::Colour(0x40ffffffu));
    g.fillRect(scene.zeroLine);
}

void EqGraph::drawLabels(juce::Graphics& g) const
{
    g.setFont(juce::Font(11.0f));
    g.setColour(juce::Colour(0x80ffffffu));
    for (const auto& label : scene.frequencyLabels)
        g.drawText(label.text, label.area, juce::Justification::centredLeft, false);
    for (const auto& label : scene.levelLabels)
        g.drawText(label.text, label.area, juce::Justification::centredRight, false);
}

void EqGraph::drawAnalyzer(const curveraster::Target& target)
{
    if (!scene.analyzerOn)
        return;

    const curveraster::Stroke input { 1.0f, juce::Colour(0x38ffffffu) };
    raster.stroke(target, scene.inputSpectrum, &input, 1, curveraster::Ends::square);

    raster.fillToBase(target, scene.outputSpectrum,
                      juce::ColourGradient(juce::Colour(0x5532a0ffu), 0.0f, 0.0f, juce::Colour(0x05bf5af2u), 0.0f,
                                           (float) getHeight(), false));
    glasscurves::drawGlow(raster, target, scene.outputSpectrum, juce::Colour(0xff3aa0ffu), 0.8f, 0.5f);
    const curveraster::Stroke outline { 1.0f, juce::Colour(0x9064b4ffu) };
    raster.stroke(target, scene.outputSpectrum, &outline, 1, curveraster::Ends::square);
}

void EqGraph::drawMatchCurves(juce::Graphics& g) const
{
    auto draw = [&g](const juce::Path& path, juce::Colour colour) {
        glass::drawGlow(g, path, colour, 1.2f, 0.8f);
        g.setColour(colour);
        g.strokePath(path, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    if (scene.referenceMatchShown)
        draw(scene.referenceMatch, juce::Colour(0xffff9f0au));
    if (scene.inputMatchShown)
        draw(scene.inputMatch, juce::Colour(0xff64d2ffu));
}

void EqGraph::drawSpectralReduction(const curveraster::Target& target)
{
    if (scene.spectralOn)
        glasscurves::fillGlassShape(raster, target, scene.spectralFill, scene.spectralOutline,
                                    juce::Colour(0xffff375fu), (float) getHeight() * 0.5f, 0.9f);
}

void EqGraph::drawCurves(juce::Graphics& g, const curveraster::Target& target)
{
    const float h = (float) getHeight();

    if (scene.numBandCurves == 0)
    {
        g.setColour(juce::Colour(0x99ffffffu));
        g.setFont(juce::Font(15.0f));
        g.drawText("Double-click anywhere to add a band", getLocalBounds().toFloat(), juce::Justification::centred,
                   false);
        return;
    }

    const int emphasised = dragBand >= 0 ? dragBand : hoveredBand >= 0 ? hoveredBand : focusedBand;
    const int solo = soloedBand();
    const bool anySolo = solo >= 0;
    const auto visible = getLocalBounds().toFloat();

    struct Piece
    {
        juce::Rectangle<float> area;
        EqGraphLayer::Key key;
        juce::Colour colour;
        float intensity;
    };
    std::array<Piece, rd::numBands> pieces;

    // What every piece is drawn from, so that a paint can tell whether all of
    // them stayed the same since the last one.
    curveSignature.clear();
    auto sign = [this](const juce::Rectangle<float>& area, const EqGraphLayer::Key& key) {
        curveSignature.insert(curveSignature.end(), key.begin(), key.end());
        for (const float v : { area.getX(), area.getY(), area.getWidth(), area.getHeight() })
        {
            std::uint32_t w;
            std::memcpy(&w, &v, sizeof w);
            curveSignature.push_back(w);
        }
    };

    auto stackArea = juce::Rectangle<float>();
    for (int i = 0; i < scene.numBandCurves; ++i)
    {
        const auto& curve = scene.bandCurves[(size_t) i];
        auto colour = glass::palette(curve.band);
        if (curve.bypassed)
            colour = colour.withSaturation(0.0f);

        float intensity;
        if (anySolo)
            intensity = curve.band == solo ? 1.0f : 0.12f;
        else if (curve.bypassed)
            intensity = 0.2f;
        else
            intensity = curve.band == emphasised ? 1.0f : isSelected(curve.band) ? 0.8f : 0.5f;

        // Room for the widest glow stroke and the rim's sheen one pixel above it.
        const auto area = curve.fill.getBounds().getUnion(curve.outline.getBounds()).expanded(8.0f).getIntersection(visible);
        auto& piece = pieces[(size_t) i];
        piece = { area, EqGraphLayer::makeKey(curve.version, curve.band, colour.getARGB(), intensity), colour, intensity };
        sign(area, piece.key);
        stackArea = stackArea.getUnion(area);
    }

    const auto compositeArea =
        scene.compositeLive.getBounds().getUnion(scene.compositeBase.getBounds()).expanded(8.0f).getIntersection(visible);
    const auto compositeKey = EqGraphLayer::makeKey(scene.compositeVersion, anySolo, scene.anyBase);
    sign(compositeArea, compositeKey);
    stackArea = stackArea.getUnion(compositeArea);

    auto drawPieces = [&](juce::Graphics& into, const curveraster::Target& pixels) {
        for (int i = 0; i < scene.numBandCurves; ++i)
        {
            const auto& curve = scene.bandCurves[(size_t) i];
            const auto& piece = pieces[(size_t) i];
            bandLayers[(size_t) i].drawPixels(into, pixels, piece.area, piece.key,
                                              [&](juce::Graphics&, const curveraster::Target& layer) {
                                                  glasscurves::fillGlassShape(raster, layer, curve.fill, curve.outline,
                                                                              piece.colour, h * 0.5f, piece.intensity);
                                              });
        }

        compositeLayer.drawPixels(into, pixels, compositeArea, compositeKey,
                                  [&](juce::Graphics&, const curveraster::Target& layer) {
                                      if (scene.anyBase)
                                      {
                                          // Where the curve rests while dynamics or modulation move it.
                                          const curveraster::Stroke rest { 1.2f, juce::Colour(0x50e8edf2u) };
                                          raster.stroke(layer, scene.compositeBase, &rest, 1, curveraster::Ends::square);
                                      }
                                      const glass::StrokeStyle line { 2.2f, juce::Colour(anySolo ? 0x66f7fbffu : 0xfff7fbffu) };
                                      glasscurves::drawGlow(raster, layer, scene.compositeLive, juce::Colour(0xffcfe6ffu),
                                                            1.6f, anySolo ? 0.3f : 0.8f, &line);
                                  });
    };

    // While nothing changes (most ticks: only the analyzer moves) the curves
    // are copied as one image, so that where they overlap each pixel is
    // blended once rather than once per band. The image is made from the
    // pieces' own layers; once anything changes the pieces are drawn one by
    // one again, each from its layer when it stayed the same.
    const bool steady = curveSignature == lastCurveSignature;
    curveSignature.swap(lastCurveSignature);
    if (steady)
    {
        curveStack.drawCachedPixels(g, target, stackArea, drawPieces);
    }
    else
    {
        curveStack.invalidate();
        drawPieces(g, target);
    }
}
