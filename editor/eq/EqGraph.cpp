/*
 * Shows and edits the EQ bands without storing any band data itself. It reads each band by polling
 * the processor's raw parameter values, and it writes edits through the parameter objects inside
 * change gestures. Its own view state is the selection, focus, hover and match list, and band
 * deletion and host state changes keep that state in step with the bands. A 30 Hz timer feeds the
 * three spectrum curves and rebuilds the scene while the graph is visible. Edits rebuild only what
 * they affect through refreshAfterEdit. Paint copies the background layer into the frame, draws
 * the curves over it, then draws the overlays on screen.
 */
#include "editor/eq/EqGraph.h"

#include "parameters/ChoiceLists.h"
#include "parameters/ParamIds.h"
#include "processor/ResonidaProcessor.h"

#include <algorithm>
#include <cmath>

// Starting from the processor's current count means the first tick does not clear view state for
// changes made before the graph existed.
EqGraph::EqGraph(ResonidaProcessor& p) : processor(p), apvts(p.apvts), seenStateChanges(p.stateChanges.load())
{
    setWantsKeyboardFocus(true);
    // The background layer covers every pixel, so the 30 Hz repaints need
    // not redraw the editor behind the graph.
    setOpaque(true);
    // Sized once to one entry per band, so scene preparation never has to grow these.
    scene.bandCurves.resize((size_t) rd::numBands);
    scene.nodes.resize((size_t) rd::numBands);
    // Reserved up front so response rebuilds never reallocate.
    activeBands.reserve((size_t) rd::numBands);
    startTimerHz(30);
}

EqGraph::~EqGraph()
{
    stopTimer();
    // Closing the window in the middle of a drag must not leave the host
    // waiting for the end of a gesture.
    endDragGestures();
}

//==============================================================================
juce::RangedAudioParameter* EqGraph::bandParameter(int band, const char* suffix) const
{
    // Out-of-range bands give null, and setBandParam then does nothing.
    if (band < 0 || band >= rd::numBands)
        return nullptr;
    return apvts.getParameter(rd::bandParamID(band, suffix));
}

float EqGraph::raw(int band, int column) const
{
    // The index is not checked, so band must be 0..numBands-1. isUsed checks this itself, but the
    // other predicates rely on their caller.
    return rd::valueOf(processor.bandParams[(size_t) band][(size_t) column]);
}

// With the range check first, isUsed(-1) is false instead of indexing out of range; holdsMatch
// depends on this.
bool EqGraph::isUsed(int band) const { return band >= 0 && band < rd::numBands && raw(band, rd::BandCol::used) > 0.5f; }
bool EqGraph::isBypassed(int band) const { return raw(band, rd::BandCol::bypass) > 0.5f; }
bool EqGraph::hasGainShape(int band) const { return rd::isGainCarrying((int) raw(band, rd::BandCol::shape)); }

bool EqGraph::isCut(int band) const
{
    const int s = (int) raw(band, rd::BandCol::shape);
    return s == (int) rd::Shape::lowCut || s == (int) rd::Shape::highCut;
}

bool EqGraph::isEffectivelyDynamic(int band) const { return raw(band, rd::BandCol::dyn) > 0.5f && hasGainShape(band); }
bool EqGraph::isEffectivelySpectral(int band) const
{
    return isEffectivelyDynamic(band) && raw(band, rd::BandCol::spec) > 0.5f;
}

int EqGraph::soloedBand() const
{
    const float solo = rd::valueOf(processor.soloBandParam);
    // The parameter holds the band number plus one, and 0 means none. For example, 3.0 gives band
    // 2 and 0.0 gives -1.
    return solo >= 1.0f ? (int) solo - 1 : -1;
}

// The parameter is a percentage, so 100 becomes 1.0 and 50 becomes 0.5.
float EqGraph::gainScaleFactor() const { return rd::valueOf(processor.gainScaleParam) * 0.01f; }

EqGraphMapping EqGraph::mapping() const { return { (float) getWidth(), (float) getHeight(), displayRangeDb }; }

std::vector<int> EqGraph::usedBands() const
{
    std::vector<int> used;
    for (int b = 0; b < rd::numBands; ++b)
        if (isUsed(b))
            used.push_back(b);
    return used;
}

//==============================================================================
juce::Point<float> EqGraph::nodePosition(int band) const
{
    const auto map = mapping();
    const float freq = raw(band, rd::BandCol::freq);
    float g = 0.0f;
    if (hasGainShape(band))
        g = juce::jlimit(-map.rangeDb, map.rangeDb, raw(band, rd::BandCol::gain) * gainScaleFactor());
    return { map.xForFrequency(freq), map.yForGain(g) };
}

rd::BandSettings EqGraph::displaySettings(int band) const { return processor.bandAsHeard(band); }

rd::BandSettings EqGraph::guessBandAt(juce::Point<float> point) const
{
    const auto map = mapping();
    rd::BandSettings s;
    s.shape = (int) rd::Shape::bell;
    s.place = (int) rd::Placement::stereo;
    s.slope = 1;
    s.q = 1.0;
    s.thresh = -24.0;
    s.range = -6.0;
    s.freq = map.frequencyForX(point.x);

    const float scale = gainScaleFactor();
    // Dividing by the scale puts the displayed gain at the click. With scale 0.5, a click at +6 dB
    // stores 12. Near a zero scale it stores 0 instead.
    s.gain = std::abs(scale) > 0.01f ? map.gainForY(point.y) / scale : 0.0;

    // Order decides the shape. At 20 Hz the band is always a low cut. At 50 Hz in the lowest tenth
    // of the height it is a notch, and higher up a low shelf. Between 90 and 9000 Hz and above the
    // bottom tenth it stays a bell.
    const double f = s.freq;
    if (f <= 30.0)
        s.shape = (int) rd::Shape::lowCut;
    else if (f >= 15000.0)
        s.shape = (int) rd::Shape::highCut;
    else if (point.y > 0.9f * map.height)
        s.shape = (int) rd::Shape::notch;
    else if (f <= 90.0)
        s.shape = (int) rd::Shape::lowShelf;
    else if (f >= 9000.0)
        s.shape = (int) rd::Shape::highShelf;

    // These shapes ignore gain, so the clicked height is not stored for them.
    if (s.shape == (int) rd::Shape::lowCut || s.shape == (int) rd::Shape::highCut || s.shape == (int) rd::Shape::notch)
        s.gain = 0.0;
    if (s.shape == (int) rd::Shape::lowCut || s.shape == (int) rd::Shape::highCut)
        s.q = 0.71;
    return s;
}

void EqGraph::writePlain(juce::RangedAudioParameter* parameter, double plainValue)
{
    if (parameter == nullptr || !std::isfinite(plainValue))
        return;
    const auto& range = parameter->getNormalisableRange();
    // Clamping happens in double before narrowing, so a huge value becomes the range end rather
    // than a float overflow.
    const auto clamped = juce::jlimit((double) range.start, (double) range.end, plainValue);
    parameter->setValueNotifyingHost(parameter->convertTo0to1((float) clamped));
}

void EqGraph::setBandParam(int band, const char* suffix, double plainValue)
{
    auto* parameter = bandParameter(band, suffix);
    if (parameter == nullptr || !std::isfinite(plainValue))
        return;
    // Every call is its own gesture, so addBand sends the host one gesture per parameter.
    parameter->beginChangeGesture();
    writePlain(parameter, plainValue);
    parameter->endChangeGesture();
}

int EqGraph::addBand(const rd::BandSettings& s)
{
    int band = -1;
    // The loop stops at the first free slot, so the lowest index is reused.
    for (int b = 0; b < rd::numBands && band < 0; ++b)
        if (!isUsed(b))
            band = b;
    if (band < 0)
        return -1;

    // "used" is written last, so all of the band's settings are already in place when it turns on.
    setBandParam(band, "shape", (float) s.shape);
    setBandParam(band, "slope", (float) s.slope);
    setBandParam(band, "place", (float) s.place);
    setBandParam(band, "q", s.q);
    setBandParam(band, "freq", s.freq);
    setBandParam(band, "gain", s.gain);
    // These are reset so switches left by a slot's previous band do not carry over.
    setBandParam(band, "dyn", 0.0f);
    setBandParam(band, "sc", 0.0f);
    setBandParam(band, "bypass", 0.0f);
    setBandParam(band, "dlon", 0.0f); // the band's echo switch, slot band + 1's "on"
    setBandParam(band, "used", 1.0f);
    return band;
}

void EqGraph::deleteBand(int band) { deleteBands({ band }); }

void EqGraph::deleteBands(std::vector<int> bands)
{
    // Invalid numbers are dropped before any write. An empty list returns without touching the
    // selection or repainting.
    bands.erase(std::remove_if(bands.begin(), bands.end(), [](int b) { return b < 0 || b >= rd::numBands; }),
                bands.end());
    if (bands.empty())
        return;

    for (const int band : bands)
    {
        setBandParam(band, "used", 0.0f);

        // Solo is read again for each band. If the band being deleted is the soloed one, solo is
        // set to 0, which means none.
        if (soloedBand() == band)
            if (auto* solo = apvts.getParameter("solo_band"))
                solo->setValueNotifyingHost(solo->convertTo0to1(0.0f));
    }

    // Duplicates in bands are harmless, because this only tests whether a band is in the list.
    auto isDeleted = [&bands](int b) { return std::find(bands.begin(), bands.end(), b) != bands.end(); };
    if (isDeleted(hoveredBand))
        hoveredBand = -1;
    matchBands.erase(std::remove_if(matchBands.begin(), matchBands.end(),
                                    [&isDeleted](const MatchBand& m) { return isDeleted(m.band); }),
                     matchBands.end());

    // The remaining selection keeps its order. A deleted focus moves to the first band still
    // selected.
    auto remaining = selectedBands;
    remaining.erase(std::remove_if(remaining.begin(), remaining.end(), isDeleted), remaining.end());
    int focus = focusedBand;
    if (isDeleted(focusedBand))
        focus = remaining.empty() ? -1 : remaining.front();
    // One setSelection call means onFocusChanged fires at most once, with the final focus.
    setSelection(std::move(remaining), focus);
    refreshAfterEdit();
}

bool EqGraph::isSelected(int band) const
{
    return std::find(selectedBands.begin(), selectedBands.end(), band) != selectedBands.end();
}

void EqGraph::setSelection(std::vector<int> bands, int focus)
{
    selectedBands = std::move(bands);
    // Comparing before assigning means that resetting the same focus does not notify
    // onFocusChanged.
    if (focus != focusedBand)
    {
        focusedBand = focus;
        if (onFocusChanged)
            onFocusChanged(focus);
    }
    repaint();
}

void EqGraph::clearViewState()
{
    hoveredBand = -1;
    dragBand = -1;
    matchBands.clear();
    setSelection({}, -1);
}

EqGraph::MatchBand EqGraph::matchRecordOf(int band) const
{
    if (band < 0 || band >= rd::numBands)
        return {};
    return { band, raw(band, rd::BandCol::freq), raw(band, rd::BandCol::gain), raw(band, rd::BandCol::q) };
}

bool EqGraph::holdsMatch(const MatchBand& written) const
{
    if (!isUsed(written.band))
        return false;
    const auto now = matchRecordOf(written.band);
    // The comparison is exact. Any change to these three values, whoever makes it, means the slot
    // no longer counts as the match's.
    return now.freq == written.freq && now.gain == written.gain && now.q == written.q;
}

int EqGraph::bandAt(juce::Point<float> point) const
{
    int hit = -1;
    // Starting at the hit radius accepts only nodes strictly closer than 13 px. The strict < keeps
    // the lower band on a tie.
    float nearest = hitRadiusPx;
    for (int b = 0; b < rd::numBands; ++b)
    {
        if (!isUsed(b))
            continue;
        const float d = point.getDistanceFrom(nodePosition(b));
        if (d < nearest)
        {
            nearest = d;
            hit = b;
        }
    }
    return hit;
}

//==============================================================================
void EqGraph::timerCallback()
{
    // Program changes and restored states arrive from the host with no
    // notification: the bands the view refers to may be gone or different.
    if (const auto changes = processor.stateChanges.load(); changes != seenStateChanges)
    {
        // The new count is stored first, so each change clears view state only once.
        seenStateChanges = changes;
        clearViewState();
    }

    // The learned curves are read in seconds and in hertz (the match panel's
    // text and fit), so they never take a rate the host has not yet set.
    const double rate = safeRate(processor.currentSampleRate.load());
    // The rate is set before update, so samples are read at the current rate.
    inputCurve.sampleRate = rate;
    outputCurve.sampleRate = rate;
    referenceCurve.sampleRate = rate;
    inputCurve.update(processor.inputFifo);
    outputCurve.update(processor.outputFifo);
    referenceCurve.update(processor.sidechainFifo);

    // The graph polls: whatever changed the parameters (host, presets, other
    // panels) shows from here. The curves above are fed on every tick (the
    // match panel learns through them); the drawing is prepared only while
    // the graph is on show.
    if (isVisible())
    {
        prepareScene();
        repaint();
    }
}

void EqGraph::visibilityChanged()
{
    if (isVisible())
        prepareScene();
}

void EqGraph::resized()
{
    prepareScene();
}

void EqGraph::prepareScene()
{
    // The grid is rebuilt only when the size or usable range changes. Everything else is rebuilt
    // every time.
    if (scene.width != getWidth() || scene.height != getHeight()
        || scene.rangeDb != EqGraphMapping::usableRange(displayRangeDb))
        prepareGrid();
    prepareSpectra();
    prepareResponse();
    prepareNodes();
    preparePreview();
    prepareReadout();
}

void EqGraph::setDisplayRange(float rangeDb)
{
    displayRangeDb = rangeDb;
    prepareScene();
    repaint();
}

void EqGraph::refreshAfterEdit()
{
    prepareResponse();
    prepareNodes();
    preparePreview();
    prepareReadout();
    repaint();
}

void EqGraph::refreshOverlays()
{
    preparePreview();
    prepareReadout();
    repaint();
}

void EqGraph::setFrameFormat(FrameFormat format)
{
    frameFormat = format;
    // An empty frame never matches the layer's bounds, so the next paint builds one in the new
    // format.
    frame = {};
    repaint();
}

void EqGraph::paint(juce::Graphics& g)
{
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The layer is redrawn when it is stale or when the pixel scale changes, for example when the
    // window moves to a screen with another scale.
    if (!backgroundCurrent || pixelScale != backgroundScale)
        renderBackgroundLayer(pixelScale);

    if (backgroundLayer.isNull())
    {
        g.fillAll(juce::Colour(0xff12161cu)); // the window's colour, for a graph too small to have a layer
        return;
    }

    // The background and everything up to the nodes meet in one image: the
    // clip's part of the background is copied into it and the rest drawn
    // over that, then it goes to the screen in one piece.
    if (frame.getBounds() != backgroundLayer.getBounds())
        frame = makeFrameImage(backgroundLayer.getWidth(), backgroundLayer.getHeight(), frameFormat);
    // The clip is in physical pixels. At scale 2, a clip of (10,10,5,5) becomes (20,20,10,10),
    // limited to the frame.
    const auto clip = (g.getClipBounds().toFloat() * pixelScale).getSmallestIntegerContainer().getIntersection(frame.getBounds());
    if (clip.isEmpty())
        return;
    // This first resets the clip area to the background, so earlier curves there are erased before
    // redrawing.
    curveraster::copyPixels(backgroundLayer, frame, clip);
    {
        juce::Graphics frameGraphics(frame);
        frameGraphics.reduceClipRegion(clip);
        // The scale lets drawFrame work in the graph's coordinates while the frame holds physical
        // pixels.
        frameGraphics.addTransform(juce::AffineTransform::scale(pixelScale));
        drawFrame(frameGraphics, { frame, pixelScale, {}, clip });
    }
    drawDeviceImage(g, frame);

    // These overlays are drawn directly to g after the frame, so they always sit above the curves
    // and nodes.
    drawMarquee(g);
    drawSoloBanner(g);
    drawReadout(g);
}
