#pragma once

#include "editor/pages/ModulePage.h"

class ModulationPage : public ModulePage
{
public:
    explicit ModulationPage(ResonidaProcessor& p) : ModulePage(p) {}
};
