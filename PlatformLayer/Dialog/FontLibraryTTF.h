#pragma once

#include <SDL2/SDL_ttf.h>

namespace platform
{
// The calls of SDL2's font library the dialogs make, found in the library when the first
// dialog opens: a player that never shows one never loads it, nor the shaping libraries
// it needs.
struct FontLibraryTTF
{
    decltype(&TTF_WasInit) WasInit;
    decltype(&TTF_Init) Init;
    decltype(&TTF_OpenFont) OpenFont;
    decltype(&TTF_CloseFont) CloseFont;
    decltype(&TTF_RenderUTF8_Blended) RenderUTF8_Blended;
    decltype(&TTF_SizeUTF8) SizeUTF8;
};

// The library, opened once; null after saying on the console why it cannot be opened.
const FontLibraryTTF* GetFontLibraryTTF();
}
