/*
 * Builds and lays out the plugin window: a header with the title, page tabs, preset bar, output
 * slider and reset button, above either the EQ graph with its control row and band panel or one of
 * the module pages. The tabs form one radio group, and each click calls showPage, which switches
 * the EQ controls and the pages on or off. resized lays everything out and prebuilds the title
 * path and gradients, which paint then only draws. Controls bind to parameters through
 * attachments, the display range is kept as a property of the state tree under the processor's
 * stateLock, and a 10 Hz timer refreshes the auto-gain readout.
 */
#include "editor/ResonidaEditor.h"

#include "editor/GlassPainters.h"
#include "editor/ResetMenu.h"
#include "editor/TitleBuilder.h"
#include "parameters/ChoiceLists.h"
#include "parameters/ParameterText.h"
#include "processor/ResonidaProcessor.h"

namespace
{
// A property of the state tree, not a parameter, so it is stored with the state but never shows up
// among the processor's parameters.
const juce::Identifier displayRangeProperty { "displayRange" };

// Six colours, one per tab: tab i uses tabColours[i].
const juce::Colour tabColours[numPages] = {
    glass::palette(0), glass::palette(3), glass::palette(5),
    juce::Colour(0xffff9f0au), juce::Colour(0xff32d7ffu), glass::palette(1),
};

// Hands out widths from the two ends of a horizontal strip; nothing placed
// from one end ever overlaps what was placed from the other.
class Strip
{
public:
    // A negative width becomes an empty strip, so left never passes right.
    Strip(int x, int width) : left(x), right(x + juce::jmax(0, width)) {}

    int remaining() const { return right - left; }

    juce::Range<int> fromLeft(int w)
    {
        // Clamping to what remains keeps the two ends from crossing. Asking for 100 px when 30
        // remain returns 30 px and leaves the strip empty.
        w = juce::jlimit(0, remaining(), w);
        left += w;
        return { left - w, left };
    }

    juce::Range<int> fromRight(int w)
    {
        w = juce::jlimit(0, remaining(), w);
        right -= w;
        return { right, right + w };
    }

private:
    int left, right;
};

juce::Rectangle<int> at(juce::Range<int> xs, int y, int h)
{
    // A negative height becomes 0, so a tiny window gives empty bounds rather than inverted ones.
    return { xs.getStart(), y, xs.getLength(), juce::jmax(0, h) };
}
} // namespace

ResonidaEditor::ResonidaEditor(ResonidaProcessor& p)
    : juce::AudioProcessorEditor(p),
      processorRef(p),
      eqGraph(p),
      bandPanel(p),
      matchPanel(eqGraph),
      saturationPage(p),
      modulationPage(p),
      delayPage(p),
      tapePage(p),
      compressorPage(p)
{
    setLookAndFeel(&lookAndFeel);
    // With nested events on, knobShortcuts sees the pointer enter every slider, however deep it
    // sits in the child tree.
    addMouseListener(&knobShortcuts, true);

    addAndMakeVisible(eqGraph);
    addAndMakeVisible(bandPanel);
    // The match panel and the module pages start hidden; showPage and the match button decide when
    // they appear.
    addChildComponent(matchPanel);
    for (auto* page : modulePages())
        addChildComponent(page);

    buildTabs();
    bindBandHooks();
    buildHeaderControls();
    buildEqRow();

    // Children take the look when they draw, but sliders and combo boxes build
    // their text boxes when the look changes, and being added to a parent does
    // not count as a change: tell them once everything is in place.
    sendLookAndFeelChange();

    startDemonstration();

    setResizable(true, true);
    setResizeLimits(1240, 600, 2400, 1400);
    // setSize triggers resized(), which runs the first layout, so it comes after every child has
    // been created and added.
    setSize(1280, 740);
    startTimerHz(10);
}

ResonidaEditor::~ResonidaEditor()
{
    removeMouseListener(&knobShortcuts);
    // Menus outlive their target components for a moment; they must not be
    // left drawing with a look that is about to go.
    if (anyMenuUsesOurLook())
        juce::PopupMenu::dismissAllActiveMenus();
    // Detaches the member look before the editor destroys it; JUCE flags a look-and-feel that is
    // deleted while still in use.
    setLookAndFeel(nullptr);
}

bool ResonidaEditor::anyMenuUsesOurLook() const
{
    // Open popup menus are modal components, so scanning them finds any menu still drawing with
    // this editor's look.
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* c = modal.getModalComponent(i); c != nullptr && &c->getLookAndFeel() == &lookAndFeel)
            return true;
    return false;
}

void ResonidaEditor::buildTabs()
{
    for (int i = 0; i < numPages; ++i)
    {
        auto& tab = moduleTabs[(size_t) i];
        tab.setClickingTogglesState(true);
        // Radio group 1 turns the other tabs off when one is clicked on.
        tab.setRadioGroupId(1);
        tab.setColour(juce::TextButton::buttonOnColourId, tabColours[i]);
        tab.onClick = [this, i] { showPage(i); };
        addAndMakeVisible(tab);
    }
    // With no notification, onClick does not fire. The start-up visibility comes from the add
    // calls in the constructor, not from showPage.
    moduleTabs[pageEq].setToggleState(true, juce::dontSendNotification);
}

void ResonidaEditor::buildHeaderControls()
{
    auto& apvts = processorRef.apvts;

    outputSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    outputSlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 64, 20);
    // Double-click returns the output to 0. KnobShortcuts later adds command-click as a second way
    // to do the same.
    outputSlider.setDoubleClickReturnValue(true, 0.0);
    addAndMakeVisible(outputSlider);
    outputAttachment = std::make_unique<SliderAttachment>(apvts, "output", outputSlider);

    outputLabel.setText("OUTPUT", juce::dontSendNotification);
    outputLabel.setJustificationType(juce::Justification::centredRight);
    outputLabel.setFont(juce::Font(11.0f));
    addAndMakeVisible(outputLabel);

    addAndMakeVisible(analyzerButton);
    analyzerAttachment = std::make_unique<ButtonAttachment>(apvts, "analyzer", analyzerButton);

    const juce::String plusMinus = juce::String::charToString((juce::juce_wchar) 0x00b1);
    // Item ids equal the range in dB, so the selected id is both the value given to the graph and
    // the value stored.
    for (const int dB : { 3, 6, 12, 30 })
        displayRangeBox.addItem(plusMinus + juce::String(dB) + " dB", dB);

    int stored = 12;
    {
        // Read under stateLock because the host thread may be copying the tree at the same moment.
        const juce::ScopedLock lock(processorRef.stateLock);
        stored = (int) apvts.state.getProperty(displayRangeProperty, 12);
    }
    // A hand-edited state may hold any number; the graph can only show these four.
    if (!EqGraphMapping::isDisplayRange(static_cast<float>(stored)))
        stored = 12;
    displayRangeBox.setSelectedId(stored, juce::dontSendNotification);
    eqGraph.setDisplayRange((float) stored);
    // onChange is attached only after setSelectedId, and that call sends no notification, so
    // restoring the range does not write it back to the state.
    displayRangeBox.onChange = [this] {
        const int id = displayRangeBox.getSelectedId();
        // Rejects id 0, which the box returns when nothing is selected.
        if (!EqGraphMapping::isDisplayRange(static_cast<float>(id)))
            return;
        eqGraph.setDisplayRange((float) id);
        storeDisplayRange(id);
    };
    addAndMakeVisible(displayRangeBox);

    resetButton.setTooltip("Clear bands or reset sections back to their defaults");
    resetButton.onClick = [this] { showResetMenu(); };
    addAndMakeVisible(resetButton);

    // Loading a preset clears the graph's view state, just as clearing the bands does in
    // ResetMenu::apply.
    presetBar.onPresetLoaded = [this] { eqGraph.clearViewState(); };
    addAndMakeVisible(presetBar);
}

void ResonidaEditor::buildEqRow()
{
    auto& apvts = processorRef.apvts;

    // Lists start at item id 1 because the combo box attachments select items by index.
    eqModeBox.addItemList(rd::eqModeNames, 1);
    lpResolutionBox.addItemList(rd::linearPhaseResolutionNames, 1);
    characterBox.addItemList({ "Clean", "Subtle", "Warm" }, 1);

    eqModeAttachment = std::make_unique<ComboBoxAttachment>(apvts, "eq_mode", eqModeBox);
    lpResolutionAttachment = std::make_unique<ComboBoxAttachment>(apvts, "lp_res", lpResolutionBox);
    characterAttachment = std::make_unique<ComboBoxAttachment>(apvts, "character", characterBox);

    // Also runs when "eq_mode" changes from outside: the attachment updates the
    // box with a synchronous notification.
    eqModeBox.onChange = [this] { updateResolutionBoxVisibility(); };
    addAndMakeVisible(eqModeBox);
    addChildComponent(lpResolutionBox);
    addAndMakeVisible(characterBox);
    // Called directly because the attachments set their first selection before onChange was
    // assigned.
    updateResolutionBoxVisibility();

    addAndMakeVisible(autoGainButton);
    autoGainAttachment = std::make_unique<ButtonAttachment>(apvts, "auto_gain", autoGainButton);

    autoGainReadout.setFont(juce::Font(11.0f));
    autoGainReadout.setColour(juce::Label::textColourId, juce::Colour(0xff30d158u));
    addAndMakeVisible(autoGainReadout);

    scaleLabel.setText("SCALE", juce::dontSendNotification);
    scaleLabel.setFont(juce::Font(11.0f));
    scaleLabel.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(scaleLabel);

    gainScaleSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    gainScaleSlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 52, 20);
    gainScaleSlider.setDoubleClickReturnValue(true, 100.0);
    gainScaleSlider.setColour(juce::Slider::rotarySliderFillColourId, glass::palette(1));
    addAndMakeVisible(gainScaleSlider);
    gainScaleAttachment = std::make_unique<SliderAttachment>(apvts, "gain_scale", gainScaleSlider);

    matchButton.setClickingTogglesState(true);
    matchButton.setColour(juce::TextButton::buttonOnColourId, glass::palette(3));
    // The panel appears only while the graph is visible. On other pages, showPage keeps it hidden
    // whatever the button's state.
    matchButton.onClick = [this] { matchPanel.setVisible(matchButton.getToggleState() && eqGraph.isVisible()); };
    addAndMakeVisible(matchButton);
}

void ResonidaEditor::updateResolutionBoxVisibility()
{
    // The resolution box shows only for the third EQ mode and only while the EQ page is up.
    lpResolutionBox.setVisible(eqGraph.isVisible() && eqModeBox.getSelectedItemIndex() == 2);
}

void ResonidaEditor::storeDisplayRange(int dB)
{
    // The state writer copies the tree on a host thread under the same lock.
    const juce::ScopedLock lock(processorRef.stateLock);
    processorRef.apvts.state.setProperty(displayRangeProperty, dB, nullptr);
}

void ResonidaEditor::showPage(int page)
{
    const bool onEq = page == pageEq;
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &eqGraph, &bandPanel, &analyzerButton, &displayRangeBox, &eqModeBox, &characterBox, &autoGainButton,
             &autoGainReadout, &scaleLabel, &gainScaleSlider, &matchButton })
        c->setVisible(onEq);

    // The resolution box and the match panel also depend on other controls, so they are set apart
    // from the plain list above.
    lpResolutionBox.setVisible(onEq && eqModeBox.getSelectedItemIndex() == 2);
    matchPanel.setVisible(onEq && matchButton.getToggleState());

    const auto pages = modulePages();
    for (int i = 0; i < (int) pages.size(); ++i)
        pages[(size_t) i]->setVisible(page == pageSaturation + i);
}

void ResonidaEditor::timerCallback()
{
    juce::String text;
    if (autoGainButton.getToggleState())
    {
        // A relaxed load is enough because the value is only displayed; with auto gain off, the
        // readout is cleared.
        const float dB = processorRef.autoGainDb.load(std::memory_order_relaxed);
        text = rd::formatDecibels(dB);
    }
    autoGainReadout.setText(text, juce::dontSendNotification);
}

void ResonidaEditor::resized()
{
    layoutHeader();
    layoutContent();
}

void ResonidaEditor::layoutHeader()
{
    const int W = getWidth();
    const int hh = headerHeight();
    const int kh = juce::jmax(0, hh - 12);

    const auto title = logo::makeTitle("RESONIDA");
    const auto titleBounds = title.getBounds();

    // The header strip runs from x = 10 to W - 10. The title and tabs fill it from the left, and
    // the reset button, output and preset bar from the right.
    Strip header(10, W - 20);
    header.fromLeft((int) titleBounds.getWidth() + 16);
    for (auto& tab : moduleTabs)
    {
        tab.setBounds(at(header.fromLeft(tab.getIdealWidth()), 7, 32));
        header.fromLeft(2);
    }

    resetButton.setBounds(at(header.fromRight(64), 6, kh));
    header.fromRight(10);
    // The output slider gets what remains minus 330, held between 110 and 200 but never more than
    // remains. With 600 px left it gets 200; with 400 px left it gets 110.
    const int outputWidth = juce::jmin(juce::jlimit(110, 200, header.remaining() - 330), header.remaining());
    outputSlider.setBounds(at(header.fromRight(outputWidth), 6, kh));
    outputLabel.setBounds(at(header.fromRight(50), 6, kh));
    header.fromRight(14);
    // The preset bar is at most 256 px wide and leaves 10 px before the tabs. A negative request
    // gives it zero width.
    presetBar.setBounds(at(header.fromRight(juce::jmin(256, header.remaining() - 10)), 6, kh));

    // The title and the header's bottom line depend only on the size: build
    // them here so that painting only draws.
    titlePath = title;
    // Moves the title so its left edge sits at x = 16 and its vertical centre on the header's
    // middle.
    titlePath.applyTransform(juce::AffineTransform::translation(16.0f - titleBounds.getX(),
                                                                (float) hh * 0.5f - titleBounds.getCentreY()));
    const auto b = titlePath.getBounds();

    // Both gradients span the placed title's bounds, so they are rebuilt here whenever the title
    // moves.
    titleFill = glass::verticalGradient(juce::Colour(0xfff7f9fcu), b.getY(), juce::Colour(0xff6f7782u), b.getBottom());
    titleFill.addColour(0.45, juce::Colour(0xff9ea7b2u));
    titleFill.addColour(0.62, juce::Colour(0xffe6ebf0u));
    titleFill.addColour(0.8, juce::Colour(0xffa3abb5u));

    titleTint = juce::ColourGradient(juce::Colour(0xffbfeaffu), b.getX(), 0.0f, juce::Colour(0xffc9f7eau),
                                     b.getRight(), 0.0f, false);
    titleTint.addColour(0.33, juce::Colour(0xffdccbffu));
    titleTint.addColour(0.66, juce::Colour(0xffffd3eau));

    // The line at y = 39 runs the palette across the full width; paintOverChildren draws it over
    // every child.
    bottomLine = juce::ColourGradient(glass::palette(5), 0.0f, 39.0f, glass::palette(3), (float) W, 39.0f, false);
    bottomLine.addColour(0.25, glass::palette(0));
    bottomLine.addColour(0.5, glass::palette(1));
    bottomLine.addColour(0.75, glass::palette(2));
}

void ResonidaEditor::layoutContent()
{
    const int W = getWidth();
    const int H = getHeight();
    const int hh = headerHeight();
    const int ah = H - hh;

    for (auto* page : modulePages())
        page->setBounds(0, hh, W, ah);

    // The band panel takes up to 130 px at the bottom and the graph fills the rest. A 600-px
    // content area gives 130 px to the panel and 470 px to the graph.
    const int bh = juce::jmin(ah, 130);
    bandPanel.setBounds(0, hh + ah - bh, W, bh);
    const int gh = ah - bh;
    eqGraph.setBounds(0, hh, W, gh);

    const int ry = hh + 10;
    // The row is 28 px high unless the graph is shorter than 48 px; then it shrinks to keep 10 px
    // of margin above and below.
    const int rh = juce::jmin(28, juce::jmax(0, gh - 20));
    Strip row(10, W - 20);
    eqModeBox.setBounds(at(row.fromLeft(140), ry, rh));
    row.fromLeft(6);
    characterBox.setBounds(at(row.fromLeft(100), ry, rh));
    row.fromLeft(6);
    analyzerButton.setBounds(at(row.fromLeft(88), ry, rh));
    row.fromLeft(4);
    displayRangeBox.setBounds(at(row.fromLeft(84), ry, rh));
    row.fromLeft(6);
    lpResolutionBox.setBounds(at(row.fromLeft(100), ry, rh));

    row.fromRight(40);
    matchButton.setBounds(at(row.fromRight(76), ry, rh));
    row.fromRight(10);
    gainScaleSlider.setBounds(at(row.fromRight(170), ry, rh));
    scaleLabel.setBounds(at(row.fromRight(44), ry, rh));
    row.fromRight(10);
    autoGainReadout.setBounds(at(row.fromRight(56), ry, rh));
    autoGainButton.setBounds(at(row.fromRight(100), ry, rh));

    // The match panel sits at the bottom of the graph, 12 px in. a is the graph height less
    // margins, and m is the panel height plus a 14-px gap, capped at 78. With gh = 470: a = 446, m
    // = 78, and the panel is 64 px high at y = hh + 380.
    const int a = juce::jmax(0, gh - 24);
    const int m = juce::jmin(a, 78);
    matchPanel.setBounds(12, hh + 12 + a - m, juce::jmin(860, juce::jmax(0, W - 24)), juce::jmax(0, m - 14));
}

void ResonidaEditor::paint(juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto hh = (float) headerHeight();

    g.fillAll(juce::Colour(0xff12161cu));

    g.setGradientFill(glass::verticalGradient(juce::Colour(0xff1c232du), 0.0f, juce::Colour(0xff0d1015u), hh));
    g.fillRect(0.0f, 0.0f, W, hh);
    g.setColour(juce::Colour(0x0affffffu));
    g.fillRect(0.0f, 0.0f, W, hh * 0.5f);

    const juce::PathStrokeType stroke(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square);
    // Glow first, then the title is stroked twice: the vertical metal gradient, then the
    // horizontal tint at half opacity over it.
    glass::drawGlow(g, titlePath, juce::Colour(0xffdce8f5u), 0.8f, 0.35f);
    g.setGradientFill(titleFill);
    g.strokePath(titlePath, stroke);
    g.setGradientFill(titleTint);
    g.setOpacity(0.5f);
    g.strokePath(titlePath, stroke);
    // Restores full opacity so that nothing drawn later in this context stays at half.
    g.setOpacity(1.0f);
}

void ResonidaEditor::paintOverChildren(juce::Graphics& g)
{
    const auto W = (float) getWidth();
    g.setGradientFill(bottomLine);
    // Painted after the children so it lies over the tabs, which run from y = 7 down to 39. The
    // wider band from y = 37 to 43 is drawn at 20% opacity.
    g.fillRect(0.0f, 39.0f, W, 1.5f);
    g.setOpacity(0.2f);
    g.fillRect(0.0f, 37.0f, W, 6.0f);
}

void ResonidaEditor::showResetMenu()
{
    auto menu = ResetMenu::build();
    // A menu shown for a target component alone would take the default look.
    menu.setLookAndFeel(&lookAndFeel);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&resetButton),
                       [editor = juce::Component::SafePointer<ResonidaEditor>(this)](int id) {
                           // Id 0 means the menu was dismissed without a choice.
                           if (editor != nullptr && id != 0)
                               editor->confirmReset(id);
                       });
}

void ResonidaEditor::confirmReset(int id)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType(juce::MessageBoxIconType::QuestionIcon)
                             .withTitle("Reset")
                             .withMessage(ResetMenu::confirmationMessage(id))
                             .withButton("Reset")
                             .withButton("Cancel")
                             .withAssociatedComponent(this);
    juce::AlertWindow::showAsync(options, [editor = juce::Component::SafePointer<ResonidaEditor>(this), id](int result) {
        // Only result 1 applies the reset. The SafePointer skips it if the editor closed while the
        // box was open.
        if (editor != nullptr && result == 1)
            ResetMenu::apply(id, editor->processorRef, editor->eqGraph);
    });
}
