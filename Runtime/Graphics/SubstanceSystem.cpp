#include "Runtime/Graphics/SubstanceSystem.h"

namespace
{
    SubstanceSystem* gSubstanceSystem = nullptr;
}

SubstanceSystem* GetSubstanceSystemPtr()
{
    return gSubstanceSystem;
}

void SetSubstanceSystem(SubstanceSystem* system)
{
    gSubstanceSystem = system;
}
