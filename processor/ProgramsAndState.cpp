#include "processor/ResonidaProcessor.h"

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

bool isProgramIndex(int index, int numPrograms)
{
    return (unsigned) index < (unsigned) numPrograms;
}

// The EQ graph offers only these ranges; anything else in a state would leave
// it with a scale it cannot show.
bool isDisplayRange(const juce::var& value)
{
    const auto text = value.toString().trim();
    return text == "3" || text == "6" || text == "12" || text == "30";
}

// The restored plain value the framework will load into the parameter, made
// legal first: a non-finite value (the framework's number parsing reads "nan"
// and "inf") falls back to the default, anything else is clamped and snapped
// as the parameter itself would. Storing the legal value means the framework
// only touches parameters whose value really changes.
float legalPlainValue(const juce::RangedAudioParameter& parameter, const juce::var& stored)
{
    const double value = stored;
    if (! std::isfinite(value) || std::abs(value) > (double) std::numeric_limits<float>::max())
        return parameter.convertFrom0to1(parameter.getDefaultValue());
    return parameter.convertFrom0to1(parameter.convertTo0to1((float) value));
}

// Prepares a restored tree before it replaces the live one: the root takes the
// live tree's type, children naming the same parameter are reduced to the last
// one (the one the framework would bind), parameter values are made legal and
// an unusable "displayRange" is dropped.
juce::ValueTree sanitiseRestoredTree(juce::ValueTree restored, juce::AudioProcessorValueTreeState& apvts)
{
    juce::ValueTree tree(apvts.state.getType());
    tree.copyPropertiesAndChildrenFrom(restored, nullptr);

    if (tree.hasProperty(displayRangeProperty))
    {
        if (isDisplayRange(tree.getProperty(displayRangeProperty)))
            tree.setProperty(displayRangeProperty, tree.getProperty(displayRangeProperty).toString().trim().getIntValue(),
                             nullptr);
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

        if (child.hasProperty(valueProperty))
            if (auto* parameter = apvts.getParameter(id))
                child.setProperty(valueProperty, legalPlainValue(*parameter, child.getProperty(valueProperty)),
                                  nullptr);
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
    if (! isProgramIndex(index, getNumPrograms()) || index == currentProgram.load())
        return;

    rd::applyPreset(apvts, rd::factoryPresets()[(size_t) index]);
    currentProgram.exchange(index);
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

    {
        const juce::ScopedLock lock(stateLock);
        apvts.replaceState(restored);
    }

    currentProgram.exchange(rd::leadingInt(apvts.state.getProperty(presetProperty).toString()));

    // The framework sets each parameter from its child; catch any whose
    // normalised value still disagrees with the raw value it now holds.
    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (parameter == nullptr)
            continue;

        if (auto* raw = apvts.getRawParameterValue(parameter->paramID))
        {
            const float normalised = parameter->convertTo0to1(raw->load());
            if (! (normalised == parameter->getValue()))
                parameter->setValueNotifyingHost(normalised);
        }
    }
}
