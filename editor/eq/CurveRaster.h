#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Draws the EQ graph's curves straight into an image's pixels.
//
// Every curve the graph draws (a band's response, the composite, a spectrum)
// runs left to right: each vertical line crosses it once. The framework's
// renderer knows nothing of that. It strokes a curve by building an outline
// with an arc at every joint, then sorts and merges that outline's edges
// line by line, and the glass look strokes each curve four or five times. So
// most of a frame went into edge tables rather than pixels.
//
// Here a stroke is the region within half its width of the curve, which a
// vertical line cuts in one interval (the curve crosses the line once, and
// every point between that crossing and any covered point is itself
// covered). The interval's top and bottom are found every quarter pixel,
// from the curve's offset segments, its joints (arcs, or mitres) and its
// ends; each pixel's share of the region between them is exact for edges
// that are straight over a quarter pixel. A fill between a curve and
// a horizontal line is the same with the curve and the line as the edges.
// Colours are blended with the framework's own pixel operations and
// gradients read from its own lookup table row by row, so a pixel covered
// whole comes out exactly as the framework's; only edge pixels can differ,
// by the rounding of their coverage.
//
// A path that is not such a curve (any part running right to left, a
// closing edge that is not vertical) is drawn by the framework instead, so
// every path comes out right.
namespace curveraster
{
// Where drawing goes: an image, the scale from the graph's coordinates to its
// pixels, the device position of the image's top-left pixel, and the image's
// pixels that may change. ARGB and RGB images take the framework's own pixel
// steps; an RGB image kept in four bytes (a frame image) is blended as ARGB
// where its colour bytes sit as an ARGB pixel's (see PixelLayout.h).
struct Target
{
    juce::Image image;
    float scale = 1.0f;
    juce::Point<int> origin;
    juce::Rectangle<int> clip;
};

// Blends an ARGB image whose top-left pixel sits at this device position into
// the target, as drawing it at opacity 1 with the framework does.
void pasteImage(const Target& target, const juce::Image& image, juce::Point<int> devicePosition);

// Copies an area between two images whose pixels take the same bytes (an
// opaque ARGB image into a frame image, say); other pairs are left alone.
void copyPixels(const juce::Image& from, juce::Image& to, juce::Rectangle<int> area);

// One stroke of a curve, in the graph's coordinates.
struct Stroke
{
    float width = 1.0f;
    juce::Colour colour;
};

enum class Ends
{
    round,  // round joints and ends: the framework's curved joint with rounded ends
    square  // the framework's mitered joints (bevelled past three widths) with butt ends
};

// Reusable buffers, so that a frame allocates nothing once they have grown.
class Rasteriser
{
public:
    // Fills a path of the form (x0, base), curve points left to right,
    // (xN, base), closed: the region between the curve and the line y = base.
    // The gradient must be vertical. Only device rows [rows.start, rows.end)
    // change when rows is not empty.
    void fillToBase(const Target& target, const juce::Path& path, const juce::ColourGradient& gradient,
                    juce::Range<int> rows = {});

    // The same region filled with `gradient`, then with `overlay` over device
    // rows overlayRows only, in one pass: the pixels of the two fills above.
    void fillToBase(const Target& target, const juce::Path& path, const juce::ColourGradient& gradient,
                    const juce::ColourGradient& overlay, juce::Range<int> overlayRows);

    // Strokes every sub-path of the path, each stroke over the last as
    // separate strokePath calls would, shifted down by shiftY. A sub-path of
    // the fill form above (closed down to a base line) is stroked all round.
    void stroke(const Target& target, const juce::Path& path, const Stroke* strokes, int numStrokes, Ends ends,
                float shiftY = 0.0f);

private:
    struct Run
    {
        int first = 0; // into points
        int last = 0;
        bool closedToBase = false; // the points are the curve; the base runs under them
        float base = 0.0f;
    };

    static bool readsByRow(const juce::ColourGradient& gradient); // vertical, with a length
    void readRowColours(const Target& target, const juce::ColourGradient& gradient, juce::Rectangle<int> clip,
                        std::vector<juce::PixelARGB>& colours);
    bool readRuns(const Target& target, const juce::Path& path, float shiftY);
    // Samples the region between a fill-form path's curve and its base into
    // top and bottom, setting n; false when the path is not of that form.
    bool sampleToBase(const Target& target, const juce::Path& path, juce::Rectangle<int> clip, size_t& n);
    // Clears top and bottom for samples over [fromX, toX] within the clip's
    // columns; sets firstSample and returns how many there are.
    size_t startSamples(float fromX, float toX, juce::Rectangle<int> clip);
    void buildEnvelope(float halfWidth, Ends ends, juce::Rectangle<int> clip);
    void fallbackStroke(const Target& target, const juce::Path& path, const Stroke* strokes, int numStrokes,
                        Ends ends, float shiftY) const;

    std::vector<juce::Point<float>> points; // every run's points, in device pixels
    std::vector<Run> runs;

    // Samples of the stroked region's top and bottom at x = (firstSample + i) / samplesPerPixel;
    // top > bottom where nothing is covered. The base band of a closed run
    // that lies apart from the curve is kept as a second interval.
    int firstSample = 0;
    std::vector<float> top, bottom, baseTop, baseBottom;
    std::vector<int> fullFrom, fullTo; // by pixel column: the rows the region covers whole
    std::vector<juce::PixelARGB> rowColours, overlayColours;
    juce::HeapBlock<juce::PixelARGB> lookup;
};

} // namespace curveraster
