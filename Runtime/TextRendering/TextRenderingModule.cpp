/*
 * Creates the single ITextRendering object, whose methods forward to TextMeshGenerator and Font
 * and keep no state, and connects the text mesh cache and the fonts to engine callbacks.
 * InitializeTextRenderingModule publishes the object and registers the callbacks;
 * CleanupTextRenderingModule withdraws them and flushes the cache. In between, the engine calls in
 * through the garbage collection hook, the after-load list, the device resource lists and the
 * refresh function. The generator list is tied to runtime initialisation and cleanup instead.
 */
#include "Runtime/TextRendering/TextRenderingModule.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Interfaces/ITextRendering.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

using TextRenderingPrivate::Font;
using TextRenderingPrivate::TextMeshGenerator;

namespace
{
class TextRenderingModule : public TextRendering::ITextRendering
{
public:
    TextMeshGenerator& TMGenGet(const UTF16String& text, Font* font, int anchor, int alignment, float wrapWidth, float tabSize,
                                float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color, int fontSize,
                                int fontStyle) const override
    {
        return TextMeshGenerator::Get(text, font, anchor, alignment, wrapWidth, tabSize, lineSpacing, richText, pixelCorrect, color,
                                      fontSize, fontStyle);
    }
    Vector2f TMGenGetCursorPosition(const TextMeshGenerator& generator, const Rectf& rect, int index) const override
    {
        return generator.GetCursorPosition(rect, index);
    }
    int TMGenGetCursorIndexAtPosition(const TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point) const override
    {
        return generator.GetCursorIndexAtPosition(rect, point);
    }
    void TMGenFlush() const override { TextMeshGenerator::Flush(); }
    int FontGetNumCharactersThatFitWithinWidth(Font& font, const UTF16String& text, float width, int size,
                                               unsigned int style) const override
    {
        return font.GetNumCharactersThatFitWithinWidth(text, width, size, style);
    }
};

// Null before initialisation and after cleanup; the null test in InitializeTextRenderingModule
// relies on this.
TextRenderingModule* s_Module = nullptr;

// Serves two lists, cleanupAfterLoad and device cleanup; CleanupTextRenderingModule passes the
// same address to take it out of each.
void FlushTextMeshes()
{
    TextMeshGenerator::Flush();
}

// Glyphs moved: every cached mesh has stale texture coordinates, and every text mesh is
// built again. A rebuild that the rebuilding itself causes is part of the one running.
void RefreshTextMeshes()
{
    // Static, so a nested call sees the flag the outer call has set.
    static bool s_Refreshing = false;
    if (s_Refreshing)
        return;
    s_Refreshing = true;
    // Retiring comes before the rebuild, so that the rebuild cannot pick a stale mesh from the
    // cache.
    TextMeshGenerator::RetireAll();
    TextRenderingPrivate::TextMesh::ApplyToAllTextMeshes();
    s_Refreshing = false;
}

void InitializeGeneratorList(void*)
{
    TextMeshGenerator::StaticInitialize();
}

void DestroyGeneratorList(void*)
{
    TextMeshGenerator::StaticDestroy();
}

// The constructor of this static object hands over both functions, without a call from
// InitializeTextRenderingModule.
RegisterRuntimeInitializeAndCleanup s_GeneratorListRegistration(&InitializeGeneratorList, &DestroyGeneratorList);
}

TextRendering::ITextRendering* InitializeTextRenderingModule()
{
    // A repeated call keeps the existing object, so a pointer returned earlier stays valid.
    if (s_Module == nullptr)
        s_Module = ORLIM_NEW(TextRenderingModule, kMemFont)();
    TextRendering::SetITextRendering(s_Module);
    gPlayerLoopCallbacks.TextRenderingGarbageCollect = &TextMeshGenerator::GarbageCollect;
    TextRenderingPrivate::SetTextMeshRefreshFunction(&RefreshTextMeshes);
    // Removed before it is added, so two initialisations in a row leave one entry in this list,
    // not two.
    GlobalCallbacks::Get().cleanupAfterLoad.Unregister(&FlushTextMeshes);
    GlobalCallbacks::Get().cleanupAfterLoad.Register(&FlushTextMeshes);
    GfxDevice::AddResourcesCallback(GfxDevice::InitializeGfxDeviceResourcesCallbacks, &Font::LoadAllFonts);
    GfxDevice::AddResourcesCallback(GfxDevice::CleanupGfxDeviceResourcesCallbacks, &FlushTextMeshes);
    return s_Module;
}

void CleanupTextRenderingModule()
{
    ORLIM_DELETE(s_Module, kMemFont);
    s_Module = nullptr;
    TextRendering::SetITextRendering(nullptr);
    // A module initialised again registers afresh; nothing calls into a cleaned-up cache.
    if (gPlayerLoopCallbacks.TextRenderingGarbageCollect == &TextMeshGenerator::GarbageCollect)
        gPlayerLoopCallbacks.TextRenderingGarbageCollect = nullptr;
    GlobalCallbacks::Get().cleanupAfterLoad.Unregister(&FlushTextMeshes);
    TextRenderingPrivate::SetTextMeshRefreshFunction(nullptr);
    GfxDevice::RemoveResourcesCallback(GfxDevice::InitializeGfxDeviceResourcesCallbacks, &Font::LoadAllFonts);
    GfxDevice::RemoveResourcesCallback(GfxDevice::CleanupGfxDeviceResourcesCallbacks, &FlushTextMeshes);
    // Empties the cache only; the generator list itself goes when DestroyGeneratorList runs.
    TextMeshGenerator::Flush();
}
