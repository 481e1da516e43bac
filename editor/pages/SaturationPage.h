#pragma once

#include "editor/pages/ModulePage.h"

class SaturationPage : public ModulePage
{
public:
    explicit SaturationPage(ResonidaProcessor& p) : ModulePage(p) {}
};
