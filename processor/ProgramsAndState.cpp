#include "processor/ResonidaProcessor.h"

#include "parameters/NumberText.h"
#include "parameters/Presets.h"
#include "processor/StateChunk.h"

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace
{
const juce::Identifier presetProperty { "preset" };
const juce::Identifier displayRangeProperty { "displayRange" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier parameterType { "PARAM" };

bool isProgramIndex(int index, int numPrograms)
{
    return (unsigned) index < (unsigned) numPrograms;
}

// The EQ graph offers only these ranges; anything else in a state would leave
// it with a scale it cannot show.
bool isDisplayRange(const juce::String& text)
{
    return text == "3" || text == "6" || text == "12" || text == "30";
}

// The plain value to store in a restored parameter child so that the
// framework, which compares plain values and sets the parameter through its
// normalised value, ends up with a legal value and touches only parameters
// that really change. A non-finite value (the framework's number parsing reads
// "nan" and "inf") and a child without a value both mean the default; anything
// else is clamped and snapped as the parameter itself would.
float restoredPlainValue(const juce::RangedAudioParameter& parameter, const juce::ValueTree& child, float current)
{
    float normalised = parameter.getDefaultValue();
    if (child.hasProperty(valueProperty))
    {
        const auto& stored = child.getProperty(valueProperty);
        const double value = stored.isString() ? rd::readDouble(stored.toString()) : (double) stored;
        if (std::isfinite(value) && std::abs(value) <= (double) std::numeric_limits<float>::max())
        {
            const auto plainValue = (float) value;
            if (plainValue == current)
                return current;
            normalised = parameter.convertTo0to1(plainValue);
        }
    }

    const float legal = parameter.convertFrom0to1(normalised);
    return legal == current || rd::isCurrentValue(parameter, normalised) ? current : legal;
}

// Prepares a restored tree before it replaces the live one: the root takes the
// live tree's type; an unusable "displayRange" is dropped; of several children
// naming the same parameter only the last (the one the framework would bind)
// stays; parameter values are made legal; and a parameter the tree does not
// mention gets a child holding its current value, so it keeps that value
// instead of falling back to its default.
juce::ValueTree sanitiseRestoredTree(const juce::ValueTree& restored, juce::AudioProcessorValueTreeState& apvts)
{
    juce::ValueTree tree(apvts.state.getType());
    tree.copyPropertiesAndChildrenFrom(restored, nullptr);

    if (tree.hasProperty(displayRangeProperty))
    {
        const auto text = tree.getProperty(displayRangeProperty).toString().trim();
        if (isDisplayRange(text))
            tree.setProperty(displayRangeProperty, text.getIntValue(), nullptr);
        else
            tree.removeProperty(displayRangeProperty, nullptr);
    }

    std::map<juce::String, int> lastChildOf;
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto id = tree.getChild(i).getProperty(idProperty).toString();
        if (apvts.getParameter(id) != nullptr)
            lastChildOf[id] = i;
    }

    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild(i);
        const auto id = child.getProperty(idProperty).toString();
        const auto last = lastChildOf.find(id);
        if (last == lastChildOf.end())
            continue; // names no parameter: kept untouched

        if (last->second != i)
        {
            tree.removeChild(i, nullptr);
            continue;
        }

        auto* parameter = apvts.getParameter(id);
        const float current = apvts.getRawParameterValue(id)->load();
        child.setProperty(valueProperty, restoredPlainValue(*parameter, child, current), nullptr);
    }

    // In the order the framework keeps its parameters: by identifier.
    std::map<juce::String, float> missing;
    for (auto* p : apvts.processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p))
            if (lastChildOf.count(parameter->paramID) == 0)
                if (auto* raw = apvts.getRawParameterValue(parameter->paramID))
                    missing.emplace(parameter->paramID, raw->load());

    for (const auto& [id, current] : missing)
    {
        juce::ValueTree child(parameterType);
        child.setProperty(idProperty, id, nullptr);
        child.setProperty(valueProperty, current, nullptr);
        tree.appendChild(child, nullptr);
    }

    return tree;
}
} // namespace

int ResonidaProcessor::getNumPrograms()
{
    return (int) rd::factoryPresets().size();
}

int ResonidaProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void ResonidaProcessor::setCurrentProgram(int index)
{
    // Hosts re-send the current program; that must not undo the user's edits.
    if (index != currentProgram.load())
        loadPreset(index);

    announceParameterValuesToLv2Host();
}

const juce::String ResonidaProcessor::getProgramName(int index)
{
    const auto& presets = rd::factoryPresets();
    if (! isProgramIndex(index, (int) presets.size()))
        return {};

    const auto& preset = presets[(size_t) index];
    return preset.category.isEmpty() ? preset.name : preset.category + " - " + preset.name;
}

void ResonidaProcessor::loadPreset(int index)
{
    if (! isProgramIndex(index, getNumPrograms()))
        return;

    rd::applyPreset(apvts, rd::factoryPresets()[(size_t) index]);
    currentProgram.exchange(index);
    stateChanges.fetch_add(1);
}

void ResonidaProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::ValueTree copy;
    {
        const juce::ScopedLock lock(stateLock);
        copy = apvts.copyState();
    }

    copy.setProperty(presetProperty, currentProgram.load(), nullptr);

    if (auto xml = copy.createXml())
        copyXmlToBinary(*xml, destData);
}

void ResonidaProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto xml = rd::readStateChunk(data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase(apvts.state.getType().toString()))
        return;

    auto restored = sanitiseRestoredTree(juce::ValueTree::fromXml(*xml), apvts);
    xml.reset();

    // Read while the tree is still ours alone; once live, the editor may write to it.
    const int program = rd::leadingInt(restored.getProperty(presetProperty).toString());

    {
        const juce::ScopedLock lock(stateLock);
        apvts.replaceState(restored);
    }

    currentProgram.exchange(program);

    // The framework sets each parameter from its child; catch any whose value
    // still disagrees with the raw value the audio path reads.
    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (parameter == nullptr)
            continue;

        if (auto* raw = apvts.getRawParameterValue(parameter->paramID))
        {
            const float plainValue = raw->load();
            if (parameter->convertFrom0to1(parameter->getValue()) == plainValue)
                continue;

            const float normalised = parameter->convertTo0to1(plainValue);
            if (! rd::isCurrentValue(*parameter, normalised))
                parameter->setValueNotifyingHost(normalised);
        }
    }
    stateChanges.fetch_add(1);
    announceParameterValuesToLv2Host();
}
