#pragma once

// Render targets chosen by scripts: render buffers name a render texture and one of its
// surfaces (or a surface of the screen); these bind one or up to eight colour buffers
// with a depth buffer, with load and store actions given or taken from the surfaces.

#include <cstdint>
#include "Runtime/GfxDevice/RenderSurface.h"

class RenderTexture;

// As the managed side lays it out: 16 bytes per element in arrays.
struct ScriptingRenderBuffer
{
    int32_t instanceID;     // the render texture the surface belongs to; 0 for the screen
    int32_t padding;
    RenderSurfaceBase* surface;
};
static_assert(sizeof(ScriptingRenderBuffer) == 16, "managed render buffers are 16 bytes");

// Whether the buffer's surface is still one of the screen's or of a live render texture's: a
// script may keep a buffer past its texture's release or destruction, and its surface is then
// freed. A buffer that is not is logged as an error, the call's name first.
bool IsRenderBufferCurrent(const ScriptingRenderBuffer& buffer);
// The live render texture one of whose surfaces this is, or null (the screen's, or none).
RenderTexture* FindRenderTextureOfSurface(const RenderSurfaceBase* surface);
bool RenderBuffersAreCurrent(const char* caller, const ScriptingRenderBuffer* colors, int colorCount, const ScriptingRenderBuffer& depth);

void CreateRenderTargetSetup(GfxRenderTargetSetup& setup, int count, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer& depth,
                             int mipLevel, int face, const int32_t* colorLoads, const int32_t* colorStores, int32_t depthLoad,
                             int32_t depthStore);

// Array forms: the first 1 to 8 colour buffers are used. Buffers that are not current are
// refused (logged), their surfaces untouched, and the screen is bound.
void SetRenderTargetScript(const ScriptingRenderBuffer* colors, int colorCount, const ScriptingRenderBuffer& depth, int mipLevel, int face,
                           const int32_t* colorLoads, const int32_t* colorStores, int32_t depthLoad, int32_t depthStore);
void SetRenderTargetScript(const ScriptingRenderBuffer& color, const ScriptingRenderBuffer& depth, int mipLevel, int face, int32_t colorLoad,
                           int32_t colorStore, int32_t depthLoad, int32_t depthStore);
// Without actions: the surfaces' pending ones are taken (and reset) first.
void SetRenderTargetScript(const ScriptingRenderBuffer* colors, int colorCount, const ScriptingRenderBuffer& depth, int mipLevel, int face);
void SetRenderTargetScript(const ScriptingRenderBuffer& color, const ScriptingRenderBuffer& depth, int mipLevel, int face);
