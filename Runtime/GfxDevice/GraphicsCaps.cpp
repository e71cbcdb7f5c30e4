#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
    GraphicsCaps gGraphicsCaps;
}

GraphicsCaps& GetGraphicsCaps()
{
    return gGraphicsCaps;
}
