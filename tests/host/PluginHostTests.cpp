// Loads the built VST3 and LV2 bundles through the framework's plug-in hosting
// and checks what a host sees against the reference that the processor itself
// produced (see ReferenceMain.cpp): parameters, programs, buses, audio,
// state, latency, tail and host bypass.

#include "HostScenarios.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

namespace
{
using namespace hostcheck;

enum class Format { vst3, lv2 };

//==============================================================================
// The reference, rendered once per test process unless CTest's fixture has
// already written it.
const juce::ValueTree& reference()
{
    static const juce::ValueTree tree = [] {
        juce::File file;
        juce::TemporaryFile temporary;
        if (const char* path = std::getenv("RESONIDA_HOST_REFERENCE"); path != nullptr && *path != 0)
        {
            file = juce::File(path);
        }
        else
        {
            file = temporary.getFile();
            juce::ChildProcess tool;
            if (tool.start(juce::StringArray { RESONIDA_REFERENCE_TOOL, file.getFullPathName() }))
            {
                const auto output = tool.readAllProcessOutput();
                if (!tool.waitForProcessToFinish(600000) || tool.getExitCode() != 0)
                    ADD_FAILURE() << "reference tool failed: " << output;
            }
        }
        juce::FileInputStream in(file);
        return in.openedOk() ? juce::ValueTree::readFromStream(in) : juce::ValueTree();
    }();
    return tree;
}

struct ReferenceParameter
{
    juce::String id, name;
    float start, end;
};

const std::vector<ReferenceParameter>& referenceParameters()
{
    static const auto list = [] {
        std::vector<ReferenceParameter> result;
        for (const auto& p : reference())
            if (p.hasType(ids::parameter))
                result.push_back({ p[ids::id].toString(), p[ids::name].toString(), (float) p[ids::start],
                                   (float) p[ids::end] });
        return result;
    }();
    return list;
}

std::vector<juce::ValueTree> referenceChildren(const juce::Identifier& type)
{
    std::vector<juce::ValueTree> result;
    for (const auto& child : reference())
        if (child.hasType(type))
            result.push_back(child);
    return result;
}

juce::StringArray referenceProgramNames()
{
    juce::StringArray names;
    for (const auto& p : referenceChildren(ids::program))
        names.add(p[ids::name].toString());
    return names;
}

//==============================================================================
// The formats live from the first test that needs them until the test run
// ends, while the framework is still initialised.
class Formats : public testing::Environment
{
public:
    static juce::AudioPluginFormat& get(Format f)
    {
        if (f == Format::vst3)
        {
            if (vst3 == nullptr)
                vst3 = std::make_unique<juce::VST3PluginFormat>();
            return *vst3;
        }
        if (lv2 == nullptr)
        {
            lv2 = std::make_unique<juce::LV2PluginFormat>();
            const auto bundleFolder = juce::File(RESONIDA_LV2_BUNDLE).getParentDirectory();
            lv2->searchPathsForPlugins(juce::FileSearchPath(bundleFolder.getFullPathName()), false, false);
        }
        return *lv2;
    }

    void TearDown() override
    {
        vst3.reset();
        lv2.reset();
    }

private:
    static inline std::unique_ptr<juce::VST3PluginFormat> vst3;
    static inline std::unique_ptr<juce::LV2PluginFormat> lv2;
};

[[maybe_unused]] const auto* formatsEnvironment = testing::AddGlobalTestEnvironment(new Formats);

std::unique_ptr<juce::PluginDescription> describePlugin(Format f)
{
    juce::OwnedArray<juce::PluginDescription> found;
    Formats::get(f).findAllTypesForFile(found, f == Format::vst3 ? RESONIDA_VST3_BUNDLE : RESONIDA_LV2_URI);
    if (found.size() != 1)
        return nullptr;
    return std::unique_ptr<juce::PluginDescription>(found.removeAndReturn(0));
}

std::unique_ptr<juce::AudioPluginInstance> load(Format f, double sampleRate = 48000.0, int blockSize = 512)
{
    const auto description = describePlugin(f);
    if (description == nullptr)
        return nullptr;
    juce::String error;
    auto instance = Formats::get(f).createInstanceFromDescription(*description, sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << "could not instantiate: " << error;
    return instance;
}

// Lets messages between host and plug-in (parameter and latency changes) arrive.
void letMessagesArrive()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// The latency the host sees once the plug-in's report has arrived. A VST3
// plug-in announces a change from its own message thread, some time after the
// block that changed it, so the host's figure is given up to two seconds to
// reach the expected one.
int settledLatency(juce::AudioPluginInstance& plugin, int expected)
{
    for (int attempt = 0; attempt < 100 && plugin.getLatencySamples() != expected; ++attempt)
        letMessagesArrive();
    return plugin.getLatencySamples();
}

//==============================================================================
// The plug-in's own parameters, in the processor's order; the wrappers add a
// bypass switch and, for VST3, a program selector, which are left out here.
std::vector<juce::AudioProcessorParameter*> ownParameters(juce::AudioPluginInstance& plugin, Format f)
{
    const auto& wanted = referenceParameters();
    const auto& all = plugin.getParameters();
    std::vector<juce::AudioProcessorParameter*> result;
    if (f == Format::vst3)
    {
        for (int i = 0; i < (int) wanted.size() && i < all.size(); ++i)
            result.push_back(all[i]);
        return result;
    }

    // LV2 identifies parameters by URI: the plug-in's URI, a colon, the identifier.
    std::map<juce::String, juce::AudioProcessorParameter*> byId;
    for (auto* p : all)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
            byId[hosted->getParameterID().fromLastOccurrenceOf(":", false, false)] = p;
    for (const auto& w : wanted)
        result.push_back(byId.count(w.id) != 0 ? byId[w.id] : nullptr);
    return result;
}

// VST3 carries the processor's normalised values unchanged; the LV2 host
// normalises linearly over each parameter's plain range.
float hostValue(Format f, const ReferenceParameter& p, float normalised, float plain)
{
    return f == Format::vst3 ? normalised : (plain - p.start) / (p.end - p.start);
}

void setParameters(juce::AudioPluginInstance& plugin, Format f, const std::vector<float>& normalised,
                   const std::vector<float>& plain)
{
    const auto parameters = ownParameters(plugin, f);
    const auto& wanted = referenceParameters();
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i] != nullptr)
            parameters[i]->setValueNotifyingHost(hostValue(f, wanted[i], normalised[i], plain[i]));
}

// Index of a reference program among the format's programs (LV2 hosts list
// presets in their own order).
int formatProgramIndex(juce::AudioPluginInstance& plugin, int referenceIndex)
{
    const auto name = referenceProgramNames()[referenceIndex];
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName(i) == name)
            return i;
    return -1;
}

bool applyLayout(juce::AudioPluginInstance& plugin, int channels, int sidechainChannels)
{
    auto layout = plugin.getBusesLayout();
    layout.inputBuses.getReference(0) = channelSet(channels);
    layout.outputBuses.getReference(0) = channelSet(channels);
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference(1) = channelSet(sidechainChannels);
    else if (sidechainChannels != 0)
        return false;
    return plugin.setBusesLayout(layout);
}

bool formatCanPlay(Format f, const Scenario& s)
{
    // The LV2 ports are fixed at stereo without a sidechain.
    return f == Format::vst3 || (s.channels == 2 && s.sidechainChannels == 0);
}

// Plays the scenario's input through the loaded plug-in as the reference
// program did through the processor: lay out, prepare, apply settings, play.
struct HostRender
{
    std::vector<float> audio;
    int latency = 0;
};

std::optional<HostRender> renderInHost(Format f, const Scenario& s, const juce::ValueTree& node)
{
    auto plugin = load(f, s.sampleRate, s.blockSize);
    if (plugin == nullptr || !applyLayout(*plugin, s.channels, s.sidechainChannels))
        return std::nullopt;

    StoppedPlayHead playHead;
    plugin->setPlayHead(&playHead);
    plugin->prepareToPlay(s.sampleRate, s.blockSize);

    if (s.program >= 0 && plugin->getNumPrograms() > 1)
        plugin->setCurrentProgram(formatProgramIndex(*plugin, s.program));
    if (s.automationSeed != 0)
        setParameters(*plugin, f, fromBlock(node[ids::values]), fromBlock(node[ids::plain]));

    HostRender result;
    result.audio.resize((size_t) (s.channels * scenarioSamples));
    const int bufferChannels = juce::jmax(plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    settleBeforePlaying(*plugin, bufferChannels, s.blockSize);
    juce::AudioBuffer<float> buffer(bufferChannels, s.blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < scenarioSamples; start += s.blockSize)
    {
        const int n = juce::jmin(s.blockSize, scenarioSamples - start);
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), bufferChannels, n);
        view.clear();
        fillInput(view, plugin->getTotalNumInputChannels(), start, n);
        plugin->processBlock(view, midi);
        for (int ch = 0; ch < s.channels; ++ch)
            std::copy(view.getReadPointer(ch), view.getReadPointer(ch) + n,
                      result.audio.begin() + ch * scenarioSamples + start);
    }

    result.latency = settledLatency(*plugin, (int) node[ids::latency]);
    plugin->releaseResources();
    plugin->setPlayHead(nullptr);
    return result;
}

void playSilentBlock(juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer(juce::jmax(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                    512);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock(buffer, midi);
    letMessagesArrive();
}

// The values the plug-in itself holds. The LV2 host's parameters follow the
// values the plug-in reports back; the VST3 host's keep what the host last
// set, so there the values are read from the plug-in's state, loaded into a
// fresh instance.
std::vector<float> pluginValues(juce::AudioPluginInstance& plugin, Format f)
{
    std::unique_ptr<juce::AudioPluginInstance> fresh;
    auto* source = &plugin;
    if (f == Format::vst3)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation(state);
        fresh = load(f);
        if (fresh == nullptr)
            return {};
        fresh->setStateInformation(state.getData(), (int) state.getSize());
        source = fresh.get();
    }
    std::vector<float> values;
    for (auto* p : ownParameters(*source, f))
        values.push_back(p != nullptr ? p->getValue() : -1.0f);
    return values;
}

const char* formatName(Format f)
{
    return f == Format::vst3 ? "VST3" : "LV2";
}

class HostFormat : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(reference().isValid()) << "no reference from the processor";
        ASSERT_FALSE(referenceParameters().empty());
    }
};

constexpr int audioShards = 4;
} // namespace

//==============================================================================
TEST_P(HostFormat, IsFoundAndInstantiated)
{
    const auto description = describePlugin(GetParam());
    ASSERT_NE(description, nullptr) << "not found in " << (GetParam() == Format::vst3 ? RESONIDA_VST3_BUNDLE : RESONIDA_LV2_BUNDLE);
    EXPECT_EQ(description->name, "Resonida");
    EXPECT_FALSE(description->isInstrument);

    const auto plugin = load(GetParam());
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "Resonida");
    EXPECT_FALSE(plugin->acceptsMidi());
}

TEST_P(HostFormat, ExposesEveryParameterByName)
{
    const auto f = GetParam();
    const auto plugin = load(f);
    ASSERT_NE(plugin, nullptr);
    const auto& wanted = referenceParameters();
    const auto& all = plugin->getParameters();

    // The wrapper's own additions: a bypass switch, and for VST3 a program
    // selector when there is more than one program.
    ASSERT_NE(plugin->getBypassParameter(), nullptr);
    int added = 1;
    if (f == Format::vst3 && referenceProgramNames().size() > 1)
        ++added;
    ASSERT_EQ(all.size(), (int) wanted.size() + added);
    if (f == Format::vst3)
    {
        EXPECT_EQ(all[(int) wanted.size()], plugin->getBypassParameter());
    }

    const auto own = ownParameters(*plugin, f);
    ASSERT_EQ(own.size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i)
    {
        ASSERT_NE(own[i], nullptr) << "no parameter " << wanted[i].id;
        EXPECT_EQ(own[i]->getName(1024), wanted[i].name) << wanted[i].id;
        EXPECT_NE(own[i], plugin->getBypassParameter());
    }
}

TEST_P(HostFormat, OffersTheFactoryProgramsAndAppliesThem)
{
    const auto f = GetParam();
    const auto names = referenceProgramNames();
    ASSERT_FALSE(names.isEmpty());
    auto plugin = load(f);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(applyLayout(*plugin, 2, 0));
    plugin->prepareToPlay(48000.0, 512);

    juce::StringArray offered;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        offered.add(plugin->getProgramName(i));

    if (f == Format::vst3)
    {
        // The VST3 wrapper publishes a program list only for more than one program.
        EXPECT_EQ(offered, names.size() > 1 ? names : juce::StringArray());
    }
    else
    {
        // LV2 presets come in the host's order, not the plug-in's.
        auto sortedOffered = offered;
        auto sortedNames = names;
        sortedOffered.sort(false);
        sortedNames.sort(false);
        EXPECT_EQ(sortedOffered, sortedNames);
    }

    // Selecting each program through the host sets the parameters as the
    // processor's own program selection does.
    const auto programs = referenceChildren(ids::program);
    const auto& wanted = referenceParameters();
    for (int index = 0; index < plugin->getNumPrograms(); ++index)
    {
        const int referenceIndex = names.indexOf(plugin->getProgramName(index));
        ASSERT_GE(referenceIndex, 0);
        plugin->setCurrentProgram(index);
        playSilentBlock(*plugin);

        const auto normalised = fromBlock(programs[(size_t) referenceIndex][ids::values]);
        const auto plain = fromBlock(programs[(size_t) referenceIndex][ids::plain]);
        const auto actual = pluginValues(*plugin, f);
        ASSERT_EQ(actual.size(), wanted.size());
        int wrong = 0;
        for (size_t i = 0; i < wanted.size(); ++i)
        {
            const float expected = hostValue(f, wanted[i], normalised[i], plain[i]);
            if (std::abs(actual[i] - expected) > 1.0e-4f && ++wrong <= 3)
                ADD_FAILURE() << names[referenceIndex] << ": " << wanted[i].id << " is " << actual[i]
                              << ", expected " << expected;
        }
        EXPECT_EQ(wrong, 0) << names[referenceIndex];
    }
}

TEST_P(HostFormat, OffersItsBusLayouts)
{
    const auto f = GetParam();
    auto plugin = load(f);
    ASSERT_NE(plugin, nullptr);

    ASSERT_EQ(plugin->getBusCount(false), 1);
    if (f == Format::lv2)
    {
        // Stereo only, and no sidechain (the framework's LV2 wrapper cannot
        // take an optional port that the host leaves unconnected).
        EXPECT_EQ(plugin->getBusCount(true), 1);
        EXPECT_TRUE(applyLayout(*plugin, 2, 0));
        EXPECT_FALSE(applyLayout(*plugin, 1, 0));
        return;
    }

    ASSERT_EQ(plugin->getBusCount(true), 2);
    EXPECT_EQ(plugin->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(plugin->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(plugin->getBus(true, 1)->getName(), "Sidechain");
    EXPECT_TRUE(plugin->getBus(true, 0)->isEnabled());
    EXPECT_FALSE(plugin->getBus(true, 1)->isEnabled()) << "the sidechain starts disabled";

    struct Case
    {
        int channels, sidechain;
    };
    for (const auto c : { Case { 1, 0 }, Case { 2, 0 }, Case { 1, 1 }, Case { 1, 2 }, Case { 2, 1 }, Case { 2, 2 } })
    {
        EXPECT_TRUE(applyLayout(*plugin, c.channels, c.sidechain)) << c.channels << " + " << c.sidechain;
        EXPECT_EQ(plugin->getTotalNumInputChannels(), c.channels + c.sidechain);
        EXPECT_EQ(plugin->getTotalNumOutputChannels(), c.channels);
    }

    auto stereoToMono = plugin->getBusesLayout();
    stereoToMono.inputBuses.getReference(0) = juce::AudioChannelSet::stereo();
    stereoToMono.outputBuses.getReference(0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE(plugin->setBusesLayout(stereoToMono));

    auto surround = plugin->getBusesLayout();
    surround.inputBuses.getReference(0) = juce::AudioChannelSet::create5point1();
    surround.outputBuses.getReference(0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE(plugin->setBusesLayout(surround));
}

TEST_P(HostFormat, StateSavedThroughTheHostRestoresEveryParameter)
{
    const auto f = GetParam();
    const auto& wanted = referenceParameters();
    const auto scenarios = referenceChildren(ids::scenario);
    const auto randomSettings = *std::find_if(scenarios.begin(), scenarios.end(), [](const juce::ValueTree& n) {
        return n.hasProperty(ids::values);
    });

    auto original = load(f);
    ASSERT_NE(original, nullptr);
    original->prepareToPlay(48000.0, 512);
    setParameters(*original, f, fromBlock(randomSettings[ids::values]), fromBlock(randomSettings[ids::plain]));
    playSilentBlock(*original);

    juce::MemoryBlock state;
    original->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    auto restored = load(f);
    ASSERT_NE(restored, nullptr);
    restored->prepareToPlay(48000.0, 512);
    restored->setStateInformation(state.getData(), (int) state.getSize());
    playSilentBlock(*restored);

    const auto before = ownParameters(*original, f);
    const auto after = ownParameters(*restored, f);
    int wrong = 0;
    for (size_t i = 0; i < wanted.size(); ++i)
        if (std::abs(after[i]->getValue() - before[i]->getValue()) > 1.0e-5f && ++wrong <= 5)
            ADD_FAILURE() << wanted[i].id << " restored as " << after[i]->getValue() << ", saved "
                          << before[i]->getValue();
    EXPECT_EQ(wrong, 0) << "parameters not restored";

    // Most values differ from the defaults, so the test shows that they travelled.
    int moved = 0;
    for (auto* p : after)
        moved += std::abs(p->getValue() - p->getDefaultValue()) > 1.0e-3f ? 1 : 0;
    EXPECT_GT(moved, (int) wanted.size() / 2);
}

// Each scenario the format can play, sample for sample against the processor.
// Scenarios whose output depends on timing or on random seeds (the reference
// could not reproduce them) are held to their output level.
class HostAudio : public testing::TestWithParam<std::tuple<Format, int>>
{
};

TEST_P(HostAudio, MatchesTheProcessorSampleForSample)
{
    const auto [f, shard] = GetParam();
    ASSERT_TRUE(reference().isValid());
    const auto scenarios = makeScenarios(referenceProgramNames().size());
    const auto nodes = referenceChildren(ids::scenario);
    ASSERT_EQ(nodes.size(), scenarios.size());

    int compared = 0;
    for (size_t k = (size_t) shard; k < scenarios.size(); k += audioShards)
    {
        const auto& s = scenarios[k];
        const auto& node = nodes[k];
        if (!formatCanPlay(f, s))
            continue;
        SCOPED_TRACE(s.name.toStdString());
        ASSERT_EQ(node[ids::name].toString(), s.name);

        const auto rendered = renderInHost(f, s, node);
        ASSERT_TRUE(rendered.has_value()) << "could not play the scenario";
        const auto expected = fromBlock(node[ids::audio]);
        ASSERT_EQ(rendered->audio.size(), expected.size());

        EXPECT_EQ(rendered->latency, (int) node[ids::latency]) << "reported latency";

        if (!(bool) node[ids::reproducible])
        {
            // Random sources or background timing: the level must still agree,
            // within four times the spread of the processor's own renders.
            EXPECT_TRUE(std::all_of(rendered->audio.begin(), rendered->audio.end(),
                                    [](float x) { return std::isfinite(x); }));
            const double tolerance = juce::jmax(1.0, 4.0 * (double) node[ids::levelSpreadDb]);
            EXPECT_NEAR(rmsDb(rendered->audio), (double) node[ids::levelDb], tolerance) << "output level, dB";
            std::cout << "[ NOTE     ] " << s.name << ": not reproducible in the processor itself; level compared within "
                      << tolerance << " dB\n";
            continue;
        }

        float worst = 0.0f;
        size_t worstAt = 0;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const float d = std::abs(rendered->audio[i] - expected[i]);
            if (!(d <= worst))
            {
                worst = d;
                worstAt = i;
            }
        }
        EXPECT_LE(worst, 1.0e-5f) << "largest difference at channel " << worstAt / scenarioSamples << ", sample "
                                  << worstAt % scenarioSamples;
        ++compared;
    }
    std::cout << "[ NOTE     ] " << compared << " scenarios compared sample for sample\n";
}

TEST_P(HostFormat, ReportsTheTail)
{
    if (GetParam() == Format::lv2)
        GTEST_SKIP() << "LV2 has no tail property; the framework's LV2 host always reports none";

    auto plugin = load(GetParam());
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(48000.0, 512);
    EXPECT_NEAR(plugin->getTailLengthSeconds(), (double) reference()[ids::tail], 1.0 / 48000.0);
}

// With the host's bypass engaged, each program's output is its input delayed
// by exactly the latency the plug-in reports for that program.
TEST_P(HostFormat, HostBypassKeepsTheReportedLatency)
{
    const auto f = GetParam();
    auto plugin = load(f);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(applyLayout(*plugin, 2, 0));
    StoppedPlayHead playHead;
    plugin->setPlayHead(&playHead);
    plugin->prepareToPlay(48000.0, 512);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr);

    const auto names = referenceProgramNames();
    const auto nodes = referenceChildren(ids::scenario);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    int position = 0;
    auto play = [&] {
        fillInput(buffer, 2, position, 512);
        plugin->processBlock(buffer, midi);
        position += 512;
    };

    for (int program = 0; program < names.size(); ++program)
    {
        SCOPED_TRACE(names[program].toStdString());
        if (plugin->getNumPrograms() > 1)
            plugin->setCurrentProgram(formatProgramIndex(*plugin, program));

        for (int b = 0; b < 4; ++b)
            play();
        const auto node = std::find_if(nodes.begin(), nodes.end(), [&](const juce::ValueTree& n) {
            return n[ids::name].toString() == "program " + juce::String(program);
        });
        ASSERT_NE(node, nodes.end());
        const int latency = settledLatency(*plugin, (*node)[ids::latency]);
        EXPECT_EQ(latency, (int) (*node)[ids::latency]);

        bypass->setValueNotifyingHost(1.0f);
        int wrong = 0;
        for (int b = 0; b < 8; ++b)
        {
            const int blockStart = position;
            play();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const int source = blockStart + i - latency;
                    const float expected = source >= 0 ? inputSample(ch, source) : 0.0f;
                    if (buffer.getSample(ch, i) != expected && ++wrong <= 3)
                        ADD_FAILURE() << "bypassed sample " << blockStart + i << " channel " << ch << " is "
                                      << buffer.getSample(ch, i) << ", expected " << expected;
                }
        }
        EXPECT_EQ(wrong, 0) << "latency " << latency;
        bypass->setValueNotifyingHost(0.0f);
        // The framework's LV2 host drops a switch change that has not reached
        // the plug-in when a program is selected, so let one block carry it.
        play();
    }
    plugin->setPlayHead(nullptr);
}

TEST(HostFormats, BothFormatsOfferTheSameProgramNames)
{
    auto vst3 = load(Format::vst3);
    auto lv2 = load(Format::lv2);
    ASSERT_NE(vst3, nullptr);
    ASSERT_NE(lv2, nullptr);
    if (vst3->getNumPrograms() == 0)
        GTEST_SKIP() << "a single program: VST3 offers no program list";

    juce::StringArray a, b;
    for (int i = 0; i < vst3->getNumPrograms(); ++i)
        a.add(vst3->getProgramName(i));
    for (int i = 0; i < lv2->getNumPrograms(); ++i)
        b.add(lv2->getProgramName(i));
    a.sort(false);
    b.sort(false);
    EXPECT_EQ(a, b);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostFormat, testing::Values(Format::vst3, Format::lv2),
                         [](const testing::TestParamInfo<Format>& info) { return formatName(info.param); });

INSTANTIATE_TEST_SUITE_P(Formats, HostAudio,
                         testing::Combine(testing::Values(Format::vst3, Format::lv2), testing::Range(0, audioShards)),
                         [](const testing::TestParamInfo<HostAudio::ParamType>& info) {
                             return std::string(formatName(std::get<0>(info.param))) + "_Shard"
                                    + std::to_string(std::get<1>(info.param));
                         });
