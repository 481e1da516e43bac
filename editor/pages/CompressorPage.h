#pragma once

#include "editor/pages/ModulePage.h"

class CompressorPage : public ModulePage
{
public:
    explicit CompressorPage(ResonidaProcessor& p) : ModulePage(p) {}
};
