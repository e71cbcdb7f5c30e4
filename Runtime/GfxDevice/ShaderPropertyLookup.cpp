/*
 * Keeps one process-wide copy of the lookup table, whose pointers are null until set.
 */
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"

namespace
{
    ShaderPropertyLookup s_ShaderPropertyLookup;
}

void SetShaderPropertyLookup(const ShaderPropertyLookup& lookup)
{
    s_ShaderPropertyLookup = lookup;
}

const ShaderPropertyLookup& GetShaderPropertyLookup()
{
    return s_ShaderPropertyLookup;
}
