/*
 * Creates, fills and frees the GL objects behind render targets. A colour or depth creator picks
 * the internal format, CreateUpdateRenderSurface fills the surface and reserves a texture name,
 * and InitRenderSurfaceGLES then gives that texture, or a new renderbuffer, its storage. The order
 * matters: storage needs the name to exist, and a late change of format has to land between the
 * two steps. A surface flagged as never used leaves after the first step without a GL object.
 * Surfaces refer to textures by ID; the GL name lives in the texture record which that ID leads
 * to.
 */
#include "Runtime/GfxDevice/opengles/RenderSurfacesGLES.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/FormatGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace gles
{
RenderSurfaceGLES* AllocRenderSurface() { return ORLIM_NEW(RenderSurfaceGLES, kMemGfxDevice)(); }

// Pairs with AllocRenderSurface: both must use the same memory label. Null is accepted.
void DeallocRenderSurface(RenderSurfaceGLES* surface)
{
    if (surface != nullptr)
        ORLIM_DELETE(surface, kMemGfxDevice);
}

// Reads the create flag rather than the dummy field, so it works on the base type; both are set
// together wherever a dummy is made.
bool IsDummySurface(const RenderSurfaceBase* surface) { return surface != nullptr && (surface->flags & kSurfaceCreateNeverUsed) != 0; }

// The size and back buffer state are kept, but no texture ID or renderbuffer is set, so destroying
// a dummy frees only the surface itself.
RenderSurfaceGLES* CreateDummySurface(bool color, const RenderSurfaceDesc& desc)
{
    RenderSurfaceGLES* surface = AllocRenderSurface();
    surface->samples = 1;
    surface->colorSurface = color;
    surface->width = desc.width;
    surface->height = desc.height;
    surface->backBuffer = desc.backBuffer != 0;
    surface->flags = kSurfaceCreateNeverUsed;
    surface->dummy = true;
    return surface;
}

// Passing an existing surface resets every field first. The old texture ID and renderbuffer name
// are dropped without being deleted, so the caller has to release them beforehand or pass them in
// again.
RenderSurfaceGLES* CreateUpdateRenderSurface(ApiGLES& api, RenderSurfaceGLES* surface, bool color, TextureDimension dim, TextureID texture,
                                             uint32_t renderbuffer, uint32_t internalFormat, uint32_t flags, const RenderSurfaceDesc& desc)
{
    if (surface == nullptr)
        surface = AllocRenderSurface();
    else
        *surface = RenderSurfaceGLES();
    surface->colorSurface = color;
    surface->width = desc.width;
    surface->height = desc.height;
    surface->backBuffer = desc.backBuffer != 0;
    if (flags & kSurfaceCreateNeverUsed)
    {
        surface->samples = 1;
        surface->flags = kSurfaceCreateNeverUsed;
        surface->dummy = true;
        return surface;
    }
    surface->depth = desc.depth;
    surface->dimension = dim;
    surface->flags = flags;
    // The sample count is forced into what the device offers: with a maximum of 4, a request for 8
    // becomes 4 and a request for 0 becomes 1.
    const int maxSamples = gGraphicsCaps.hasMultiSample ? std::max(gGraphicsCaps.gles.maxSamples, 1) : 1;
    surface->samples = std::clamp(desc.samples, 1, maxSamples);
    surface->textureID = texture;
    surface->renderbuffer = renderbuffer;
    surface->internalFormat = internalFormat;
    // Only a name is reserved here, and only if the record has none yet; a surface that was handed
    // a renderbuffer needs no texture name.
    if (texture.m_ID != 0 && renderbuffer == 0)
    {
        TextureRecordGLES* record = GetOrCreateTextureRecord(texture);
        if (record->name == 0)
            record->name = api.GenTexture(dim);
    }
    return surface;
}

void InitRenderTextureStorage(ApiGLES& api, uint32_t name, TextureDimension dim, uint32_t internalFormat, int width, int height, int depth,
                              bool mipmaps, int samples)
{
    const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
    const GLenum target = api.translate->TextureTarget(dim);
    // Depth lengthens the mip chain only for 3D textures, since only there does it shrink from
    // level to level.
    const int mips = mipmaps ? FullMipCount(width, height, dim == kTexDim3D ? depth : 1) : 1;
    api.BindTexture(name, dim);
    // Immutable storage covers the whole mip chain in one call, and all six faces of a cube. It
    // can't be respecified later, so another size or format needs a new texture name.
    if (caps.hasTextureStorage && api.fn.glTexStorage2D != nullptr)
    {
        if (dim == kTexDim3D && api.fn.glTexStorage3D != nullptr)
            api.fn.glTexStorage3D(target, mips, internalFormat, width, height, std::max(depth, 1));
        else if (dim == kTexDim2D && samples >= 2 && caps.hasTextureMultisample && api.fn.glTexStorage2DMultisample != nullptr)
            api.fn.glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, internalFormat, width, height, GL_TRUE);
        else
            api.fn.glTexStorage2D(target, mips, internalFormat, width, height);
        return;
    }
    // Without immutable storage each level is specified by itself. The null data pointer allocates
    // without uploading, but GL still wants a format and type that fit the internal format.
    const GLenum type = DataTypeFromFullInternal(internalFormat);
    const GLenum format = TextureFormatFromFullInternal(internalFormat);
    const GLenum base = BaseInternalFormatForTexImage(internalFormat);
    for (int m = 0; m < mips; ++m)
    {
        // Each side stops at 1 while longer ones go on halving: level 7 of a 256x64 target is 2x1,
        // because 64 >> 7 is 0.
        const int w = std::max(width >> m, 1), h = std::max(height >> m, 1), d = std::max(depth >> m, 1);
        if (dim == kTexDim3D && api.fn.glTexImage3D != nullptr)
            api.fn.glTexImage3D(target, m, base, w, h, d, 0, format, type, nullptr);
        else if (dim == kTexDimCUBE)
            for (int face = 0; face < 6; ++face)
                api.fn.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, m, base, w, h, 0, format, type, nullptr);
        else
            api.fn.glTexImage2D(target, m, base, w, h, 0, format, type, nullptr);
    }
}

// The texture path is taken when the ID has a record with a GL name; otherwise the surface falls
// back to a renderbuffer.
void InitRenderSurfaceGLES(ApiGLES& api, RenderSurfaceGLES* surface)
{
    const TextureRecordGLES* record = surface->textureID.m_ID != 0 ? FindTextureRecord(surface->textureID) : nullptr;
    const TextureDimension dim = static_cast<TextureDimension>(surface->dimension);
    GetRealGfxDevice().SetTexture(kShaderFragment, 0, 0, record != nullptr ? surface->textureID : TextureID(), dim,
                                  std::numeric_limits<float>::infinity());
    if (record != nullptr && record->name != 0)
    {
        // An eye texture's storage is the VR device's to supply when it has one for the surface.
        IVRDevice* vr = (surface->flags & kSurfaceCreateVR) != 0 ? GetIVRDevice() : nullptr;
        // A true result means the device has supplied the storage, so allocating here as well
        // would specify the same texture twice.
        if (vr == nullptr || !vr->CreateEyeTexture(reinterpret_cast<void*>(static_cast<uintptr_t>(record->name)), surface, nullptr, nullptr))
            InitRenderTextureStorage(api, record->name, dim, surface->internalFormat, surface->width, surface->height, surface->depth,
                                     (surface->flags & kSurfaceCreateMipmap) != 0, surface->samples);
        // Multisampled textures have no sampler state in GL, so filter and wrap are set only below
        // two samples.
        if (dim == kTexDim2D && surface->samples < 2)
            api.TextureSampler(record->name, dim, kTexFilterBilinear, kTexWrapClamp, 1, false);
        return;
    }
    // A renderbuffer passed in by the caller is taken as it is, without new storage.
    if (surface->renderbuffer == 0)
        surface->renderbuffer = api.CreateRenderbuffer(surface->samples, surface->internalFormat, surface->width, surface->height);
}

RenderSurfaceGLES* CreateColorRenderSurfaceFull(ApiGLES& api, RenderTextureFormat format, TextureID texture, uint32_t renderbuffer,
                                                TextureDimension dim, uint32_t flags, const RenderSurfaceDesc& desc)
{
    uint32_t internal = FullInternalFormat(format);
    RenderSurfaceGLES* surface = CreateUpdateRenderSurface(api, nullptr, true, dim, texture, renderbuffer, internal, flags, desc);
    // Must return before the init step, which would find no texture on a dummy and create a
    // renderbuffer for it.
    if (surface->dummy)
        return surface;
    // Replaces the format chosen above before any storage exists; after the init call it would no
    // longer match the texture.
    if (flags & kSurfaceCreateSRGB)
        surface->internalFormat = gGraphicsCaps.gles.sRGBAlphaFormat;
    InitRenderSurfaceGLES(api, surface);
    return surface;
}

RenderSurfaceGLES* CreateDepthRenderSurfaceFull(ApiGLES& api, DepthBufferFormat format, TextureID texture, uint32_t renderbuffer,
                                                TextureDimension dim, uint32_t flags, const RenderSurfaceDesc& desc)
{
    const uint32_t internal = FullInternalFormat(format);
    RenderSurfaceGLES* surface = CreateUpdateRenderSurface(api, nullptr, false, dim, texture, renderbuffer, internal, flags, desc);
    if (surface->dummy)
        return surface;
    InitRenderSurfaceGLES(api, surface);
    const TextureRecordGLES* record = surface->textureID.m_ID != 0 ? FindTextureRecord(surface->textureID) : nullptr;
    if (record != nullptr && record->name != 0 && (flags & kSurfaceCreateShadowmap) &&
        (surface->samples < 2 || gGraphicsCaps.gles.hasTextureMultisample))
    {
        // Compare mode makes a shadow sampler return the result of the depth test: a reference of
        // 0.4 against a stored 0.5 passes. glTexParameteri acts on the bound texture, hence the
        // bind first.
        const GLenum target = api.translate->TextureTarget(dim);
        api.BindTexture(record->name, dim);
        api.fn.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        api.fn.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    return surface;
}

// The surface owns its texture ID and renderbuffer even when the caller supplied them, so both go
// with it.
void DestroyRenderSurface(ApiGLES& api, RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    // The VR device lets go of an eye texture before its texture goes.
    if ((surface->flags & kSurfaceCreateVR) != 0 && GetIVRDevice() != nullptr)
        GetIVRDevice()->ReleaseEyeTexture(nullptr, surface);
    if (surface->textureID.m_ID != 0)
        GetRealGfxDevice().DeleteTexture(surface->textureID);
    if (surface->renderbuffer != 0)
        api.DeleteRenderbuffer(surface->renderbuffer);
    DeallocRenderSurface(surface);
}

// Gives a GL name a texture ID, taking the surface's own ID if it has one. A newly made ID is
// returned but not stored in the surface. With name 0 an existing record is left alone, and
// without any ID the result is the empty ID.
TextureID TextureIDFromSurface(RenderSurfaceGLES* surface, uint32_t name, TextureDimension)
{
    TextureID id = surface != nullptr ? surface->textureID : TextureID();
    if (id.m_ID == 0 && name != 0)
        id = GetRealGfxDevice().CreateTextureID();
    if (id.m_ID == 0)
        return TextureID();
    if (name != 0)
        GetOrCreateTextureRecord(id)->name = name;
    return id;
}

// Format 0 is the answer for a null or dummy surface and also for back buffer layouts not matched
// below.
RenderTextureFormat GetFramebufferColorFormat(ApiGLES& api, const RenderSurfaceBase* color)
{
    const RenderSurfaceGLES* surface = static_cast<const RenderSurfaceGLES*>(color);
    if (surface == nullptr || surface->dummy || IsDummySurface(surface))
        return static_cast<RenderTextureFormat>(0);
    if (!surface->backBuffer)
        return OrlimRTFormatFromInternal(surface->internalFormat);
    // The back buffer's format is worked out from its channel sizes: 5, 6, 5, 0 gives format 4,
    // while 8, 8, 8, 8 matches no test and gives 0.
    const FramebufferInfoGLES info = api.GetFramebufferInfo();
    const int bits[4] = { info.redBits, info.greenBits, info.blueBits, info.alphaBits };
    auto is = [&bits](int r, int g, int b, int a) { return bits[0] == r && bits[1] == g && bits[2] == b && bits[3] == a; };
    if (is(4, 4, 4, 4))
        return static_cast<RenderTextureFormat>(5);
    if (is(5, 6, 5, 0))
        return static_cast<RenderTextureFormat>(4);
    if (is(5, 5, 5, 1))
        return static_cast<RenderTextureFormat>(6);
    return static_cast<RenderTextureFormat>(0);
}
}
