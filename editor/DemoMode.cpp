#include "editor/DemoMode.h"

#include "editor/EditorPage.h"
#include "editor/ResonidaEditor.h"
#include "dsp/ParamTables.h"
#include "parameters/ParamIds.h"
#include "parameters/ParameterText.h"
#include "processor/ResonidaProcessor.h"

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct DemoBand
{
    float shape, freq, gain, q, dyn;
};

// Low cut, three bells (the 3.2 kHz one dynamic) and a high shelf.
constexpr DemoBand demoBands[] = {
    { 2.0f, 80.0f, 0.0f, 0.7f, 0.0f },    { 0.0f, 220.0f, 2.5f, 0.9f, 0.0f },
    { 0.0f, 600.0f, -3.0f, 2.0f, 0.0f },  { 0.0f, 3200.0f, -4.0f, 1.4f, 1.0f },
    { 3.0f, 10000.0f, 3.0f, 0.7f, 0.0f },
};

// The scene is laid over whatever the user has, so it writes straight through
// the parameter objects: no gesture, since no user is editing.
void write(juce::AudioProcessorValueTreeState& state, const juce::String& id, float plainValue)
{
    auto* parameter = state.getParameter(id);
    jassert(parameter != nullptr);
    if (parameter != nullptr)
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

void writeEqScene(juce::AudioProcessorValueTreeState& state)
{
    const int numDemoBands = (int) std::size(demoBands);
    for (int band = 0; band < numDemoBands; ++band)
    {
        const auto& b = demoBands[band];
        write(state, rd::bandParamID(band, "shape"), b.shape);
        write(state, rd::bandParamID(band, "freq"), b.freq);
        write(state, rd::bandParamID(band, "gain"), b.gain);
        write(state, rd::bandParamID(band, "q"), b.q);
        write(state, rd::bandParamID(band, "dyn"), b.dyn);
        write(state, rd::bandParamID(band, "used"), 1.0f);
    }
    for (int band = numDemoBands; band < rd::numBands; ++band)
        write(state, rd::bandParamID(band, "used"), 0.0f);

    write(state, "b3_dlon", 1.0f);
    write(state, "b5_dlon", 1.0f);
    write(state, "b5_dlpp", 1.0f);
    write(state, "b5_dlspread", 100.0f);
    write(state, "b3_dlspread", 60.0f);
    write(state, "b5_dlsync", 7.0f); // 1/8 D
    write(state, "b5_dlfb", 55.0f);
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= (size_t) written;
    }
    return true;
}
} // namespace

namespace demo
{
int pageFromText(const char* text)
{
    if (text == nullptr)
        return pageEq;
    // strtol saturates where atoi would overflow.
    const long n = std::strtol(text, nullptr, 10);
    return n < 1 ? 0 : (int) juce::jmin(n, (long) pageModulation);
}

float scaleFromText(const char* text)
{
    if (text == nullptr)
        return 2.0f;
    // Words, "nan" and "inf" read as 0 and huge numbers saturate, so the
    // clamp turns all of them into a usable scale.
    return juce::jlimit(1.0f, 4.0f, rd::parseLeadingNumber(juce::String::fromUTF8(text)));
}

void writeScene(juce::AudioProcessorValueTreeState& state, int page)
{
    switch (page)
    {
        case pageEq:
        case pageDelay:
            writeEqScene(state);
            break;
        case pageSaturation:
            write(state, "sat_on", 1.0f);
            write(state, "sat_bands", 3.0f); // four bands
            write(state, "s2_style", 14.0f);
            write(state, "s3_style", 15.0f);
            write(state, "s4_style", 16.0f);
            break;
        case pageTape:
            write(state, "tape_on", 1.0f);
            write(state, "tape_drive", 6.0f);
            write(state, "tape_bump", 70.0f);
            write(state, "adt_on", 1.0f);
            write(state, "adt_band", 1.0f);
            write(state, "adt_rot", 1.0f);
            write(state, "adt_rotfast", 1.0f);
            break;
        case pageCompressor:
            write(state, "comp_on", 1.0f);
            write(state, "comp_curve", 40.0f);
            write(state, "comp_ethresh", -50.0f);
            write(state, "comp_eratio", 2.0f);
            break;
        default:
            break;
    }
}

void writeLateCompressorScene(juce::AudioProcessorValueTreeState& state)
{
    write(state, "comp_ashape", 3.0f); // S-Curve
    write(state, "comp_rshape", 1.0f); // Linear
}

bool writePng(const juce::Image& image, const juce::String& path)
{
    if (path.isEmpty() || !image.isValid())
        return false;

    juce::MemoryOutputStream png;
    if (!juce::PNGImageFormat().writeImageToStream(image, png))
        return false;

    // The raw path, not a juce::File: that one would fold "..", which the file
    // system resolves through links, into something else.
    const juce::String fullPath = path.startsWithChar('/')
                                      ? path
                                      : juce::File::getCurrentWorkingDirectory().getFullPathName() + "/" + path;
    const char* const name = fullPath.toRawUTF8();

    struct stat info {};
    if (::lstat(name, &info) == 0)
    {
        if (!S_ISREG(info.st_mode) || ::unlink(name) != 0)
            return false;
    }
    else if (errno != ENOENT)
    {
        return false;
    }

    // Exclusive creation never follows a link, even a dangling one, so whatever
    // appears at the path between the check and here is not written through.
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    bool ok = writeAll(fd, static_cast<const char*>(png.getData()), png.getDataSize());
    ok = (::close(fd) == 0) && ok;
    if (!ok)
        ::unlink(name);
    return ok;
}
} // namespace demo

void ResonidaEditor::selectTab(int page)
{
    for (auto& tab : moduleTabs)
        tab.setToggleState(false, juce::dontSendNotification);
    if (page >= 0 && page < numPages)
        moduleTabs[(size_t) page].setToggleState(true, juce::dontSendNotification);
}

void ResonidaEditor::startDemonstration()
{
    const char* show = std::getenv("RESONIDA_SHOW");
    if (show == nullptr || *show == '\0')
        return;

    const int page = demo::pageFromText(show);
    demo::writeScene(processorRef.apvts, page);

    using SafeEditor = juce::Component::SafePointer<ResonidaEditor>;
    if (page == pageCompressor)
    {
        processorRef.testToneOn.exchange(true);
        // The shapes change while the test signal runs, so the scope shows both.
        lateDemoScene.start(1500, [this] { demo::writeLateCompressorScene(processorRef.apvts); });
    }

    selectTab(page);
    // After the constructor, so the page is shown at the window's real size.
    juce::MessageManager::callAsync([editor = SafeEditor(this), page] {
        if (editor == nullptr)
            return;
        editor->showPage(page);
        if (page == pageEq)
            editor->eqGraph.setSelection({ 3 }, 3); // the dynamic bell
        else if (page == pageDelay)
            editor->eqGraph.setSelection({ 4 }, 4); // the shelf with the busy echo
    });

    const char* snapshot = std::getenv("RESONIDA_SNAPSHOT");
    if (snapshot == nullptr || *snapshot == '\0')
        return;
    demoSnapshot.start(3000, [this, path = juce::String::fromUTF8(snapshot)] { writeSnapshot(path); });
}

bool ResonidaEditor::writeSnapshot(const juce::String& path)
{
    const float scale = demo::scaleFromText(std::getenv("RESONIDA_SCALE"));
    const auto image = createComponentSnapshot(getLocalBounds(), true, scale);
    return demo::writePng(image, path);
}
