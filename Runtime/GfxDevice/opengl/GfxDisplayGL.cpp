/*
 * Holds the one registered display table by pointer without copying it, so the table must outlive
 * its use.
 */
#include "Runtime/GfxDevice/opengl/GfxDisplayGL.h"

namespace
{
    const GfxDisplayFunctionsGL* s_DisplayFunctions = nullptr;
}

void SetGfxDisplayFunctionsGL(const GfxDisplayFunctionsGL* functions) { s_DisplayFunctions = functions; }
const GfxDisplayFunctionsGL* GetGfxDisplayFunctionsGL() { return s_DisplayFunctions; }
