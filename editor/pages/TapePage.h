#pragma once

#include "editor/pages/ModulePage.h"

class TapePage : public ModulePage
{
public:
    explicit TapePage(ResonidaProcessor& p) : ModulePage(p) {}
};
