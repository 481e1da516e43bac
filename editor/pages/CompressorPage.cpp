#include "editor/pages/CompressorPage.h"

#include "processor/ResonidaProcessor.h"

CompressorPage::CompressorPage(ResonidaProcessor& p) : ModulePage(p) {}

// Closing the editor must never leave the user's audio replaced by the tone.
CompressorPage::~CompressorPage()
{
    stopTestSignal();
}

// Unconditional: the demonstration mode sets the flag directly, and the
// button only catches up on the next tick, so the button's state cannot say
// whether the tone is running.
void CompressorPage::visibilityChanged()
{
    if (!isVisible())
        stopTestSignal();
}

void CompressorPage::stopTestSignal()
{
    processor.testToneOn.exchange(false);
}
