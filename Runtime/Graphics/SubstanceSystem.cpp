/*
 * Holds one global pointer, null until set; the setter replaces it without deleting.
 */
#include "Runtime/Graphics/SubstanceSystem.h"

namespace
{
    ISubstanceSystem* gSubstanceSystem = nullptr;
}

ISubstanceSystem* GetSubstanceSystemPtr()
{
    return gSubstanceSystem;
}

void SetSubstanceSystem(ISubstanceSystem* system)
{
    gSubstanceSystem = system;
}
