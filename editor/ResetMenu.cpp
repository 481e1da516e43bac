/*
 * Implements the RESET menu. Each target number is both the menu item id and the key that selects
 * parameters by identifier prefix or by a letter-then-digit shape. apply walks every processor
 * parameter that has an identifier and sets each match to its default with a host-notifying
 * gesture. For the targets that need it, it then clears the graph's view state and makes program 0
 * current.
 */
#include "editor/ResetMenu.h"

#include "editor/eq/EqGraph.h"
#include "processor/ResonidaProcessor.h"

namespace
{
// A letter followed by a digit: the indexed parameters of bands (b), saturation
// bands (s), modulators (m) and routes (r).
bool isIndexed(const juce::String& id, juce::juce_wchar letter)
{
    // The length check comes first, so id[1] is never read past the end. "b3_gain" matches 'b',
    // but "bypass" does not, because its second character is not a digit.
    return id.length() >= 2 && id[0] == letter && juce::CharacterFunctions::isDigit(id[1]);
}

const char* phrase(int target)
{
    switch (target)
    {
        case ResetMenu::clearBands: return "remove every EQ band";
        case ResetMenu::saturation: return "set the Saturation page back to its defaults";
        case ResetMenu::modulation: return "set the Modulation page back to its defaults";
        case ResetMenu::everything: return "set the whole plugin back to its defaults";
        case ResetMenu::delay: return "set the Delay page back to its defaults";
        case ResetMenu::tape: return "set the Tape page back to its defaults";
        case ResetMenu::compressor: return "set the Compressor page back to its defaults";
        // Targets outside the seven that build() offers get an empty phrase.
        default: return "";
    }
}
} // namespace

juce::PopupMenu ResetMenu::build()
{
    juce::PopupMenu menu;
    menu.addSectionHeader("Reset");
    menu.addItem(clearBands, "Clear all EQ bands");
    menu.addItem(saturation, "Reset Saturation");
    menu.addItem(delay, "Reset Delay");
    menu.addItem(tape, "Reset Tape");
    menu.addItem(compressor, "Reset Compressor");
    menu.addItem(modulation, "Reset Modulation");
    menu.addSeparator();
    menu.addItem(everything, "Reset everything");
    return menu;
}

bool ResetMenu::matches(int target, const juce::String& id)
{
    switch (target)
    {
        case clearBands: return isIndexed(id, 'b') || id == "solo_band";
        case saturation: return id.startsWith("sat_") || isIndexed(id, 's');
        case modulation: return isIndexed(id, 'm') || isIndexed(id, 'r');
        case everything: return true;
        // Besides its two prefixes, the delay target takes any identifier that contains "_dl"
        // anywhere.
        case delay: return id.startsWith("dly_") || id.startsWith("dlf_") || id.contains("_dl");
        case tape: return id.startsWith("tape_") || id.startsWith("adt_");
        case compressor: return id.startsWith("comp_");
        default: return false;
    }
}

juce::String ResetMenu::confirmationMessage(int target)
{
    return "This will " + juce::String(phrase(target)) + ". Continue?";
}

void ResetMenu::apply(int target, ResonidaProcessor& processor, EqGraph& graph)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
        // Only identifiers can be matched, so parameters without a non-empty paramID are never
        // reset.
        if (withId == nullptr || withId->paramID.isEmpty() || !matches(target, withId->paramID))
            continue;
        // Each parameter gets its own begin/end gesture around the change, so the host sees a
        // complete edit for every reset value.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
        parameter->endChangeGesture();
    }

    if (target == clearBands || target == everything)
        graph.clearViewState();

    if (target == everything)
        processor.currentProgram.exchange(0);
}
