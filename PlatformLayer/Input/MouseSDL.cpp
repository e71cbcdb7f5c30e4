// The pointer over SDL2's mouse state.

#include "PlatformLayer/Input/Mouse.h"

#include <SDL2/SDL.h>

namespace platform
{
void GetGlobalMousePosition(float& x, float& y)
{
    int globalX = 0, globalY = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
    {
        // Over a window of ours, where its events last put the pointer, in screen terms:
        // SDL answers the global query from a cache that only raw input motion refreshes,
        // so a pointer moved without it (a warp, a virtual server's moves) would stay put.
        if (SDL_Window* focus = SDL_GetMouseFocus())
        {
            int windowX = 0, windowY = 0;
            SDL_GetWindowPosition(focus, &windowX, &windowY);
            SDL_GetMouseState(&globalX, &globalY);
            globalX += windowX;
            globalY += windowY;
        }
        else
            SDL_GetGlobalMouseState(&globalX, &globalY);
    }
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
