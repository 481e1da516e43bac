/*
 * Checks the editor's drawing helpers by rendering into transparent software images and reading
 * back pixels or path geometry. It covers the embedded fonts and text widths, the colour palette,
 * and panel, orb and glass painting. It also covers the stroke-built title path, module tab width
 * and colour, the look-and-feel's value boxes, fonts and colours, and Tab navigation between open
 * value boxes. Every component given a look-and-feel has it cleared before the look-and-feel goes
 * out of scope, as JUCE requires.
 */
#include "EditorTestSupport.h"

#include "editor/EqLookAndFeel.h"
#include "editor/GlassFonts.h"
#include "editor/GlassPainters.h"
#include "editor/ModuleTab.h"
#include "editor/TitleBuilder.h"

namespace
{
// A cleared ARGB software image, so every untouched pixel has alpha 0 and pixels can be read
// directly.
juce::Image transparentImage(int w, int h)
{
    return juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

// The start points of a path's sub-paths and whether each one is closed.
struct SubPath
{
    juce::Point<float> start;
    bool closed = false;
};

// Walks the path's elements in order; each closePath marks the most recent sub-path as closed.
std::vector<SubPath> subPaths(const juce::Path& path)
{
    std::vector<SubPath> result;
    for (juce::Path::Iterator it(path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            result.push_back({ { it.x1, it.y1 }, false });
        else if (it.elementType == juce::Path::Iterator::closePath)
            result.back().closed = true;
    }
    return result;
}
} // namespace

TEST(GlassFonts, BothFacesAreTheEmbeddedLatoAndEachIsMadeOnce)
{
    // Two sizes of the bold face must share one typeface object, and the bold and light faces must
    // differ.
    const auto bold = glass::boldFont(12.0f);
    const auto light = glass::lightFont(15.0f);
    EXPECT_EQ(bold.getTypefacePtr().get(), glass::boldFont(20.0f).getTypefacePtr().get());
    EXPECT_NE(bold.getTypefacePtr().get(), light.getTypefacePtr().get());
    EXPECT_EQ(bold.getTypefacePtr()->getName(), "Lato");
    EXPECT_EQ(light.getTypefacePtr()->getName(), "Lato");
    EXPECT_FLOAT_EQ(bold.getHeight(), 12.0f);
    EXPECT_FLOAT_EQ(light.getHeight(), 15.0f);

    // Measured widths grow with the text, the height and the kerning.
    const float w = glass::stringWidth(bold, "SATURATION");
    EXPECT_GT(w, 0.0f);
    EXPECT_GT(glass::stringWidth(bold, "SATURATION 2"), w);
    EXPECT_GT(glass::stringWidth(glass::boldFont(24.0f), "SATURATION"), w);
    EXPECT_GT(glass::stringWidth(bold.withExtraKerningFactor(0.05f), "SATURATION"), w);
    EXPECT_FLOAT_EQ(glass::stringWidth(bold, ""), 0.0f);
}

TEST(GlassPainters, PaletteWrapsEveryTwelveColours)
{
    // Indices wrap modulo 12, so 12 and 24 give index 0's colour.
    EXPECT_EQ(glass::palette(0), juce::Colour(0xff0a84ffu));
    EXPECT_EQ(glass::palette(12), glass::palette(0));
    EXPECT_EQ(glass::palette(24), glass::palette(0));
    EXPECT_EQ(glass::palette(13), juce::Colour(0xffbf5af2u));
    EXPECT_EQ(glass::palette(11), juce::Colour(0xff32d7ffu));
}

TEST(GlassPainters, PanelAccentAlphaClampsAtFullStrength)
{
    // Renders a 40 by 40 panel with a red accent at the given glow and samples a pixel near the
    // top edge: glow 8 gives near-pure red, glow 1 stays faint.
    const auto redAtTopEdge = [](float glow) {
        auto image = transparentImage(40, 40);
        juce::Graphics g(image);
        glass::drawPanel(g, { 0.0f, 0.0f, 40.0f, 40.0f }, 0.0f, juce::Colours::red, glow);
        return image.getPixelAt(20, 3);
    };
    const auto strong = redAtTopEdge(8.0f);
    const auto faint = redAtTopEdge(1.0f);
    EXPECT_GT(strong.getRed(), 230);
    EXPECT_LT(strong.getGreen(), 30);
    EXPECT_LT(faint.getRed(), 90);
}

TEST(GlassPainters, OrbHaloIsDrawnUnlessDimmed)
{
    const auto haloPixel = [](bool dimmed) {
        auto image = transparentImage(60, 60);
        juce::Graphics g(image);
        glass::drawOrb(g, { 20.0f, 20.0f, 20.0f, 20.0f }, juce::Colours::green, false, dimmed);
        return image.getPixelAt(30, 14); // above the ball, inside the halo, clear of the shadow
    };
    EXPECT_GT(haloPixel(false).getAlpha(), 10);
    // A dimmed orb draws no halo at all.
    EXPECT_EQ(haloPixel(true).getAlpha(), 0);
}

TEST(GlassPainters, GlassShapeWithZeroIntensityIsInvisible)
{
    auto image = transparentImage(40, 40);
    juce::Graphics g(image);
    juce::Path bar;
    bar.addRectangle(10.0f, 10.0f, 20.0f, 20.0f);
    // With zero intensity every pixel of the image must stay fully transparent.
    glass::fillGlassShape(g, bar, bar, juce::Colours::orange, 30.0f, 0.0f);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
}

TEST(TitleBuilder, PlacesTheStrokeGlyphsAlongThePen)
{
    // A lowercase letter draws no strokes, so "a" alone gives an empty path.
    EXPECT_TRUE(logo::makeTitle("").isEmpty());
    EXPECT_TRUE(logo::makeTitle("a").isEmpty());

    const auto title = logo::makeTitle("RESONIDA");
    const auto bounds = title.getBounds();
    EXPECT_NEAR(bounds.getX(), 0.0f, 1e-4f);
    EXPECT_NEAR(bounds.getRight(), 125.88f, 1e-3f);
    EXPECT_NEAR(bounds.getY(), 0.0f, 1e-4f);
    EXPECT_NEAR(bounds.getBottom(), 12.0f, 1e-4f);

    struct Case { const char* text; std::vector<float> starts; };
    for (const auto& c : { Case { "II", { 0.0f, 7.44f } }, Case { "A A", { 0.0f, 3.06f, 28.44f, 31.5f } },
                           Case { "aA", { 17.64f, 20.7f } }, Case { "OD", { 5.7f, 18.84f } } })
    {
        const auto parts = subPaths(logo::makeTitle(c.text));
        ASSERT_EQ(parts.size(), c.starts.size()) << c.text;
        for (size_t i = 0; i < parts.size(); ++i)
            EXPECT_NEAR(parts[i].start.x, c.starts[i], 1e-3f) << c.text << " stroke " << i;
    }

    // D and O are closed outlines; every other stroke is open.
    for (const auto& part : subPaths(logo::makeTitle("DO")))
        EXPECT_TRUE(part.closed);
    for (const auto& part : subPaths(logo::makeTitle("RESNIA")))
        EXPECT_FALSE(part.closed);
}

TEST(ModuleTab, IdealWidthFitsBothTextsAndTheTabDrawsItsColourOnlyWhileOn)
{
    ModuleTab tab("MODULATION", 6);
    // The index is zero-padded to two digits.
    EXPECT_EQ(tab.indexText(), "06");
    const float w1 = ModuleTab::textWidth(glass::lightFont(15.0f), "06");
    const float w2 = ModuleTab::textWidth(ModuleTab::nameFont(), "MODULATION");
    // Ideal width is the index width, a 4 px gap and the name width, rounded, plus 14. For
    // example, 16.3 + 4 + 80.2 = 100.5 rounds to 101, giving 115.
    EXPECT_EQ(tab.getIdealWidth(), (int) std::lround(w1 + 4.0f + w2) + 14);
    EXPECT_GT(ModuleTab("COMPRESSOR", 5).getIdealWidth(), ModuleTab("EQ", 1).getIdealWidth());

    tab.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffff0000u));
    tab.setSize(tab.getIdealWidth(), 32);
    // Samples a pixel near the bottom left with the tab on and then off: on must lean red, off
    // must be a grey with red and blue within 2.
    const auto fillAt = [&](bool on) {
        tab.setToggleState(on, juce::dontSendNotification);
        const auto image = tab.createComponentSnapshot(tab.getLocalBounds(), true, 1.0f);
        return image.getPixelAt(3, 28);
    };
    const auto on = fillAt(true);
    const auto off = fillAt(false);
    EXPECT_GT(on.getRed(), on.getBlue() + 10);
    EXPECT_LT(std::abs(off.getRed() - off.getBlue()), 3);
}

TEST(EqLookAndFeel, ValueBoxesCombosAndButtonsTakeTheGlassStyle)
{
    EqLookAndFeel look;

    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    juce::Slider fader(juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    // createSliderTextBox returns a new label, owned here.
    std::unique_ptr<juce::Label> knobBox(look.createSliderTextBox(knob));
    std::unique_ptr<juce::Label> faderBox(look.createSliderTextBox(fader));
    // Knob boxes and fader boxes get different background colours.
    EXPECT_EQ(knobBox->findColour(juce::Label::backgroundColourId), juce::Colour(0x00000000u));
    EXPECT_EQ(faderBox->findColour(juce::Label::backgroundColourId), juce::Colour(0x40000000u));
    EXPECT_EQ(faderBox->findColour(juce::Label::outlineColourId), juce::Colour(0x00000000u));
    EXPECT_EQ(faderBox->findColour(juce::Label::textColourId), juce::Colour(0xffe8eef5u));
    EXPECT_FLOAT_EQ(faderBox->getFont().getHeight(), 13.0f);
    EXPECT_EQ(faderBox->getFont().getTypefacePtr().get(), glass::lightFont(13.0f).getTypefacePtr().get());

    juce::ComboBox box;
    box.setSize(120, 20);
    // Combo and button fonts grow with the component's height: 20 px gives 11 and 10, and 40 px
    // gives 13 for both.
    EXPECT_FLOAT_EQ(look.getComboBoxFont(box).getHeight(), 11.0f);
    juce::Label text;
    look.positionComboBoxText(box, text);
    EXPECT_EQ(text.getBounds(), juce::Rectangle<int>(10, 1, 90, 18));
    box.setSize(120, 40);
    EXPECT_FLOAT_EQ(look.getComboBoxFont(box).getHeight(), 13.0f);

    juce::TextButton button;
    EXPECT_FLOAT_EQ(look.getTextButtonFont(button, 20).getHeight(), 10.0f);
    EXPECT_FLOAT_EQ(look.getTextButtonFont(button, 40).getHeight(), 13.0f);

    EXPECT_EQ(look.findColour(juce::Slider::rotarySliderFillColourId), juce::Colour(0xff0a84ffu));
    EXPECT_EQ(look.findColour(juce::PopupMenu::backgroundColourId), juce::Colour(0xf0141a22u));
}

TEST(EqLookAndFeel, OnButtonsAndSlidersDrawInTheComponentsOwnColour)
{
    EqLookAndFeel look;
    juce::TextButton button("X");
    button.setLookAndFeel(&look);
    button.setSize(80, 28);
    button.setClickingTogglesState(true);
    button.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffff0000u));
    button.setToggleState(true, juce::dontSendNotification);
    const auto onImage = button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f);
    // Sampled inside the button body; the on colour must make red clearly exceed blue.
    const auto body = onImage.getPixelAt(10, 20);
    EXPECT_GT(body.getRed(), body.getBlue() + 30);
    button.setLookAndFeel(nullptr);

    // A knob from -24 to 24 at 0 shows no value arc: only the grey track.
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel(&look);
    knob.setRange(-24.0, 24.0);
    knob.setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(0xffff0000u));
    knob.setSize(80, 80);
    // Counts pixels whose red exceeds green by more than 60, as a measure of how much of the red
    // value arc is drawn.
    const auto redness = [&](double value) {
        knob.setValue(value, juce::dontSendNotification);
        const auto image = knob.createComponentSnapshot(knob.getLocalBounds(), true, 1.0f);
        int red = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
            {
                const auto c = image.getPixelAt(x, y);
                red += c.getRed() > c.getGreen() + 60 ? 1 : 0;
            }
        return red;
    };
    // Both +12 and -12 draw a sizeable arc, so it starts from the middle of the range.
    EXPECT_LT(redness(0.0), 20);
    EXPECT_GT(redness(12.0), 100);
    EXPECT_GT(redness(-12.0), 100);
    knob.setLookAndFeel(nullptr);
}

TEST(TabToNextBox, TabMovesTheOpenValueBoxInReadingOrderAndWraps)
{
    EqLookAndFeel look;
    juce::Component panel;
    panel.setLookAndFeel(&look);
    std::array<juce::Slider, 4> sliders;
    // Rows are 20-px bands: y 40 and y 59 share one, y 60 starts the next. So the
    // reading order is a (x 10), b (x 200), c (x 300), then d.
    const juce::Rectangle<int> places[] = { { 10, 59, 80, 20 }, { 200, 59, 80, 20 }, { 300, 40, 80, 20 },
                                            { 0, 60, 80, 20 } };
    for (size_t i = 0; i < sliders.size(); ++i)
    {
        sliders[i].setSliderStyle(juce::Slider::LinearHorizontal);
        sliders[i].setTextBoxStyle(juce::Slider::TextBoxRight, false, 40, 20);
        panel.addAndMakeVisible(sliders[i]);
        sliders[i].setBounds(places[i]);
    }
    panel.setBounds(0, 0, 400, 100);
    panel.addToDesktop(0);
    panel.setVisible(true);

    // The value box is taken to be the slider's first child.
    const auto openBox = [](juce::Slider& s) { return dynamic_cast<juce::Label*>(s.getChildComponent(0)); };
    // Opens the box's editor and presses Tab, with Shift for backwards, through the
    // look-and-feel's handler. It returns the index of the box being edited afterwards, closing
    // that box first, or -1 if none is.
    const auto tabFrom = [&](juce::Slider& s, bool shift) {
        auto* box = openBox(s);
        box->showEditor();
        auto* editor = box->getCurrentTextEditor();
        EXPECT_NE(editor, nullptr);
        const juce::KeyPress key(juce::KeyPress::tabKey, shift ? juce::ModifierKeys::shiftModifier : 0, 0);
        // The handler must consume Tab, and the box it came from must be closed.
        EXPECT_TRUE(look.tabToNextBox.keyPressed(key, editor));
        // Messages are pumped in case the move to the next box is posted.
        editortest::pumpMessages();
        EXPECT_FALSE(box->isBeingEdited());
        for (size_t i = 0; i < sliders.size(); ++i)
            if (openBox(sliders[i])->isBeingEdited())
            {
                openBox(sliders[i])->hideEditor(true);
                return (int) i;
            }
        return -1;
    };

    EXPECT_EQ(tabFrom(sliders[0], false), 1); // a -> b
    EXPECT_EQ(tabFrom(sliders[1], false), 2); // b -> c
    EXPECT_EQ(tabFrom(sliders[2], false), 3); // c -> d
    EXPECT_EQ(tabFrom(sliders[3], false), 0); // d wraps to a
    EXPECT_EQ(tabFrom(sliders[0], true), 3);  // Shift: a wraps back to d
    EXPECT_EQ(tabFrom(sliders[2], true), 1);  // Shift: c -> b

    sliders[2].setEnabled(false);
    EXPECT_EQ(tabFrom(sliders[1], false), 3); // a disabled box is skipped

    // Any other key is left to the text editor.
    auto* box = openBox(sliders[0]);
    box->showEditor();
    EXPECT_FALSE(look.tabToNextBox.keyPressed(juce::KeyPress('x'), box->getCurrentTextEditor()));
    box->hideEditor(true);

    // The panel leaves the desktop, and every look-and-feel is cleared before look is destroyed.
    panel.removeFromDesktop();
    for (auto& s : sliders)
        s.setLookAndFeel(nullptr);
    panel.setLookAndFeel(nullptr);
}
