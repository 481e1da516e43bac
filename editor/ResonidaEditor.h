#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/DemoMode.h"
#include "editor/EditorPage.h"
#include "editor/EqLookAndFeel.h"
#include "editor/ModuleTab.h"
#include "editor/PresetBar.h"
#include "editor/eq/BandPanel.h"
#include "editor/eq/EqGraph.h"
#include "editor/eq/MatchPanel.h"
#include "editor/pages/CompressorPage.h"
#include "editor/pages/DelayPage.h"
#include "editor/pages/ModulationPage.h"
#include "editor/pages/SaturationPage.h"
#include "editor/pages/TapePage.h"

#include <array>
#include <memory>

class ResonidaProcessor;

// The plug-in window: a 40-px header (title, page tabs, preset bar, OUTPUT,
// RESET) over one of six pages. The EQ page is the graph, the band panel and a
// row of equaliser controls laid over the top of the graph. Members are
// declared in the order they must be built; the attachments come last so that
// they go before the controls they drive.
class ResonidaEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit ResonidaEditor(ResonidaProcessor& processor);
    ~ResonidaEditor() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Shows one page; the tabs' states are the caller's business.
    void showPage(int page);

    // Turns on the tab of one page and the others off, without running any
    // tab handler; showing the page is the caller's business.
    void selectTab(int page);

    // Writes a PNG of the whole window at the RESONIDA_SCALE scale to path,
    // replacing only a regular file there. Returns whether it was written.
    bool writeSnapshot(const juce::String& path);

    // The RESET button's menu; each choice asks for confirmation first.
    void showResetMenu();
    void confirmReset(int id);

    int headerHeight() const { return juce::jmin(getHeight(), 40); }

    // The five module pages in page order, from Saturation (page 1) on.
    std::array<ModulePage*, numPages - 1> modulePages()
    {
        return { &saturationPage, &delayPage, &tapePage, &compressorPage, &modulationPage };
    }

    // Makes Command-click act like double-click and Shift-drag fine, on every
    // slider of the window, the first time the pointer enters it.
    class KnobShortcuts : public juce::MouseListener
    {
    public:
        void mouseEnter(const juce::MouseEvent& e) override;
    };

    ResonidaProcessor& processorRef;
    EqLookAndFeel lookAndFeel;
    KnobShortcuts knobShortcuts;

    EqGraph eqGraph;
    BandPanel bandPanel;
    MatchPanel matchPanel;
    SaturationPage saturationPage;
    ModulationPage modulationPage;
    DelayPage delayPage;
    TapePage tapePage;
    CompressorPage compressorPage;

    std::array<ModuleTab, numPages> moduleTabs { { { "EQ", 1 },
                                                   { "SATURATION", 2 },
                                                   { "DELAY", 3 },
                                                   { "TAPE", 4 },
                                                   { "COMPRESSOR", 5 },
                                                   { "MODULATION", 6 } } };
    juce::TooltipWindow tooltipWindow { this, 600 };

    juce::Slider outputSlider;
    juce::Label outputLabel;
    juce::ToggleButton analyzerButton { "Analyzer" };
    // The EQ graph's vertical range in dB (items 3, 6, 12, 30).
    juce::ComboBox displayRangeBox;
    juce::TextButton resetButton { "RESET" };
    PresetBar presetBar { processorRef };
    juce::ComboBox eqModeBox;
    juce::ComboBox lpResolutionBox;
    juce::ComboBox characterBox;
    juce::ToggleButton autoGainButton { "Auto Gain" };
    juce::Label autoGainReadout;
    juce::Label scaleLabel;
    juce::Slider gainScaleSlider;
    juce::TextButton matchButton { "MATCH" };

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    std::unique_ptr<SliderAttachment> outputAttachment;
    std::unique_ptr<SliderAttachment> gainScaleAttachment;
    std::unique_ptr<ButtonAttachment> analyzerAttachment;
    std::unique_ptr<ButtonAttachment> autoGainAttachment;
    std::unique_ptr<ComboBoxAttachment> eqModeAttachment;
    std::unique_ptr<ComboBoxAttachment> lpResolutionAttachment;
    std::unique_ptr<ComboBoxAttachment> characterAttachment;

private:
    void buildTabs();
    // Connects the graph's focus, the band panel and the Delay page's band selection.
    void bindBandHooks();
    void buildHeaderControls();
    void buildEqRow();
    void layoutHeader();
    void layoutContent();
    void storeDisplayRange(int dB);
    void updateResolutionBoxVisibility();
    bool anyMenuUsesOurLook() const;
    // The demonstration scene and snapshot that RESONIDA_SHOW asks for.
    void startDemonstration();

    // The demonstration's later steps, dropped if the window closes first.
    demo::DelayedCall lateDemoScene, demoSnapshot;

    // Prepared in resized() so that paint() only draws.
    juce::Path titlePath;
    juce::ColourGradient titleFill, titleTint, bottomLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ResonidaEditor)
};
