/*
 * Hands out the registered graphics implementation, or a do-nothing one while none is set.
 */
#include "Runtime/Misc/PlayerGraphics.h"

namespace
{
    IPlayerGraphics s_NoGraphics;
    IPlayerGraphics* s_Graphics = nullptr;
}

IPlayerGraphics& GetPlayerGraphics()
{
    return s_Graphics != nullptr ? *s_Graphics : s_NoGraphics;
}

void SetPlayerGraphics(IPlayerGraphics* graphics)
{
    s_Graphics = graphics;
}
