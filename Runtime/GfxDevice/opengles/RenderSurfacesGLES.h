#pragma once

// Render surfaces of the GL ES / GL core device: a GL texture when the render texture
// has one, a renderbuffer when it is never sampled, or a dummy that stands for a
// missing buffer and owns nothing.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"

class ApiGLES;
enum RenderTextureFormat : int;
enum DepthBufferFormat : int;

struct RenderSurfaceDesc
{
    int width = 0, height = 0, depth = 1, samples = 1;
    int backBuffer = 0;
};

namespace gles
{
RenderSurfaceGLES* CreateColorRenderSurfaceFull(ApiGLES& api, RenderTextureFormat format, TextureID texture, uint32_t renderbuffer,
                                                TextureDimension dim, uint32_t flags, const RenderSurfaceDesc& desc);
RenderSurfaceGLES* CreateDepthRenderSurfaceFull(ApiGLES& api, DepthBufferFormat format, TextureID texture, uint32_t renderbuffer,
                                                TextureDimension dim, uint32_t flags, const RenderSurfaceDesc& desc);
RenderSurfaceGLES* CreateUpdateRenderSurface(ApiGLES& api, RenderSurfaceGLES* surface, bool color, TextureDimension dim, TextureID texture,
                                             uint32_t renderbuffer, uint32_t internalFormat, uint32_t flags, const RenderSurfaceDesc& desc);
void InitRenderSurfaceGLES(ApiGLES& api, RenderSurfaceGLES* surface);
void DestroyRenderSurface(ApiGLES& api, RenderSurfaceGLES* surface);
RenderSurfaceGLES* AllocRenderSurface();
void DeallocRenderSurface(RenderSurfaceGLES* surface);
RenderSurfaceGLES* CreateDummySurface(bool color, const RenderSurfaceDesc& desc);
bool IsDummySurface(const RenderSurfaceBase* surface);
TextureID TextureIDFromSurface(RenderSurfaceGLES* surface, uint32_t name, TextureDimension dim);
// GL storage for a render texture: every mip level (or one) of every face or slice.
void InitRenderTextureStorage(ApiGLES& api, uint32_t name, TextureDimension dim, uint32_t internalFormat, int width, int height, int depth,
                              bool mipmaps, int samples);
// The render-texture format of the bound framebuffer's first colour buffer.
RenderTextureFormat GetFramebufferColorFormat(ApiGLES& api, const RenderSurfaceBase* color);
}
