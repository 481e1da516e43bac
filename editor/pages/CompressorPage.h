#pragma once

#include "editor/pages/ModulePage.h"

// The compressor page. It also owns the lifetime of the compressor's test
// signal as far as the editor is concerned: whoever switched it on, it never
// outlives the page being shown.
class CompressorPage : public ModulePage
{
public:
    explicit CompressorPage(ResonidaProcessor& p);
    ~CompressorPage() override;

    void visibilityChanged() override;

private:
    void stopTestSignal();
};
