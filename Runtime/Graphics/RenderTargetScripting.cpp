/*
 * Binds the render targets that scripts name by buffers, each holding a surface pointer and the
 * instance ID of its texture. Such a buffer can outlive its surface, so every
 * SetRenderTargetScript call first compares the pointers with surfaces known to be alive and reads
 * through them only after that. Usable buffers go on to Bind, which fills a device setup and
 * activates the texture of the first color buffer; otherwise the screen is bound. Load and store
 * actions come either from the caller or from the surfaces, where they wait for the next bind.
 */
#include "Runtime/Graphics/RenderTargetScripting.h"

#include <algorithm>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const char kSetRenderTarget[] = "SetRenderTarget";

    // Pending actions serve one bind: they are set back to 0 as they are read, so a surface listed
    // twice yields them the first time and 0 the second. A null surface gives 0 for both.
    void TakePendingActions(RenderSurfaceBase* surface, int32_t& load, int32_t& store)
    {
        load = store = 0;
        if (surface == nullptr)
            return;
        load = surface->loadAction;
        store = surface->storeAction;
        surface->loadAction = 0;
        surface->storeAction = 0;
    }

    RenderTexture* FindTargetTexture(int instanceID)
    {
        // ID 0 names no texture, so the lookup and its possible load are skipped.
        if (instanceID == 0)
            return nullptr;
        // Loads it from its file when it is not in memory yet.
        Object* object = PPtr<Object>(instanceID);
        if (object == nullptr || object->GetClassID() != RenderTexture::GetClassIDStatic())
            return nullptr;
        return static_cast<RenderTexture*>(object);
    }

    // Where a target that can't be used leaves the draws.
    void BindScreen()
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0);
    }

    void Bind(int count, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer& depth, int mipLevel, int face,
              const int32_t* colorLoads, const int32_t* colorStores, int32_t depthLoad, int32_t depthStore)
    {
        RenderTexture* rt = FindTargetTexture(colors[0].instanceID);
        // The first color buffer decides: when its texture is missing, has no color surface or
        // draws to the back buffer, the screen is bound and the other buffers and actions go
        // unused.
        const RenderSurfaceBase* first = rt != nullptr ? rt->GetColorSurfaceHandle().object : nullptr;
        if (first == nullptr || first->backBuffer)
        {
            BindScreen();
            return;
        }
        GfxRenderTargetSetup setup;
        CreateRenderTargetSetup(setup, count, colors, depth, mipLevel, face, colorLoads, colorStores, depthLoad, depthStore);
        RenderTexture::SetActive(rt, setup, 0);
    }
}

// The surface pointer is only compared here, not read through, because its memory may already be
// freed. A null surface passes, as there is nothing in it that could be stale.
bool IsRenderBufferCurrent(const ScriptingRenderBuffer& buffer)
{
    const RenderSurfaceBase* surface = buffer.surface;
    if (surface == nullptr)
        return true;
    GfxDevice& device = GetGfxDevice();
    if (surface == device.GetBackBufferColorSurface() || surface == device.GetBackBufferDepthSurface())
        return true;
    // The texture it names, not any texture: another one may since have been given the
    // freed surface's address.
    if (const RenderTexture* named = FindTargetTexture(buffer.instanceID))
        if (named->GetColorSurfaceHandle().object == surface || named->GetDepthSurfaceHandle().object == surface ||
            named->GetResolvedColorSurfaceHandle().object == surface)
            return true;
    // A bound surface is alive, but its address may since have gone to another texture's
    // surface: only a buffer naming what is bound now is taken on trust.
    const RenderTexture* active = RenderTexture::GetActive();
    // With no active texture the buffer has to carry ID 0 to get past this point.
    if (buffer.instanceID != (active != nullptr ? active->GetInstanceID() : 0))
        return false;
    for (int i = 0; i < int(kMaxSupportedRenderTargets); ++i)
        if (device.GetActiveRenderColorSurface(i).object == surface)
            return true;
    return device.GetActiveRenderDepthSurface().object == surface;
}

// Reads the surface, so it must still be alive. The search walks the list of render textures and
// answers null for the back buffer or a surface that none of them owns.
RenderTexture* FindRenderTextureOfSurface(const RenderSurfaceBase* surface)
{
    if (surface == nullptr || surface->backBuffer)
        return nullptr;
    for (RenderTexture* rt = RenderTexture::GetFirstInList(); rt != nullptr; rt = rt->GetNextInList())
        if (rt->GetColorSurfaceHandle().object == surface || rt->GetDepthSurfaceHandle().object == surface ||
            rt->GetResolvedColorSurfaceHandle().object == surface)
            return rt;
    return nullptr;
}

bool RenderBuffersAreCurrent(const char* caller, const ScriptingRenderBuffer* colors, int colorCount, const ScriptingRenderBuffer& depth)
{
    // Depth is tested first and the loop ends at the first stale buffer, so a call logs one error
    // however many buffers are stale.
    bool current = IsRenderBufferCurrent(depth);
    for (int i = 0; current && i < colorCount; ++i)
        current = IsRenderBufferCurrent(colors[i]);
    if (!current)
        ErrorString(Format("%s: a RenderBuffer of a RenderTexture released or destroyed since it was taken can't be used.", caller));
    return current;
}

void CreateRenderTargetSetup(GfxRenderTargetSetup& setup, int count, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer& depth,
                             int mipLevel, int face, const int32_t* colorLoads, const int32_t* colorStores, int32_t depthLoad,
                             int32_t depthStore)
{
    // Starts from a fresh setup, so slots past the count hold no leftovers from an earlier use.
    setup = GfxRenderTargetSetup();
    // With render textures disabled the setup points at the back buffer; the buffers and actions
    // passed in are not looked at.
    if (!RenderTexture::IsEnabled())
    {
        GfxDevice& device = GetGfxDevice();
        setup.colorCount = 1;
        setup.color[0] = RenderSurfaceHandle(device.GetBackBufferColorSurface());
        setup.depth = RenderSurfaceHandle(device.GetBackBufferDepthSurface());
        setup.mipLevel = mipLevel;
        setup.cubemapFace = face;
        return;
    }
    // Clamped here as well, since this function can be called directly with an unchecked count.
    count = std::clamp(count, 0, int(kMaxSupportedRenderTargets));
    setup.colorCount = count;
    for (int i = 0; i < count; ++i)
        setup.color[i] = RenderSurfaceHandle(colors[i].surface);
    setup.depth = RenderSurfaceHandle(depth.surface);
    const RenderSurfaceBase* first = count > 0 ? colors[0].surface : nullptr;
    // The first color surface sets the range of mip levels: with 9 levels a request for 12 becomes
    // 8, and a negative one becomes 0. Without a color surface, or with the back buffer, only
    // level 0 remains.
    const int levels = first == nullptr || first->backBuffer ? 1 : CalculateMipMapCount3D(first->width, first->height, 1);
    setup.mipLevel = std::clamp(mipLevel, 0, levels - 1);
    setup.cubemapFace = face;
    for (int i = 0; i < count; ++i)
    {
        // Reads count entries from each array, so the caller has to supply at least that many.
        setup.colorLoadAction[i] = uint8_t(colorLoads[i]);
        setup.colorStoreAction[i] = uint8_t(colorStores[i]);
    }
    setup.depthLoadAction = uint8_t(depthLoad);
    setup.depthStoreAction = uint8_t(depthStore);
}

void SetRenderTargetScript(const ScriptingRenderBuffer* colors, int colorCount, const ScriptingRenderBuffer& depth, int mipLevel, int face,
                           const int32_t* colorLoads, const int32_t* colorStores, int32_t depthLoad, int32_t depthStore)
{
    // Clamped before the check, so that the check and the bind cover the same buffers.
    const int count = std::clamp(colorCount, 0, int(kMaxSupportedRenderTargets));
    if (RenderBuffersAreCurrent(kSetRenderTarget, colors, count, depth))
        Bind(count, colors, depth, mipLevel, face, colorLoads, colorStores, depthLoad, depthStore);
    else
        BindScreen();
}

void SetRenderTargetScript(const ScriptingRenderBuffer& color, const ScriptingRenderBuffer& depth, int mipLevel, int face, int32_t colorLoad,
                           int32_t colorStore, int32_t depthLoad, int32_t depthStore)
{
    // The single buffer and its actions are passed by address as arrays of one element.
    if (RenderBuffersAreCurrent(kSetRenderTarget, &color, 1, depth))
        Bind(1, &color, depth, mipLevel, face, &colorLoad, &colorStore, depthLoad, depthStore);
    else
        BindScreen();
}

void SetRenderTargetScript(const ScriptingRenderBuffer* colors, int colorCount, const ScriptingRenderBuffer& depth, int mipLevel, int face)
{
    const int count = std::clamp(colorCount, 0, int(kMaxSupportedRenderTargets));
    // Before the pending actions are taken: a stale surface is not to be touched.
    if (!RenderBuffersAreCurrent(kSetRenderTarget, colors, count, depth))
    {
        BindScreen();
        return;
    }
    // Only the first count entries are filled, which are the ones CreateRenderTargetSetup reads.
    int32_t loads[kMaxSupportedRenderTargets], stores[kMaxSupportedRenderTargets];
    for (int i = 0; i < count; ++i)
        TakePendingActions(colors[i].surface, loads[i], stores[i]);
    int32_t depthLoad, depthStore;
    TakePendingActions(depth.surface, depthLoad, depthStore);
    // The pending actions are used up by now, even when Bind falls back to the screen.
    Bind(count, colors, depth, mipLevel, face, loads, stores, depthLoad, depthStore);
}

void SetRenderTargetScript(const ScriptingRenderBuffer& color, const ScriptingRenderBuffer& depth, int mipLevel, int face)
{
    // Passing an address selects the array overload above, which takes the pending actions.
    SetRenderTargetScript(&color, 1, depth, mipLevel, face);
}
