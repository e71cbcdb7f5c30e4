/*
 * Binds SDL's font library at run time and hands out one shared table of its entry points.
 * GetFontLibraryTTF pairs each symbol name with the address of its table slot, passes the pairs to
 * OpenLibraryOnce, and returns the table, or null after printing the reason.
 */
#include "PlatformLayer/Dialog/FontLibraryTTF.h"

#include <string>
#include "Runtime/Modules/LibraryFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace platform
{
namespace
{
    const char* kFontLibraryName = "libSDL2_ttf-2.0.so.0";
}

const FontLibraryTTF* GetFontLibraryTTF()
{
    // Both are static, so the returned pointer stays valid and later calls reuse the same opening
    // state.
    static FontLibraryTTF library;
    static LibraryOpening opening;
    const LibraryFunction functions[] = {
        { "TTF_WasInit", reinterpret_cast<void**>(&library.WasInit) },
        { "TTF_Init", reinterpret_cast<void**>(&library.Init) },
        { "TTF_OpenFont", reinterpret_cast<void**>(&library.OpenFont) },
        { "TTF_CloseFont", reinterpret_cast<void**>(&library.CloseFont) },
        { "TTF_RenderUTF8_Blended", reinterpret_cast<void**>(&library.RenderUTF8_Blended) },
        { "TTF_SizeUTF8", reinterpret_cast<void**>(&library.SizeUTF8) },
    };
    std::string why;
    if (!OpenLibraryOnce(opening, kFontLibraryName, "The font library", functions, int(sizeof(functions) / sizeof(functions[0])), nullptr, why))
    {
        printf_console("%s\n", why.c_str());
        return nullptr;
    }
    return &library;
}
}
