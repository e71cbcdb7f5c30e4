/*
 * Keeps one process-wide table of pixel routines, whose pointers stay null until a table is set.
 */
#include "Runtime/GfxDevice/GfxImageConversion.h"

namespace
{
    GfxImageConversion s_GfxImageConversion;
}

void SetGfxImageConversion(const GfxImageConversion& conversion)
{
    s_GfxImageConversion = conversion;
}

const GfxImageConversion& GetGfxImageConversion()
{
    return s_GfxImageConversion;
}
