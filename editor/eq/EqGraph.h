#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "dsp/BandDesign.h"
#include "dsp/SpectrumCurve.h"
#include "editor/eq/CurveRaster.h"
#include "editor/eq/EqGraphLayer.h"
#include "editor/eq/EqGraphMapping.h"
#include "editor/eq/EqGraphPolyline.h"
#include "editor/eq/EqGraphScene.h"
#include "editor/eq/FrameImage.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class ResonidaProcessor;

// The EQ page's response display: the 24 bands over a logarithmic frequency
// axis, the analyzer and the learned match curves, and every band edit made
// with the mouse, the wheel, the keys and the band menu.
//
// The graph owns no band data: it polls the processor's raw parameter values
// and writes through the parameter objects inside change gestures. What it
// owns is view state (selection, focus, hover, the drag in progress, the
// display range) and the three spectrum curves its timer feeds.
//
// Paint only draws: the timer, the edits and the pointer moves prepare the
// paths it draws (EqGraphScene), and pieces that have not changed are copied
// from layers (EqGraphLayer).
//
// Files: EqGraph.cpp (model, timer), EqGraphMapping.h (coordinates),
// EqGraphCurves.cpp (grid, spectra, response curves), EqGraphOverlays.cpp
// (preview, nodes, marquee, banner, read-out), EqGraphEditing.cpp (mouse,
// wheel, keys), EqGraphMenu.cpp (band menu).
class EqGraph : public juce::Component, public juce::Timer
{
public:
    enum DragMode : int
    {
        dragNone = 0,
        dragMove = 1,
        dragRange = 2,
        dragMarquee = 3
    };

    // Menu item ids of the band menu.
    enum MenuItem : int
    {
        menuBypass = 1,
        menuDelete = 2,
        menuDynamic = 3,
        menuSidechain = 4,
        menuSolo = 5,
        menuSpectral = 6,
        menuShapeBase = 100,
        menuSlopeBase = 200,
        menuPlacementBase = 300
    };

    static constexpr float hitRadiusPx = 13.0f;

    explicit EqGraph(ResonidaProcessor& processor);
    ~EqGraph() override;

    // The image format the frame is composed in: the platform's own unless
    // changed (the portable ARGB frame can be checked against it anywhere).
    void setFrameFormat(FrameFormat format);

    //==============================================================================
    // Model (EqGraph.cpp)

    // Screen position of the band's node from its set values (no modulation,
    // no dynamic gain); gain shapes only leave the 0 dB line.
    juce::Point<float> nodePosition(int band) const;

    // The band as heard, for drawing: modulated, with its live dynamic gain,
    // gain and range scaled by "gain_scale".
    rd::BandSettings displaySettings(int band) const;

    // The band a double-click at this point adds.
    rd::BandSettings guessBandAt(juce::Point<float> point) const;

    // Switches on the lowest free band with these settings; -1 when all 24 are in use.
    int addBand(const rd::BandSettings& settings);

    // Switches the band off and removes it from the view state, the match
    // list included: the slot may be reused by a band the match never wrote.
    void deleteBand(int band);

    // The same for several bands at once: one selection change, so the focus
    // is told only where it ends, and one refresh. Numbers outside 0..23 are skipped.
    void deleteBands(std::vector<int> bands);

    // One-shot write with its own change gesture. Non-finite values are
    // refused; others are clamped to the parameter's own range.
    void setBandParam(int band, const char* suffix, double plainValue);

    bool isSelected(int band) const;

    // Replaces the selection; tells onFocusChanged only when the focus changes.
    void setSelection(std::vector<int> bands, int focus);

    // Forgets every band the view refers to (hover, drag, match list,
    // selection and focus), for when the bands were replaced wholesale: a
    // preset, a program change, a restored state, a reset.
    void clearViewState();

    // The used band whose node is nearest, strictly closer than 13 px; the lower
    // index wins a tie. -1 for none.
    int bandAt(juce::Point<float> point) const;

    // The mapping at the current size and display range.
    EqGraphMapping mapping() const;

    // Band predicates on the raw parameter values.
    bool isUsed(int band) const;
    bool isBypassed(int band) const;
    bool hasGainShape(int band) const;
    bool isCut(int band) const;
    bool isEffectivelyDynamic(int band) const;
    bool isEffectivelySpectral(int band) const;
    int soloedBand() const;        // -1 for none
    float gainScaleFactor() const; // "gain_scale" x 0.01

    // Whether a drag holds change gestures open or a marquee is being drawn.
    bool isDragging() const noexcept { return dragMode != dragNone || !openGestures.empty(); }

    //==============================================================================
    // Texts shown on the graph (EqGraphOverlays.cpp)
    juce::String valueReadout(int band) const;
    static juce::String previewCaptionFor(const rd::BandSettings& settings);
    static juce::String soloBannerText(int soloBandNumber);
    // How often a band's echo rings pulse: the echo's synced or free time.
    static double echoRingPeriodMs(int sync, double timeMs, double bpm);

    // What paint draws, as prepared last.
    const EqGraphScene& preparedScene() const noexcept { return scene; }

    //==============================================================================
    // Band menu (EqGraphMenu.cpp)
    void showBandMenu(int band);
    juce::PopupMenu buildBandMenu(int band) const;
    // What a pick does; wasSoloed is whether the band was soloed when the menu opened.
    void applyBandMenuResult(int band, int result, bool wasSoloed);

    //==============================================================================
    // juce::Component / juce::Timer
    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void timerCallback() override;

    // Rebuilds everything paint draws from the current state (the timer does this).
    void prepareScene();

    // Shows the response at plus and minus this many dB (any value but the
    // four offered shows as 12): prepares the scene at once and repaints.
    void setDisplayRange(float rangeDb);

    // The rate the display designs and evaluates at: the processor's, or
    // 44.1 kHz before it has a usable one.
    static double safeRate(double rate) noexcept;

    //==============================================================================
    // A band the last match added, with the values it wrote: the slot counts
    // as the match's only while it still holds them.
    struct MatchBand
    {
        int band = -1;
        float freq = 0.0f;
        float gain = 0.0f;
        float q = 0.0f;
    };

    // What the match would write to the band now (its frequency, gain and Q).
    MatchBand matchRecordOf(int band) const;

    // Whether the band is in use and still holds what the match wrote.
    bool holdsMatch(const MatchBand& written) const;

    //==============================================================================
    std::function<void(int)> onFocusChanged;
    // What the echo rings pulse by, in milliseconds; a test holds it still
    // to compare paints prepared at different times.
    std::function<double()> ringClockMs { &juce::Time::getMillisecondCounterHiRes };
    juce::Point<float> hoverPos;
    bool hoverEmpty = false;
    ResonidaProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;
    SpectrumCurve inputCurve;
    SpectrumCurve outputCurve;
    SpectrumCurve referenceCurve;
    float displayRangeDb = 12.0f;
    int focusedBand = -1;
    int hoveredBand = -1;
    int dragBand = -1;
    std::vector<int> selectedBands;
    std::vector<int> dragStartSelection;
    std::vector<MatchBand> matchBands;
    int dragMode = dragNone;
    juce::Point<float> downPos;
    juce::Rectangle<float> marquee;
    double startFreq[24] {};
    double startGain[24] {};
    double startRange = 0.0;
    bool matchLearning = false;
    bool showMatchCurves = false;

    // One band of the response display.
    struct ActiveBand
    {
        int band = -1;
        bool bypassed = false;
    };

private:
    juce::RangedAudioParameter* bandParameter(int band, const char* suffix) const;
    // Every band write ends here, so no caller repeats a parameter's range.
    // Clamped in double, before the value is narrowed to the parameter's float.
    static void writePlain(juce::RangedAudioParameter* parameter, double plainValue);
    float raw(int band, int column) const;

    // Change gestures a drag opened on mouse-down; mouse-up ends exactly these,
    // whatever happened to the selection or the band shapes in between.
    struct MovedBand
    {
        int band;
        juce::RangedAudioParameter* freq;
        juce::RangedAudioParameter* gain; // null when no gain gesture was opened
    };
    void beginDragGesture(juce::RangedAudioParameter* parameter);
    void endDragGestures();
    std::vector<juce::RangedAudioParameter*> openGestures;
    std::vector<MovedBand> movedBands;
    juce::RangedAudioParameter* rangeParameter = nullptr;

    // Program changes and state restores seen so far (the processor counts them).
    std::uint32_t seenStateChanges = 0;

    // Scene preparation.
    void prepareGrid();
    void prepareSpectra();
    void prepareResponse();
    void prepareNodes();
    void preparePreview();
    void prepareReadout();
    void refreshAfterEdit(); // response, nodes and read-out again, then repaint
    void refreshOverlays();  // preview and read-out again, then repaint
    void buildAnalyzerPath(const SpectrumCurve& curve, const EqGraphMapping& map, bool closed, juce::Path& path);
    static juce::Path matchCurvePath(const SpectrumCurve& curve, const EqGraphMapping& map);

    // Painting, in paint order. The background, grid and labels change only
    // with the size and the range, so they are drawn once into a layer at the
    // context's pixel scale and copied on every paint.
    void renderBackgroundLayer(float pixelScale);
    void drawDeviceImage(juce::Graphics& g, const juce::Image& image) const; // an image at the layer's scale
    void drawGrid(juce::Graphics& g, juce::Rectangle<float> area) const; // the fill over area, the grid lines
    void drawLabels(juce::Graphics& g) const; // the axis labels, over the vignette
    // Everything up to the nodes goes into `frame`, a copy of the background,
    // partly through the framework (g draws into the frame) and partly
    // through the curve rasteriser (into target).
    void drawFrame(juce::Graphics& g, const curveraster::Target& target);
    void drawAnalyzer(const curveraster::Target& target);
    void drawMatchCurves(juce::Graphics& g) const;
    void drawSpectralReduction(const curveraster::Target& target);
    void drawCurves(juce::Graphics& g, const curveraster::Target& target); // band curves, hint and composite
    void drawPreview(juce::Graphics& g) const;
    void drawNodes(juce::Graphics& g, const curveraster::Target& target);
    void drawMarquee(juce::Graphics& g) const;
    void drawSoloBanner(juce::Graphics& g) const;
    void drawReadout(juce::Graphics& g) const;

    // Editing helpers.
    std::vector<int> wheelTargets() const;
    void beginMoveOrRangeDrag(int band, bool alt);
    std::vector<int> usedBands() const;

    EqGraphScene scene;
    juce::Image backgroundLayer;
    juce::Point<int> backgroundSize; // the graph's size and the pixel scale the layer was drawn at
    float backgroundScale = 0.0f;
    bool backgroundCurrent = false; // drawn for the scene's size and range
    // Where the range draws into the background (its level lines and labels),
    // in the graph's coordinates and, as last drawn, in the layer's pixels.
    std::vector<juce::Rectangle<float>> rangeMarks;
    juce::RectangleList<int> backgroundRangeArea;
    juce::Image vignetteShade; // the vignette's darkening at the layer's size, kept across range changes
    juce::Image frame;         // the background with the curves drawn over it, at the layer's size
    FrameFormat frameFormat = nativeFrameFormat;
    curveraster::Rasteriser raster;
    std::array<EqGraphLayer, 24> bandLayers; // by entry of scene.bandCurves
    EqGraphLayer compositeLayer;
    // The band curves and the composite as one image while none of them changes.
    EqGraphLayer curveStack;
    std::vector<std::uint32_t> curveSignature, lastCurveSignature;
    std::array<EqGraphLayer, 24> orbLayers;  // by entry of scene.nodes
    std::array<EqGraphLayer, 24> stemLayers; // a dynamic node's stem and rings, by entry of scene.nodes
    juce::Path newFill, newOutline, newLive, newBase;
    // Reused by every response rebuild.
    std::vector<ActiveBand> activeBands;
    std::vector<float> pointX; // analyzer columns
    std::vector<float> pointY; // scratch of both the analyzer and the response
    std::vector<float> sumLive;
    std::vector<float> sumBase;

    // Where the response is evaluated: every other pixel up to just below the
    // Nyquist frequency, so rebuilt only when the width or the rate changes.
    std::vector<float> responseX;
    std::vector<double> responseHz;
    float responseWidth = -1.0f;
    double responseRate = 0.0;

    // A band's level in dB at responseHz as last computed, with the settings
    // it was designed from. Most ticks change no band, and designing a band
    // and evaluating it at every point is most of a tick's work, so a row is
    // computed again only when its design inputs change.
    struct ResponseRow
    {
        rd::BandSettings settings;
        bool valid = false;
        std::vector<float> db;
    };
    std::array<ResponseRow, 24> liveRows;  // as heard
    std::array<ResponseRow, 24> baseRows;  // at rest, designed only while some band has a resting curve
    const std::vector<float>& responseRow(ResponseRow& row, const rd::BandSettings& settings, double sampleRate);
    EqGraphPolyline polyline { 0.2f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EqGraph)
};
