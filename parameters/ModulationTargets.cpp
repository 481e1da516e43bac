#include "parameters/ModulationTargets.h"

namespace rd
{
const std::vector<ModTarget>& modulationTargets()
{
    static const std::vector<ModTarget> targets;
    return targets;
}
} // namespace rd
