/*
 * Checks which parameter reports a processor sends its listeners, depending on the wrapper type it
 * was built as. makeProcessorLoadedAs sets the type that the next constructed processor takes on.
 * ParameterRecorder attaches to one processor and keeps, per parameter index, a call count and the
 * last value reported. The first test runs the hostEvents table in order on a single processor, so
 * each event starts from the state the previous one left. Counts are cleared before each event,
 * and the values reported are checked against what each parameter holds afterwards.
 */
#include "ProcessorHarness.h"

#include "parameters/ParamIds.h"

#include <functional>
#include <memory>
#include <vector>

// Loaded as LV2, the processor tells its parameters' listeners (the
// framework's wrapper among them, which passes each on to the host) every
// current value when playback is prepared, after a program change and after
// a state restore. Other formats learn the values from the host itself and
// hear nothing extra.
namespace
{
std::unique_ptr<ResonidaProcessor> makeProcessorLoadedAs(juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(type);
    auto processor = std::make_unique<ResonidaProcessor>();
    // Resetting right after construction means later processors, such as the source built in
    // stateWithChangedBands, do not take on the same wrapper type.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// What a wrapper hears: how often each parameter was reported, and the value.
class ParameterRecorder : public juce::AudioProcessorListener
{
public:
    explicit ParameterRecorder(juce::AudioProcessor& p) : processor(p)
    {
        // Both vectors are sized from the parameter count, and a listener index is used without a
        // bounds check. -1 lies outside the normalised 0..1 range, so it never matches a held
        // value.
        const auto n = (size_t) processor.getParameters().size();
        calls.assign(n, 0);
        values.assign(n, -1.0f);
        processor.addListener(this);
    }

    ~ParameterRecorder() override { processor.removeListener(this); }

    // Only the counts are reset. Stale values do no harm, because a value is compared only once
    // its count shows a report since the last clear.
    void clear() { std::fill(calls.begin(), calls.end(), 0); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        ++calls[(size_t) index];
        values[(size_t) index] = value;
    }

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    // Parameters never reported, and reported with another value than they hold now.
    void expectEveryParameterReportedWithItsValue() const
    {
        int unheard = 0, wrong = 0;
        const auto& parameters = processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
        {
            if (calls[(size_t) i] == 0)
            {
                // Failure messages stop after three of each kind, while the EXPECT_EQs below still
                // report the full totals.
                if (++unheard <= 3)
                    ADD_FAILURE() << parameters[i]->getName(64) << " was not reported";
            }
            else if (values[(size_t) i] != parameters[i]->getValue() && ++wrong <= 3)
            {
                ADD_FAILURE() << parameters[i]->getName(64) << " was reported as " << values[(size_t) i]
                              << " but holds " << parameters[i]->getValue();
            }
        }
        EXPECT_EQ(unheard, 0);
        EXPECT_EQ(wrong, 0);
    }

    int totalCalls() const
    {
        int total = 0;
        for (const int c : calls)
            total += c;
        return total;
    }

private:
    juce::AudioProcessor& processor;
    std::vector<int> calls;
    std::vector<float> values;
};

std::vector<float> valuesOf(juce::AudioProcessor& p)
{
    std::vector<float> v;
    for (auto* parameter : p.getParameters())
        v.push_back(parameter->getValue());
    return v;
}

juce::MemoryBlock stateWithChangedBands()
{
    // The source is never prepared. Its band 0, frequency and output differ from the defaults, so
    // the restored state changes some values.
    ResonidaProcessor source;
    harness::setPlain(source.apvts, rd::bandParamID(0, "used"), 1.0f);
    harness::setPlain(source.apvts, rd::bandParamID(0, "freq"), 2500.0f);
    harness::setPlain(source.apvts, "output", -3.5f);
    juce::MemoryBlock state;
    source.getStateInformation(state);
    return state;
}

struct HostEvent
{
    const char* name;
    std::function<void(ResonidaProcessor&)> happen;
};

// Setting the current program again is listed so that a program change that moves nothing must
// still report every value.
const HostEvent hostEvents[] = {
    { "playback prepared", [](ResonidaProcessor& p) { harness::prepare(p, 48000.0, 512); } },
    { "another program", [](ResonidaProcessor& p) { p.setCurrentProgram(3); } },
    { "the current program again", [](ResonidaProcessor& p) { p.setCurrentProgram(p.getCurrentProgram()); } },
    { "a state restored",
      [](ResonidaProcessor& p) {
          const auto state = stateWithChangedBands();
          p.setStateInformation(state.getData(), (int) state.getSize());
      } },
};
} // namespace

TEST(Lv2ValueAnnouncements, AsLv2EveryParameterIsReportedWithItsValueAfterEachHostEvent)
{
    auto processor = makeProcessorLoadedAs(juce::AudioProcessor::wrapperType_LV2);
    // Fails early if the wrapper type did not take effect, because the checks that follow would
    // mean nothing.
    ASSERT_EQ(processor->wrapperType, juce::AudioProcessor::wrapperType_LV2);
    ParameterRecorder recorder(*processor);

    for (const auto& event : hostEvents)
    {
        SCOPED_TRACE(event.name);
        recorder.clear();
        event.happen(*processor);
        recorder.expectEveryParameterReportedWithItsValue();
    }
}

TEST(Lv2ValueAnnouncements, ReportingChangesNoValue)
{
    auto processor = makeProcessorLoadedAs(juce::AudioProcessor::wrapperType_LV2);
    // Program 5 is selected first, so the later prepare and reselect of the same program must
    // leave every normalised value exactly as it was.
    processor->setCurrentProgram(5);
    const auto before = valuesOf(*processor);
    harness::prepare(*processor, 44100.0, 256);
    processor->setCurrentProgram(5);
    EXPECT_EQ(valuesOf(*processor), before);
}

TEST(Lv2ValueAnnouncements, OtherFormatsHearOnlyRealChanges)
{
    for (const auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        auto processor = makeProcessorLoadedAs(type);
        // The recorder is attached before prepare, so reports from either event would be counted.
        ParameterRecorder recorder(*processor);
        harness::prepare(*processor, 48000.0, 512);
        processor->setCurrentProgram(processor->getCurrentProgram());
        EXPECT_EQ(recorder.totalCalls(), 0) << "wrapper type " << (int) type;
    }
}
