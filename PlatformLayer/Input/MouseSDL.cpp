// The pointer over SDL2's mouse state.

#include "PlatformLayer/Input/Mouse.h"

#include <SDL2/SDL.h>

namespace platform
{
void GetGlobalMousePosition(float& x, float& y)
{
    int globalX = 0, globalY = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_GetGlobalMouseState(&globalX, &globalY);
    x = static_cast<float>(globalX);
    y = static_cast<float>(globalY);
}

void GetLastMouseDelta(int& dx, int& dy)
{
    dx = dy = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_GetRelativeMouseState(&dx, &dy);
}
}
