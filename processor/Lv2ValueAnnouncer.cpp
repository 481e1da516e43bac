#include "processor/ResonidaProcessor.h"

// The framework's LV2 wrapper sends the host a parameter's value (a patch:Set
// on the output atom port, written in the next run) only when it hears the
// parameter change. The values a host starts with, and those a program or a
// restored state leave where they were, would never reach it, so its own
// controls and any automation lane made from them would start from a wrong
// value. Notifying every parameter's listeners with its unchanged value makes
// the wrapper send them all. The notification takes the listeners' locks and
// may post messages, which is why the callers are never on the audio thread:
// the wrapper's queue of changed parameters is lock-free, and the audio thread
// only drains it.
void ResonidaProcessor::announceParameterValuesToLv2Host()
{
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners(parameter->getValue());
}
