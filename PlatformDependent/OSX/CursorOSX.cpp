/*
 * Makes native cursors from textures and gives the cursor manager a table of functions for
 * handling them. A texture's pixels are extracted into an image, turned top row first and passed
 * to the platform layer with the hotspot. The table's functions exchange cursors as untyped
 * pointers, so its user needs no platform type.
 */
#include "PlatformDependent/OSX/CursorOSX.h"

#include <cstring>
#include "PlatformLayer/Cursor/Cursor.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/Cursor.h"

bool GetCursorImageRows(const Texture2D& texture, std::vector<uint8_t>& rows, int& width, int& height)
{
    width = texture.GetGLWidth();
    height = texture.GetGLHeight();
    // Tested before the sizes are widened to size_t, where a negative value would become huge.
    if (width <= 0 || height <= 0)
        return false;
    Image image(width, height, kTexFormatRGBA32);
    if (!texture.ExtractImage(&image))
        return false;
    const size_t rowLength = static_cast<size_t>(width) * 4;
    rows.resize(rowLength * static_cast<size_t>(height));
    // Turns the image over: with a height of 32, output row 0 is image row 31 and output row 31 is
    // image row 0.
    for (int i = 0; i < height; ++i)
        memcpy(&rows[rowLength * static_cast<size_t>(i)], image.GetRowPtr(height - 1 - i), rowLength);
    return true;
}

platform::NativeCursor* CreateNSCursor(const Texture2D& texture, const Vector2f& hotspot)
{
    std::vector<uint8_t> rows;
    int width = 0, height = 0;
    if (!GetCursorImageRows(texture, rows, width, height))
        return nullptr;
    // The casts cut the hotspot's fraction off: 7.9 becomes 7.
    return platform::CreateColorCursor(rows.data(), width, height, static_cast<int>(hotspot.x), static_cast<int>(hotspot.y));
}

namespace
{
    void* CursorFromTexture(Object& texture, const Vector2f& hotspot)
    {
        // The cast below is valid only for a Texture2D, and the table's signature admits other
        // objects.
        if (!texture.IsDerivedFrom(ClassID(Texture2D)))
            return nullptr;
        return CreateNSCursor(static_cast<const Texture2D&>(texture), hotspot);
    }

    void* CursorFromBlackTexture()
    {
        Texture2D* black = builtintex::GetBlackTexture();
        return black != nullptr ? CreateNSCursor(*black, Vector2f(0, 0)) : nullptr;
    }

    void* ArrowCursor() { return platform::GetArrowCursor(); }
    void ShowCursorNow(void* cursor) { platform::ShowNativeCursor(static_cast<platform::NativeCursor*>(cursor)); }
    void DestroyCursor(void* cursor) { platform::DestroyNativeCursor(static_cast<platform::NativeCursor*>(cursor)); }

    void CursorTextureSize(Object& texture, int& width, int& height)
    {
        // Another kind of object leaves width and height untouched, so the caller must have set
        // them.
        if (!texture.IsDerivedFrom(ClassID(Texture2D)))
            return;
        width = static_cast<Texture2D&>(texture).GetDataWidth();
        height = static_cast<Texture2D&>(texture).GetDataHeight();
    }

    // The entries are positional and must follow the order of the fields in NativeCursorCalls.
    const Cursors::NativeCursorCalls kNativeCursorCalls = { &CursorFromTexture, &CursorFromBlackTexture, &ArrowCursor,
                                                           &ShowCursorNow, &DestroyCursor, &CursorTextureSize };
}

void InstallNativeCursors()
{
    Cursors::SetNativeCursorCalls(&kNativeCursorCalls);
}
