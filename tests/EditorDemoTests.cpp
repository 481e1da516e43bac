/*
 * Tests the editor's demo mode, which is driven by three environment variables. The show variable
 * picks a page to open and a scene of parameter values to write over the processor's state. The
 * snapshot variable gives a path for a PNG of the window, and the scale variable sets its size.
 * The DemoMode fixture clears all three, makes a fresh temporary directory and owns a processor
 * whose editor each test opens and closes. ParameterRecorder listens to every parameter, so tests
 * can check which values were written, in what order, and that no gesture was started. Delayed
 * steps are awaited with runUntil or pumpMessages.
 */
#include "EditorTestSupport.h"

#include "editor/DemoMode.h"
#include "parameters/ChoiceLists.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

namespace
{
using editortest::runUntil;
using editortest::ScopedEnv;

// Every value change and every gesture of every parameter, in order.
struct ParameterRecorder : juce::AudioProcessorParameter::Listener
{
    // Registers on every parameter at construction, and the destructor removes the same listener,
    // so a recorder must not outlive its processor.
    explicit ParameterRecorder(juce::AudioProcessor& p) : processor(p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener(this);
    }

    ~ParameterRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener(this);
    }

    // Records the changed parameter's ID, or ? when it carries no ID; the value is ignored, since
    // only the order of writes is compared.
    void parameterValueChanged(int index, float) override
    {
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[index]);
        writes.push_back(parameter != nullptr ? parameter->paramID : juce::String("?"));
    }

    // Counts gesture starts and ends alike; the tests expect the total to stay zero.
    void parameterGestureChanged(int, bool) override { ++gestures; }

    juce::AudioProcessor& processor;
    std::vector<juce::String> writes;
    int gestures = 0;
};

// A parameter ID with its expected value in plain, not normalised, units.
struct PlainValue
{
    const char* id;
    float value;
};

// True only when the file loads, is longer than eight bytes and begins with the eight-byte
// signature literal, so an older text file at the same path does not count.
bool isPng(const juce::File& file)
{
    juce::MemoryBlock bytes;
    return file.loadFileAsData(bytes) && bytes.getSize() > 8
           && std::memcmp(bytes.getData(), "\x89PNG\r\n\x1a\n", 8) == 0;
}

juce::Image loadImage(const juce::File& file)
{
    return juce::ImageFileFormat::loadFrom(file);
}
} // namespace

struct DemoMode : testing::Test
{
    // The environment the test runner was started with must not leak in.
    ScopedEnv show { "RESONIDA_SHOW", nullptr };
    ScopedEnv snapshot { "RESONIDA_SNAPSHOT", nullptr };
    ScopedEnv scale { "RESONIDA_SCALE", nullptr };
    // Created before the processor; the destructor deletes it after the editor is gone.
    juce::File dir = makeTemporaryDirectory();
    ResonidaProcessor processor;
    std::unique_ptr<ResonidaEditor> editor;

    // Created atomically: CTest runs several test processes side by side.
    static juce::File makeTemporaryDirectory()
    {
        // mkdtemp replaces the trailing XXXXXX in place and creates the directory, so pattern then
        // holds the real path; if it fails, an empty File is returned and SetUp fails.
        auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getChildFile("resonida-demo-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp(pattern.data()) == nullptr)
            return {};
        return juce::File(pattern);
    }

    void SetUp() override { ASSERT_TRUE(dir.isDirectory()); }

    ~DemoMode() override
    {
        // The editor is destroyed and pending messages are pumped before the directory is removed.
        editor.reset();
        editortest::pumpMessages();
        // Skips deletion when mkdtemp failed and dir was left empty.
        if (dir != juce::File())
            dir.deleteRecursively();
    }

    // The fixture takes ownership of the editor the processor creates, so close or the destructor
    // deletes it.
    void open() { editor.reset(static_cast<ResonidaEditor*>(processor.createEditorIfNeeded())); }

    void close()
    {
        editor.reset();
        editortest::pumpMessages();
    }

    float plain(const char* id) { return harness::getPlain(processor.apvts, id); }

    void expectValues(const std::vector<PlainValue>& values)
    {
        for (const auto& v : values)
            EXPECT_NEAR(plain(v.id), v.value, 1e-3f * juce::jmax(1.0f, std::abs(v.value))) << v.id;
    }
};

// Unset text gives 2. Leading spaces are skipped and trailing text is ignored, so " 3" reads 3 and
// "2.5x" reads 2.5. Empty text, letters, negatives, nan and inf give 1. Results are clamped to
// 1..4, so 0.5 becomes 1, while 10 and a 44-digit number become 4.
TEST(DemoScale, ReadsTheLeadingNumberClampedToOneToFour)
{
    struct Case { const char* text; float scale; };
    for (const auto& c : { Case { nullptr, 2.0f }, Case { "2", 2.0f }, Case { "3", 3.0f }, Case { "1.5", 1.5f },
                           Case { "0.5", 1.0f }, Case { "10", 4.0f }, Case { "", 1.0f }, Case { "abc", 1.0f },
                           Case { "-3", 1.0f }, Case { " 3", 3.0f }, Case { "2.5x", 2.5f }, Case { ".5", 1.0f },
                           Case { "nan", 1.0f }, Case { "inf", 1.0f }, Case { "4.0001", 4.0f },
                           Case { "99999999999999999999999999999999999999999999", 4.0f } })
        EXPECT_FLOAT_EQ(demo::scaleFromText(c.text), c.scale) << (c.text != nullptr ? c.text : "(unset)");
}

// Page numbers clamp to 0..5 and unparsable text counts as 0, so 9 opens modulation and -3 or
// letters open the EQ page. The EQ page focuses band 3, the Delay page band 4, and the other pages
// focus nothing.
TEST_F(DemoMode, ShowOpensTheClampedPageWithItsTabAndFocus)
{
    struct Case { const char* text; int page; int focus; };
    // (Page 4 has a delayed step of its own and its own test.)
    for (const auto& c : { Case { "9", pageModulation, -1 }, Case { "5", pageModulation, -1 },
                           Case { "-3", pageEq, 3 }, Case { "letters", pageEq, 3 }, Case { "0", pageEq, 3 },
                           Case { "1", pageSaturation, -1 }, Case { " 2", pageDelay, 4 }, Case { "3", pageTape, -1 },
                           Case { "99999999999999999999999", pageModulation, -1 },
                           Case { "-99999999999999999999999", pageEq, 3 } })
    {
        SCOPED_TRACE(c.text);
        show.set(c.text);
        open();
        editortest::pumpMessages();

        auto& e = *editor;
        // The pages are listed in tab order, so index i pairs with moduleTabs[i].
        const std::vector<juce::Component*> pages { &e.eqGraph,  &e.saturationPage, &e.delayPage,
                                                    &e.tapePage, &e.compressorPage, &e.modulationPage };
        for (int i = 0; i < numPages; ++i)
        {
            EXPECT_EQ(e.moduleTabs[(size_t) i].getToggleState(), i == c.page) << "tab " << i;
            EXPECT_EQ(pages[(size_t) i]->isVisible(), i == c.page) << "page " << i;
        }
        EXPECT_EQ(e.bandPanel.isVisible(), c.page == pageEq);
        EXPECT_EQ(e.eqGraph.focusedBand, c.focus);
        EXPECT_EQ(e.eqGraph.selectedBands, c.focus < 0 ? std::vector<int> {} : std::vector<int> { c.focus });
        // The band panel shows the focused band (the dynamic bell on the EQ page).
        EXPECT_EQ(e.bandPanel.band, c.focus);
        EXPECT_EQ(e.bandPanel.thresholdKnob.slider.isVisible(), c.focus >= 0);
        if (c.focus >= 0)
        {
            EXPECT_EQ(e.bandPanel.thresholdKnob.slider.isEnabled(), c.focus == 3);
        }
        EXPECT_EQ(e.delayPage.getSelectedBand(), c.focus);
        close();
    }
}

TEST_F(DemoMode, WithoutShowNothingIsWrittenAndTheEqPageOpens)
{
    // An unset variable and an empty one both count as no show.
    for (const char* text : { static_cast<const char*>(nullptr), "" })
    {
        show.set(text);
        ParameterRecorder recorder(processor);
        open();
        editortest::pumpMessages();
        // Without show no parameter is written, the EQ page opens with no band focused and the
        // test tone stays off.
        EXPECT_TRUE(recorder.writes.empty());
        EXPECT_TRUE(editor->eqGraph.isVisible());
        EXPECT_TRUE(editor->moduleTabs[pageEq].getToggleState());
        EXPECT_EQ(editor->eqGraph.focusedBand, -1);
        EXPECT_FALSE(processor.testToneOn.load());
        close();
    }
}

TEST_F(DemoMode, EqSceneIsLaidOverTheUsersStateWithoutGestures)
{
    // User values set before opening: the scene overwrites b7, b24 and the b3 gain, and must keep
    // output at 3.
    harness::setPlain(processor.apvts, "output", 3.0f);
    harness::setPlain(processor.apvts, "b7_used", 1.0f);
    harness::setPlain(processor.apvts, "b24_used", 1.0f);
    harness::setPlain(processor.apvts, "b3_gain", 9.0f);

    show.set("0");
    ParameterRecorder recorder(processor);
    open();

    EXPECT_EQ(recorder.gestures, 0);
    // Five bands of six values, nineteen bands switched off, seven echo values.
    ASSERT_EQ(recorder.writes.size(), 5u * 6u + 19u + 7u);
    // Band 1's writes come first, with its used flag last at index 5, and band 5's feedback is the
    // final write.
    EXPECT_EQ(recorder.writes.front(), "b1_shape");
    EXPECT_EQ(recorder.writes[5], "b1_used");
    EXPECT_EQ(recorder.writes.back(), "b5_dlfb");

    expectValues({ { "b1_shape", 2 },  { "b1_freq", 80 },     { "b1_q", 0.7f },    { "b1_used", 1 },
                   { "b2_freq", 220 }, { "b2_gain", 2.5f },   { "b2_q", 0.9f },    { "b3_gain", -3 },
                   { "b3_q", 2 },      { "b4_shape", 0 },     { "b4_freq", 3200 }, { "b4_gain", -4 },
                   { "b4_q", 1.4f },   { "b4_dyn", 1 },       { "b4_used", 1 },    { "b5_shape", 3 },
                   { "b5_freq", 10000 }, { "b5_gain", 3 },    { "b5_dyn", 0 },     { "b5_used", 1 },
                   { "b6_used", 0 },   { "b7_used", 0 },      { "b24_used", 0 },   { "b3_dlon", 1 },
                   { "b5_dlon", 1 },   { "b5_dlpp", 1 },      { "b5_dlspread", 100 }, { "b3_dlspread", 60 },
                   { "b5_dlsync", 7 }, { "b5_dlfb", 55 },     { "output", 3 } });
    EXPECT_FALSE(processor.testToneOn.load());
}

TEST_F(DemoMode, SaturationTapeAndModulationScenes)
{
    struct Case { const char* text; std::vector<PlainValue> values; };
    // Each case lists every expected write in order; the modulation scene writes nothing.
    const std::vector<Case> cases {
        { "1", { { "sat_on", 1 }, { "sat_bands", 3 }, { "s2_style", 14 }, { "s3_style", 15 }, { "s4_style", 16 } } },
        { "3", { { "tape_on", 1 }, { "tape_drive", 6 }, { "tape_bump", 70 }, { "adt_on", 1 }, { "adt_band", 1 },
                 { "adt_rot", 1 }, { "adt_rotfast", 1 } } },
        { "5", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        show.set(c.text);
        ParameterRecorder recorder(processor);
        open();
        editortest::pumpMessages();

        EXPECT_EQ(recorder.gestures, 0);
        std::vector<juce::String> expectedOrder;
        for (const auto& v : c.values)
            expectedOrder.push_back(v.id);
        // The vectors are compared whole, so an extra, missing or reordered write fails.
        EXPECT_EQ(recorder.writes, expectedOrder);
        expectValues(c.values);
        close();
    }
    // Style indices 14 and 16, written by the saturation scene, are checked against their names in
    // the choice list.
    EXPECT_EQ(juce::String(rd::saturationStyles[14]), "Brit Console");
    EXPECT_EQ(juce::String(rd::saturationStyles[16]), "Brit Desk 70s");
}

TEST_F(DemoMode, TapeAndModulationPagesShowTheirScenes)
{
    show.set("3");
    open();
    editortest::pumpMessages();
    {
        auto& tape = editor->tapePage;
        ASSERT_TRUE(tape.isVisible());
        tape.timerCallback(); // the scene was written after the page's first look at the parameters
        EXPECT_TRUE(tape.tapeButton.getToggleState());
        EXPECT_TRUE(tape.adtButton.getToggleState());
        EXPECT_TRUE(tape.rotaryButton.getToggleState());
        EXPECT_TRUE(tape.bandOnlyButton.getToggleState());
        EXPECT_TRUE(tape.fastButton.getToggleState());
        EXPECT_FALSE(tape.stopButton.getToggleState());
        EXPECT_TRUE(tape.copyButton.isEnabled());
        EXPECT_TRUE(tape.rotaryKnobs[0].slider.isEnabled());
        EXPECT_EQ(tape.tapeKnobs[0].slider.getValue(), 6.0);
        // The handle position is computed the way the page places it, from the adt_lo value at the
        // band area's vertical centre.
        const juce::Point<float> lowHandle(TapePage::bandX(tape.bandArea, plain("adt_lo")),
                                           tape.bandArea.getCentreY());
        EXPECT_EQ(tape.hitHandle(lowHandle), 0) << "the band's handles are there to drag";
    }
    close();

    show.set("5");
    open();
    editortest::pumpMessages();
    {
        auto& modulation = editor->modulationPage;
        ASSERT_TRUE(modulation.isVisible());
        // Every modulation source must show as LFO, with its rate knob visible and its attack knob
        // hidden.
        for (const auto& source : modulation.sources)
        {
            EXPECT_EQ(source.typeBox.getText(), "LFO");
            EXPECT_TRUE(source.rateKnob.slider.isVisible());
            EXPECT_FALSE(source.attackKnob.slider.isVisible());
        }
    }
}

// Opening writes four values at once and starts the test tone. The two shape writes follow later,
// so the first check still sees both shapes at 0.
TEST_F(DemoMode, CompressorSceneStartsTheTestSignalAndChangesTheShapesLater)
{
    show.set("4");
    ParameterRecorder recorder(processor);
    open();

    EXPECT_TRUE(processor.testToneOn.load());
    expectValues({ { "comp_on", 1 }, { "comp_curve", 40 }, { "comp_ethresh", -50 }, { "comp_eratio", 2 },
                   { "comp_ashape", 0 }, { "comp_rshape", 0 } });
    EXPECT_EQ(recorder.writes.size(), 4u);

    // Waits for the fifth and sixth writes; the test fails if they never arrive.
    ASSERT_TRUE(runUntil([&] { return recorder.writes.size() >= 6; }));
    expectValues({ { "comp_ashape", 3 }, { "comp_rshape", 1 } });
    EXPECT_EQ(recorder.writes[4], "comp_ashape");
    EXPECT_EQ(recorder.writes[5], "comp_rshape");
    EXPECT_EQ(recorder.gestures, 0);
    EXPECT_TRUE(editor->compressorPage.isVisible());
    for (int i = 0; i < numPages; ++i)
        EXPECT_EQ(editor->moduleTabs[(size_t) i].getToggleState(), i == pageCompressor) << i;
}

TEST_F(DemoMode, SnapshotReplacesTheFileWithAPngOfTheWholeWindowAtTwiceTheSize)
{
    // A text file is put at the path first, to show that the snapshot replaces an existing file.
    const auto file = dir.getChildFile("shot.png");
    ASSERT_TRUE(file.replaceWithText("an older file"));
    show.set("5");
    snapshot.set(file.getFullPathName().toRawUTF8());
    open();

    ASSERT_TRUE(runUntil([&] { return isPng(file); }));
    const auto image = loadImage(file);
    // The scale variable is unset, so the scale is 2, and the 1280 by 740 window gives 2560 by
    // 1480.
    EXPECT_EQ(image.getWidth(), 2560);
    EXPECT_EQ(image.getHeight(), 1480);
    // The whole window: the header's bottom line is in it, at twice its height.
    const auto line = image.getPixelAt(2, 79);
    EXPECT_GT(line.getBlue(), line.getRed());
}

TEST_F(DemoMode, SnapshotSizeFollowsTheScale)
{
    // Opened without show, so no snapshot is posted; writeSnapshot is called directly and picks up
    // the scale set before each call.
    open();
    const auto file = dir.getChildFile("scaled.png");
    struct Case { const char* scale; int width, height; };
    // Scale 1.5 gives 1920 by 1110; 0.5 clamps to 1, and empty or unparsable text also gives 1.
    for (const auto& c : { Case { "0.5", 1280, 740 }, Case { "", 1280, 740 }, Case { "1.5", 1920, 1110 },
                           Case { "three", 1280, 740 } })
    {
        scale.set(c.scale);
        ASSERT_TRUE(editor->writeSnapshot(file.getFullPathName())) << c.scale;
        const auto image = loadImage(file);
        EXPECT_EQ(image.getWidth(), c.width) << c.scale;
        EXPECT_EQ(image.getHeight(), c.height) << c.scale;
    }
}

TEST_F(DemoMode, SnapshotWritesOnlyARegularFileAndNeverThroughALinkOrIntoADirectory)
{
    // A cleared 4 by 3 image, so only the path rules decide each result.
    juce::Image image(juce::Image::ARGB, 4, 3, true);
    const auto target = dir.getChildFile("target.png");
    ASSERT_TRUE(target.replaceWithText("keep"));

    const auto directory = dir.getChildFile("directory");
    ASSERT_TRUE(directory.createDirectory());
    // A directory path is refused with or without a trailing slash, and nothing is created inside
    // it.
    EXPECT_FALSE(demo::writePng(image, directory.getFullPathName()));
    EXPECT_FALSE(demo::writePng(image, directory.getFullPathName() + "/"));
    EXPECT_TRUE(directory.isDirectory());
    EXPECT_EQ(directory.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);

    const auto link = dir.getChildFile("link.png");
    ASSERT_EQ(::symlink(target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // A link to a regular file is refused; the link stays a link and its target keeps its text.
    EXPECT_FALSE(demo::writePng(image, link.getFullPathName()));
    EXPECT_TRUE(link.isSymbolicLink());
    EXPECT_EQ(target.loadFileAsString(), "keep");

    // A dangling link is where a plain create would write through to its target.
    const auto absent = dir.getChildFile("absent.png");
    const auto dangling = dir.getChildFile("dangling.png");
    ASSERT_EQ(::symlink(absent.getFullPathName().toRawUTF8(), dangling.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE(demo::writePng(image, dangling.getFullPathName()));
    // Nothing is created where the dangling link points.
    EXPECT_FALSE(absent.exists());

    const auto linkToDirectory = dir.getChildFile("dirlink");
    ASSERT_EQ(::symlink(directory.getFullPathName().toRawUTF8(), linkToDirectory.getFullPathName().toRawUTF8()), 0);
    // A link to a directory is refused as well, and the directory stays empty.
    EXPECT_FALSE(demo::writePng(image, linkToDirectory.getFullPathName()));
    EXPECT_EQ(directory.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);

    const auto missingParent = dir.getChildFile("missing");
    // A missing parent directory is not created.
    EXPECT_FALSE(demo::writePng(image, missingParent.getChildFile("shot.png").getFullPathName()));
    EXPECT_FALSE(missingParent.exists());

    // A regular file as parent is not a directory either.
    EXPECT_FALSE(demo::writePng(image, target.getFullPathName() + "/shot.png"));
    EXPECT_EQ(target.loadFileAsString(), "keep");

    // An empty path and a null image both fail, and the null image leaves no file behind.
    EXPECT_FALSE(demo::writePng(image, ""));
    EXPECT_FALSE(demo::writePng(juce::Image(), dir.getChildFile("null.png").getFullPathName()));
    EXPECT_FALSE(dir.getChildFile("null.png").exists());

    // The one thing that is replaced: a regular file.
    EXPECT_TRUE(demo::writePng(image, target.getFullPathName()));
    // The regular file is replaced in place, and the new content is the 4 by 3 image.
    EXPECT_FALSE(target.isSymbolicLink());
    const auto written = loadImage(target);
    EXPECT_EQ(written.getWidth(), 4);
    EXPECT_EQ(written.getHeight(), 3);
}

// Three editors are opened in turn. Only the last has both show and a snapshot path set, so its
// PNG is the only file that may appear.
TEST_F(DemoMode, DelayedStepsOfAClosedEditorOrWithoutShowDoNothing)
{
    const auto closedShot = dir.getChildFile("closed.png");
    const auto unshownShot = dir.getChildFile("unshown.png");
    const auto lastShot = dir.getChildFile("last.png");

    // Closed before its posted page switch, its shape change and its snapshot.
    show.set("4");
    snapshot.set(closedShot.getFullPathName().toRawUTF8());
    open();
    // Destroyed at once, before any of its posted steps run.
    editor.reset();

    // A snapshot path alone does nothing.
    show.set("");
    snapshot.set(unshownShot.getFullPathName().toRawUTF8());
    ResonidaProcessor other;
    // Empty show with a snapshot path, on a second processor.
    std::unique_ptr<juce::AudioProcessorEditor> unshown(other.createEditorIfNeeded());

    // Opened last, so its snapshot is due after every step above.
    show.set("5");
    snapshot.set(lastShot.getFullPathName().toRawUTF8());
    open();
    ASSERT_TRUE(runUntil([&] { return isPng(lastShot); }));

    EXPECT_FALSE(closedShot.exists());
    EXPECT_FALSE(unshownShot.exists());
    // The compressor scene's delayed shape writes never happened.
    EXPECT_FLOAT_EQ(plain("comp_ashape"), 0.0f);
    EXPECT_FLOAT_EQ(plain("comp_rshape"), 0.0f);
    EXPECT_FLOAT_EQ(plain("comp_on"), 1.0f); // written at once, before the editor closed
    unshown.reset();
}
