// Mouse cursors over SDL2's colour cursors.

#include "PlatformLayer/Cursor/Cursor.h"

#include <SDL2/SDL.h>

namespace platform
{
// A NativeCursor is an SDL_Cursor under another name, so the casts here and below must stay in
// step.
NativeCursor* CreateColorCursor(const uint8_t* rgbaRowsFromTop, int width, int height, int hotspotX, int hotspotY)
{
    if (rgbaRowsFromTop == nullptr || width <= 0 || height <= 0 || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return nullptr;
    // The surface borrows the caller's pixels without copying them, with rows packed at four bytes
    // a pixel. They must stay valid until the surface is freed below.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgbaRowsFromTop), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr)
        return nullptr;
    // SDL wants the hotspot on the cursor.
    const int x = hotspotX < 0 ? 0 : (hotspotX >= width ? width - 1 : hotspotX);
    // For a height of 32, a hotspot of 40 becomes 31 and one of -3 becomes 0.
    const int y = hotspotY < 0 ? 0 : (hotspotY >= height ? height - 1 : hotspotY);
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, x, y);
    SDL_FreeSurface(surface);
    return reinterpret_cast<NativeCursor*>(cursor);
}

NativeCursor* GetArrowCursor()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return nullptr;
    // Created once and shared by later calls. The check above comes first so that this single
    // attempt is not spent before video is up.
    static SDL_Cursor* s_Arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    return reinterpret_cast<NativeCursor*>(s_Arrow);
}

void ShowNativeCursor(NativeCursor* cursor)
{
    if (cursor != nullptr && SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_SetCursor(reinterpret_cast<SDL_Cursor*>(cursor));
}

void DestroyNativeCursor(NativeCursor* cursor)
{
    if (cursor != nullptr)
        SDL_FreeCursor(reinterpret_cast<SDL_Cursor*>(cursor));
}
}
