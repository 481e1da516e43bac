#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

// Everything the EQ graph draws that takes work to compute: paths, grid lines,
// label texts and node geometry. The graph rebuilds the parts whose inputs
// changed (its timer, a size or range change, an edit or a pointer move) so
// that paint only has to draw. What paint still decides on its own is cheap:
// colours and intensities from the selection, hover, drag and solo state.
struct EqGraphScene
{
    struct Label
    {
        juce::String text;
        juce::Rectangle<float> area;
    };

    // Grid and axis labels: depend on the size and the display range only.
    int width = -1;
    int height = -1;
    float rangeDb = 0.0f;
    std::vector<juce::Rectangle<float>> minorLines;
    std::vector<juce::Rectangle<float>> majorLines;
    juce::Rectangle<float> zeroLine;
    std::vector<Label> frequencyLabels;
    std::vector<Label> levelLabels;

    // Spectra: rebuilt on every tick.
    bool analyzerOn = false;
    juce::Path inputSpectrum;  // open
    juce::Path outputSpectrum; // closed
    bool referenceMatchShown = false;
    bool inputMatchShown = false;
    juce::Path referenceMatch;
    juce::Path inputMatch;
    bool spectralOn = false;
    juce::Path spectralFill;
    juce::Path spectralOutline;

    // Response curves: rebuilt on every tick and after every edit.
    struct BandCurve
    {
        int band = -1;
        bool bypassed = false;
        juce::Path fill;
        juce::Path outline; // only where the band changes the level by more than 0.05 dB
        std::uint32_t version = 0; // changes whenever band, fill or outline change
    };
    std::vector<BandCurve> bandCurves; // used bands in index order; empty shows the hint
    int numBandCurves = 0;             // entries in use (the vector keeps its paths between rebuilds)
    bool anyBase = false;
    juce::Path compositeLive;
    juce::Path compositeBase;
    std::uint32_t compositeVersion = 0;

    // Nodes: rebuilt on every tick and after every edit.
    struct Node
    {
        int band = -1;
        juce::Point<float> centre;
        bool bypassed = false;
        juce::Colour colour;
        bool dynamic = false;
        juce::Path stem;    // from the node to the end of the dynamic range
        float yEnd = 0.0f;  // where the dynamic range ends
        float yLive = 0.0f; // the live dynamic level
        bool echo = false;
        float echoPhase = 0.0f; // 0..1 through the echo's period
    };
    std::vector<Node> nodes;
    int numNodes = 0;

    // Add-band preview: rebuilt when the pointer moves over empty area.
    juce::Path previewDashes;
    juce::String previewCaption;
    juce::Rectangle<float> previewCaptionArea;

    // Value read-out of the dragged or hovered band.
    int readoutBand = -1;
    juce::String readoutText;
    juce::Rectangle<float> readoutBox;
};
