/*
 * Creates, binds, resolves and destroys render surfaces for the GL device through the EXT
 * framebuffer-object entry points. The GfxDeviceGL methods at the end make two framebuffers on
 * first use, one for rendering and one as a helper for copies, and hand their names to the free
 * functions that do the work. SetRenderTargetGL keeps a process-wide record of the active targets,
 * which lets it skip repeated bindings and which the query, grab and destroy functions read. A
 * surface holds its pixels in a texture or a renderbuffer, while back-buffer surfaces stand for
 * the default framebuffer and have neither.
 */
#include "Runtime/GfxDevice/opengl/RenderSurfaceGL.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/TexturesGL.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"

// The framebuffer that stands for the back buffer. With 0 that is the window's own framebuffer;
// any other value is an off-screen framebuffer object, which GrabIntoRenderTextureGL has to tell
// apart.
unsigned gDefaultFBOGL = 0;

namespace
{
    // The three arguments TexImage2D needs for a format. Storage is allocated with a null pixel
    // pointer, so format and type carry no data here but must still form a combination GL accepts.
    struct ColorFormatGL
    {
        GLenum internal, format, type;
    };

    // Indexed directly by the render texture format number, so rows may not be reordered or
    // dropped: format 13, for example, is the RG16F row. All-zero rows hold the place of formats
    // that have no GL description here.
    const ColorFormatGL kColorFormatsGL[] = {
        { GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE },
        { 0, 0, 0 },
        { GL_RGBA16F_ARB, GL_BGRA, GL_HALF_FLOAT },
        { 0, 0, 0 },
        { GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5 },
        { GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4 },
        { GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1 },
        { 0, 0, 0 },
        { GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_10_10_10_2 },
        { 0, 0, 0 },
        { 0, 0, 0 },
        { GL_RGBA32F_ARB, GL_BGRA, GL_FLOAT },
        { GL_RG32F, GL_RG, GL_FLOAT },
        { GL_RG16F, GL_RG, GL_HALF_FLOAT },
        { GL_R32F, GL_RED, GL_FLOAT },
        { GL_R16F, GL_RED, GL_HALF_FLOAT },
        { GL_R8, GL_RED, GL_UNSIGNED_BYTE },
    };
    const int kColorFormatCountGL = sizeof(kColorFormatsGL) / sizeof(kColorFormatsGL[0]);

    // Gives an all-zero row for a number outside the table. The sRGB flag changes only format 0,
    // whose internal format becomes GL_SRGB8_ALPHA8; on other formats, such as the half-float row
    // 2, the flag has no effect.
    ColorFormatGL ColorFormatOf(int format, unsigned flags)
    {
        if (format < 0 || format >= kColorFormatCountGL)
            return ColorFormatGL{ 0, 0, 0 };
        ColorFormatGL row = kColorFormatsGL[format];
        if (format == 0 && (flags & kSurfaceCreateSRGB) != 0)
            row.internal = GL_SRGB8_ALPHA8;
        return row;
    }

    // Depth format 1 gives 16 bits and 2 gives packed depth and stencil. Without packed support,
    // format 2 falls through to plain 24-bit depth, so the surface then has no stencil bits. Every
    // other value also ends at 24 bits.
    ColorFormatGL DepthFormatOf(int depthFormat)
    {
        if (depthFormat == 1)
            return ColorFormatGL{ GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE };
        if (depthFormat == 2 && gGraphicsCaps.gl.hasPackedDepthStencil)
            return ColorFormatGL{ GL_DEPTH24_STENCIL8_EXT, GL_DEPTH_STENCIL_EXT, GL_UNSIGNED_INT_24_8_EXT };
        return ColorFormatGL{ GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE };
    }

    // The process-wide record of what is attached where.
    RenderSurfaceBase* s_ActiveColorTargets[kMaxSupportedRenderTargets] = {};
    // Zero means nothing is recorded. SetRenderTargetGL clamps its count to at least 1, so a zero
    // here can't match and the next call does a full bind.
    int s_ActiveColorTargetCount = 0;
    RenderSurfaceBase* s_ActiveDepthTarget = nullptr;
    int s_ActiveMip = 0;
    int s_ActiveFace = -1;
    // How many colour attachments the render framebuffer still carries. It differs from the active
    // count after a switch to the back buffer: after three off-screen targets the active count
    // becomes 1 while this stays 3, so the next off-screen bind knows to detach all three.
    int s_AttachedColorTargetCount = 0;

    // The cast is unchecked, so these functions may run only while the real device is a
    // GfxDeviceGL.
    GfxDeviceGL& Device() { return static_cast<GfxDeviceGL&>(GetRealGfxDevice()); }

    RenderSurfaceGL* AsGL(RenderSurfaceHandle handle) { return static_cast<RenderSurfaceGL*>(handle.object); }

    unsigned TextureName(const RenderSurfaceBase& surface)
    {
        return static_cast<unsigned>(TextureIdMap::QueryNativeTexture(surface.textureID));
    }

    // Relies on the six cube face enums being consecutive, and clamps what is out of range: -1
    // gives positive X, 2 gives positive Y and 7 gives negative Z.
    GLenum FaceTarget(int face)
    {
        if (face < 0)
            return GL_TEXTURE_CUBE_MAP_POSITIVE_X;
        if (face > 5)
            return GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
        return GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
    }

    // The range check comes before the table lookup. A dimension outside 0 to 4, or one whose
    // table entry is 0, is treated as a plain 2D texture.
    unsigned TargetOf(int dim)
    {
        const unsigned target = dim >= 0 && dim <= 4 ? GetGLTextureDimensionTable()[dim] : 0;
        return target != 0 ? target : GL_TEXTURE_2D;
    }

    // TexImage2D, GenerateMipmapEXT and CopyTexSubImage2D act on whatever texture is bound, so
    // callers run this first. The binding goes through the device's SetTexture instead of a direct
    // GL call.
    void BindOnUnit0(const RenderSurfaceGL& surface, int dim)
    {
        Device().SetTexture(kShaderFragment, 0, 0, surface.textureID, static_cast<TextureDimension>(dim), INFINITY);
    }

    // Fills in what colour and depth surfaces share; the caller sets the format. The GL name of a
    // valid texture is made here, so that TextureName can look it up afterwards. No pixel storage
    // is allocated yet.
    RenderSurfaceGL* NewSurface(TextureID texture, int width, int height, int samples, unsigned flags, bool color)
    {
        RenderSurfaceGL* surface = ORLIM_NEW(RenderSurfaceGL, kMemGfxDevice)();
        surface->textureID = texture;
        surface->width = width;
        surface->height = height;
        surface->samples = samples;
        surface->flags = flags;
        surface->colorSurface = color;
        if (texture.IsValid())
            TextureIdMapGL_QueryOrCreate(texture);
        return surface;
    }
}

// The backBuffer flag makes SetRenderTargetGL bind gDefaultFBOGL rather than attach anything, and
// makes DestroyRenderSurfaceGL leave the object alone, so its release is up to whoever holds the
// pointer.
RenderSurfaceBase* CreateBackBufferColorSurfaceGL()
{
    RenderSurfaceGL* surface = ORLIM_NEW(RenderSurfaceGL, kMemGfxDevice)();
    surface->samples = 1;
    surface->backBuffer = true;
    surface->colorSurface = true;
    surface->format = 0;
    return surface;
}

RenderSurfaceBase* CreateBackBufferDepthSurfaceGL()
{
    RenderSurfaceGL* surface = ORLIM_NEW(RenderSurfaceGL, kMemGfxDevice)();
    surface->samples = 1;
    surface->backBuffer = true;
    surface->format = 0;
    return surface;
}

// An empty handle means the format or render-to-texture is unsupported. Otherwise the storage is
// one of four kinds: an eye texture from the VR device, an optional dummy buffer for depth
// formats, a texture image, or a renderbuffer when no texture was given.
RenderSurfaceHandle CreateRenderColorSurfaceGL(TextureID texture, int width, int height, int samples, int dimension, unsigned flags, int format)
{
    // The range tests have to precede the last one, which uses format as an array index.
    if (!gGraphicsCaps.hasRenderToTexture || format < 0 || format >= kRTFormatCount || !gGraphicsCaps.supportsRenderTextureFormat[format])
        return RenderSurfaceHandle();
    RenderSurfaceGL* surface = NewSurface(texture, width, height, samples, flags, true);
    surface->format = format;
    surface->dim = dimension;

    // When the VR device accepts the texture it supplies the storage, so none is allocated here.
    // If there is no device or it declines, creation goes on as for an ordinary surface.
    if ((flags & kSurfaceCreateVR) != 0 && GetIVRDevice() != nullptr &&
        GetIVRDevice()->CreateEyeTexture(reinterpret_cast<void*>(static_cast<uintptr_t>(TextureName(*surface))), surface, nullptr, nullptr))
        return RenderSurfaceHandle(surface);

    if (IsDepthRTFormat(format))
    {
        // Some drivers want a colour buffer beside a depth-only target.
        if (gGraphicsCaps.gl.needsColorBufferForDepthRT)
        {
            g_GL->GenRenderbuffersEXT(1, &surface->renderBuffer);
            g_GL->BindRenderbufferEXT(GL_RENDERBUFFER_EXT, surface->renderBuffer);
            g_GL->RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
        }
        return RenderSurfaceHandle(surface);
    }

    const ColorFormatGL row = ColorFormatOf(format, flags);
    if (texture.IsValid())
    {
        BindOnUnit0(*surface, dimension);
        if (dimension == 4)
        {
            // All six faces get the same size and format, since a cube map is incomplete
            // otherwise. Mipmaps are generated once, after the last face, because the call covers
            // the whole cube.
            for (int face = 0; face < 6; ++face)
                g_GL->TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, row.internal, width, height, 0, row.format, row.type, nullptr);
            if ((flags & kSurfaceCreateMipmap) != 0)
                g_GL->GenerateMipmapEXT(GL_TEXTURE_CUBE_MAP);
        }
        else
        {
            const unsigned target = TargetOf(dimension);
            g_GL->TexImage2D(target, 0, row.internal, width, height, 0, row.format, row.type, nullptr);
            if ((flags & kSurfaceCreateMipmap) != 0)
                g_GL->GenerateMipmapEXT(target);
        }
        return RenderSurfaceHandle(surface);
    }

    // The sample count is capped by the hardware limit: 8 requested with a limit of 4 gives 4. A
    // result of 0 or less returns a valid surface that has no renderbuffer storage.
    const int n = std::min(samples, gGraphicsCaps.gl.maxAASamples);
    if (n <= 0)
        return RenderSurfaceHandle(surface);
    g_GL->GenRenderbuffersEXT(1, &surface->renderBuffer);
    g_GL->BindRenderbufferEXT(GL_RENDERBUFFER_EXT, surface->renderBuffer);
    if (n == 1)
    {
        g_GL->RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, row.internal, width, height);
        return RenderSurfaceHandle(surface);
    }
    for (int attempt = 0; attempt < n; ++attempt)
    {
        g_GL->RenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, n, row.internal, width, height);
        if (g_GL->GetError() == GL_NO_ERROR)
            break;
    }
    return RenderSurfaceHandle(surface);
}

// With a texture, depth goes into a sampled 2D texture and samples is only recorded. Without one
// it goes into a renderbuffer, multisampled if possible. Format 0 without a texture yields a
// surface with no storage, which binds as no depth at all.
RenderSurfaceHandle CreateRenderDepthSurfaceGL(TextureID texture, int width, int height, int samples, unsigned flags, int depthFormat)
{
    if (!gGraphicsCaps.hasRenderToTexture)
        return RenderSurfaceHandle();
    RenderSurfaceGL* surface = NewSurface(texture, width, height, samples, flags, false);
    surface->format = depthFormat;

    if (texture.IsValid())
    {
        BindOnUnit0(*surface, 2);
        ColorFormatGL row = DepthFormatOf(depthFormat);
        // On drivers flagged for faulty packed depth-stencil the texture is made depth only.
        // SetRenderTargetGL tests the same flag and doesn't attach the texture as stencil.
        if (gGraphicsCaps.gl.buggyPackedDepthStencil && row.internal == GL_DEPTH24_STENCIL8_EXT)
            row = ColorFormatGL{ GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE };
        g_GL->TexImage2D(GL_TEXTURE_2D, 0, row.internal, width, height, 0, row.format, row.type, nullptr);
        // Only level 0 exists, and GL's default minification filter expects mipmaps, so without
        // this the texture would be incomplete and could not be sampled properly.
        g_GL->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        g_GL->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        g_GL->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g_GL->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if ((flags & kSurfaceCreateShadowmap) != 0)
        {
            // Makes a shadow sampler return the result of the comparison instead of the stored
            // depth: 1 where the reference is less than or equal to the texel, else 0.
            g_GL->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
            g_GL->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        return RenderSurfaceHandle(surface);
    }
    if (depthFormat == 0)
        return RenderSurfaceHandle(surface);

    const GLenum internal = DepthFormatOf(depthFormat).internal;
    g_GL->GenRenderbuffersEXT(1, &surface->renderBuffer);
    g_GL->BindRenderbufferEXT(GL_RENDERBUFFER_EXT, surface->renderBuffer);
    // Lowers the sample count until the driver accepts it. With 8 requested and a limit of 4 it
    // tries 4, 3 and 2 samples, then falls back to ordinary storage at 1, whose result is not
    // checked. A starting count below 1 skips the loop and allocates nothing.
    for (int n = std::min(samples, gGraphicsCaps.gl.maxAASamples); n >= 1; --n)
    {
        if (n == 1)
        {
            g_GL->RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, internal, width, height);
            break;
        }
        g_GL->RenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, n, internal, width, height);
        if (g_GL->GetError() == GL_NO_ERROR)
            break;
    }
    return RenderSurfaceHandle(surface);
}

// Returns false when the request equals the recorded state and GL was left untouched, true after a
// bind. The colors array needs at least one entry even for a count of 0, because the count is
// clamped to 1 and entry 0 is read. That first entry alone decides between back buffer and
// off-screen framebuffer.
bool SetRenderTargetGL(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mip, int face, unsigned framebuffer)
{
    count = std::clamp(count, 1, static_cast<int>(kMaxSupportedRenderTargets));
    // Surfaces are compared by pointer, and mip and face count too: drawing into the next face of
    // the same cube map is a change and must attach again.
    bool same = count == s_ActiveColorTargetCount && depth.object == s_ActiveDepthTarget && mip == s_ActiveMip && face == s_ActiveFace;
    for (int i = 0; same && i < count; ++i)
        same = colors[i].object == s_ActiveColorTargets[i];
    if (same)
        return false;

    GfxDevice& device = GetRealGfxDevice();
    if (device.GetFrameStats().IsGatheringStats())
        ++device.GetFrameStats().GetStateStats().renderTexture;

    RenderSurfaceGL* color0 = AsGL(colors[0]);
    // The default framebuffer has its own attachments, so neither the depth argument nor the
    // framebuffer argument is used in this branch.
    if (color0 != nullptr && color0->backBuffer)
        g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, gDefaultFBOGL);
    else
    {
        g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        // Attachments stay on a framebuffer object until replaced. Going from three targets to one
        // would otherwise leave numbers 1 and 2 attached, with sizes that may not suit the new
        // target.
        for (int i = 0; i < s_AttachedColorTargetCount; ++i)
            g_GL->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_TEXTURE_2D, 0, 0);
        s_AttachedColorTargetCount = count;

        GLenum drawBuffers[kMaxSupportedRenderTargets];
        bool hasColor = true;
        for (int i = 0; i < count; ++i)
        {
            const RenderSurfaceGL* surface = AsGL(colors[i]);
            const GLenum attachment = GL_COLOR_ATTACHMENT0_EXT + i;
            // A texture takes precedence over a renderbuffer. A surface with neither, or a null
            // entry, gets an empty attachment and GL_NONE as its draw buffer, which keeps later
            // targets at their own index.
            const unsigned name = surface != nullptr && surface->textureID.IsValid() ? TextureName(*surface) : 0;
            if (name != 0)
            {
                const GLenum target = surface->dim == 4 ? FaceTarget(face) : GL_TEXTURE_2D;
                g_GL->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, target, name, mip);
                drawBuffers[i] = attachment;
            }
            else if (surface != nullptr && surface->renderBuffer != 0)
            {
                g_GL->FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT, surface->renderBuffer);
                drawBuffers[i] = attachment;
            }
            else
            {
                g_GL->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_2D, 0, 0);
                drawBuffers[i] = GL_NONE;
                if (i == 0)
                    hasColor = false;
            }
        }
        // A single target, or hardware limited to one, uses the plain call, and then only the
        // first attachment is drawn to.
        if (count >= 2 && gGraphicsCaps.maxMRTs > 1)
            g_GL->DrawBuffersARB(count, drawBuffers);
        else
            g_GL->DrawBuffer(drawBuffers[0]);
        // Without a first colour attachment, as in a depth-only pass, the read buffer must be
        // GL_NONE too, or the EXT rules count the framebuffer as incomplete.
        g_GL->ReadBuffer(hasColor ? GL_COLOR_ATTACHMENT0_EXT : GL_NONE);

        const RenderSurfaceGL* depthSurface = AsGL(depth);
        const bool packed = gGraphicsCaps.gl.hasPackedDepthStencil && depthSurface != nullptr && depthSurface->format == 2;
        const unsigned depthName = depthSurface != nullptr && depthSurface->textureID.IsValid() ? TextureName(*depthSurface) : 0;
        const bool color0Texture = color0 != nullptr && color0->textureID.IsValid();
        // Stencil is detached first because only a packed depth surface attaches it again below. A
        // switch from packed depth to plain depth would otherwise keep the old stencil buffer.
        g_GL->FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
        // The order of the tests matters: a nonzero depthName implies a depth surface, so the
        // dereference at the end can't be reached with a null pointer.
        if (depthName == 0 || (gGraphicsCaps.gl.buggyPackedDepthStencil && color0Texture && depthSurface->format == 2))
        {
            const unsigned renderBuffer = depthSurface != nullptr ? depthSurface->renderBuffer : 0;
            g_GL->FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, renderBuffer);
            if (packed)
                g_GL->FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, renderBuffer);
        }
        else
        {
            g_GL->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depthName, 0);
            if (packed && !gGraphicsCaps.gl.buggyPackedDepthStencil)
                g_GL->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D, depthName, 0);
        }
    }

    // Automatic mipmaps are made when rendering leaves the texture.
    const RenderSurfaceGL* previous = static_cast<const RenderSurfaceGL*>(s_ActiveColorTargets[0]);
    // Both bits of 0x82 have to be set; flags of 0x80 alone give 0x80 and skip this. The step sits
    // between the new bind and the update of the record, as it needs the old surface from the
    // record, and the texture should no longer be the one being drawn into.
    if (previous != nullptr && (previous->flags & 0x82) == 0x82 && previous->textureID.IsValid())
    {
        BindOnUnit0(*previous, previous->dim);
        g_GL->GenerateMipmapEXT(TargetOf(previous->dim));
    }

    // Slots past the count are cleared, so GetActiveRenderColorSurfaceGL returns an empty handle
    // for them and no stale pointer stays behind.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        s_ActiveColorTargets[i] = i < count ? colors[i].object : nullptr;
    s_ActiveColorTargetCount = count;
    s_ActiveDepthTarget = depth.object;
    s_ActiveMip = mip;
    s_ActiveFace = face;
    return true;
}

// An empty record counts as having colour, like the back buffer. Only a first target with a depth
// format gives false.
bool IsActiveRenderTargetWithColorGL()
{
    const RenderSurfaceGL* color0 = static_cast<const RenderSurfaceGL*>(s_ActiveColorTargets[0]);
    return color0 == nullptr || color0->backBuffer || !IsDepthRTFormat(color0->format);
}

RenderSurfaceHandle GetActiveRenderColorSurfaceGL(int index)
{
    return index >= 0 && index < kMaxSupportedRenderTargets ? RenderSurfaceHandle(s_ActiveColorTargets[index]) : RenderSurfaceHandle();
}

RenderSurfaceHandle GetActiveRenderDepthSurfaceGL() { return RenderSurfaceHandle(s_ActiveDepthTarget); }
int GetActiveRenderTargetCountGL() { return s_ActiveColorTargetCount; }

// Forgets the record without any GL call, so the next SetRenderTargetGL binds in full. As the
// attached count is zeroed too, that call detaches nothing left over from earlier targets.
void ResetActiveRenderTargetsGL()
{
    for (RenderSurfaceBase*& target : s_ActiveColorTargets)
        target = nullptr;
    s_ActiveColorTargetCount = 0;
    s_ActiveDepthTarget = nullptr;
    s_ActiveMip = 0;
    s_ActiveFace = -1;
    s_AttachedColorTargetCount = 0;
}

// Resolves a colour renderbuffer into a texture with a framebuffer blit: framebufferA carries the
// source and framebufferB the destination. Other combinations log a warning and change nothing. On
// return framebufferA is bound for both reading and drawing.
void ResolveColorSurfaceGL(RenderSurfaceHandle source, RenderSurfaceHandle dest, unsigned framebufferA, unsigned framebufferB)
{
    const RenderSurfaceGL* src = AsGL(source);
    const RenderSurfaceGL* dst = AsGL(dest);
    if (src == nullptr || dst == nullptr || !src->colorSurface || !dst->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const unsigned destName = dst->textureID.IsValid() ? TextureName(*dst) : 0;
    if (src->renderBuffer == 0 || destName == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebufferA);
    g_GL->FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, src->renderBuffer);
    g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebufferB);
    g_GL->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, destName, 0);
    g_GL->BindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, framebufferA);
    g_GL->BindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, framebufferB);
    // Read and draw buffers belong to the framebuffer bound for that use, so they are set after
    // the two binds above. GL also requires equal source and destination sizes when the source is
    // multisampled.
    g_GL->ReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    g_GL->DrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    g_GL->BlitFramebufferEXT(0, 0, src->width, src->height, 0, 0, dst->width, dst->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Detaching the texture keeps the helper framebuffer from holding on to it after the resolve.
    g_GL->FramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebufferA);
}

// Copies the current depth into the texture of the depth surface. Without blit support the copy
// reads the framebuffer bound at the time; otherwise framebufferA is the source, with the
// attachments it already has, and framebufferB receives the texture. A surface without a texture
// is ignored.
void ResolveDepthIntoTextureGL(RenderSurfaceHandle color, RenderSurfaceHandle depth, unsigned framebufferA, unsigned framebufferB)
{
    const RenderSurfaceGL* depthSurface = AsGL(depth);
    if (depthSurface == nullptr || !depthSurface->textureID.IsValid())
        return;
    const unsigned depthName = TextureName(*depthSurface);
    const int width = depthSurface->width, height = depthSurface->height;
    if (!gGraphicsCaps.gl.hasFramebufferBlit)
    {
        BindOnUnit0(*depthSurface, 2);
        g_GL->CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
        return;
    }
    const RenderSurfaceGL* colorSurface = AsGL(color);
    // Only a colour surface that lives purely in a renderbuffer is attached next to the depth
    // texture. The blit itself copies depth alone, so its colour is not written.
    const bool attachColor = colorSurface != nullptr && !colorSurface->textureID.IsValid() && colorSurface->renderBuffer != 0;
    g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebufferB);
    if (attachColor)
        g_GL->FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, colorSurface->renderBuffer);
    g_GL->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depthName, 0);
    // No colour is drawn or read through the helper, and with no colour attached the EXT
    // completeness rules demand GL_NONE for both.
    g_GL->DrawBuffer(GL_NONE);
    g_GL->ReadBuffer(GL_NONE);
    g_GL->CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);

    GfxDeviceGL& device = Device();
    // On drivers that need it, sRGB writing is turned off around the blit and then restored. It is
    // touched only if it was on, so the device ends in the state it started in.
    const bool toggleSRGB = gGraphicsCaps.gl.disableSRGBWriteDuringBlit && gGraphicsCaps.hasSRGBReadWrite && device.GetSRGBWrite();
    if (toggleSRGB)
        device.SetSRGBWrite(false);
    g_GL->BindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, framebufferA);
    g_GL->BindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, framebufferB);
    // Depth blits accept only the nearest filter, and a multisampled source needs equal
    // rectangles, hence the same width and height on both sides.
    g_GL->BlitFramebufferEXT(0, 0, width, height, 0, 0, width, height, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    if (toggleSRGB)
        device.SetSRGBWrite(true);

    g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebufferB);
    g_GL->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
    if (attachColor)
        g_GL->FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, 0);
    g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebufferA);
}

// Copies a region of the currently bound framebuffer into the surface's texture, either directly
// or with a blit through the helper framebuffer. The binding is asked from GL rather than taken
// from the record, and the blit path restores it at the end.
void GrabIntoRenderTextureGL(RenderSurfaceHandle color, int x, int y, int width, int height, unsigned framebuffer)
{
    const RenderSurfaceGL* surface = AsGL(color);
    if (surface == nullptr)
        return;
    GLint bound = 0;
    g_GL->GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    const RenderSurfaceBase* active = s_ActiveColorTargets[0];
    const bool activeSingleSampled = active == nullptr || active->samples <= 1 || active->backBuffer;
    const bool boundIsOffscreenDefault = gDefaultFBOGL != 0 && static_cast<unsigned>(bound) == gDefaultFBOGL;
    const unsigned name = TextureName(*surface);
    // CopyTexSubImage2D can't read a multisampled framebuffer, so an active off-screen target with
    // 4 samples goes to the blit. So does an off-screen default framebuffer, whatever the record
    // says. With gDefaultFBOGL at 0 and the back buffer active, the direct copy is used.
    if (!gGraphicsCaps.gl.hasFramebufferBlit || (!boundIsOffscreenDefault && activeSingleSampled))
    {
        BindOnUnit0(*surface, 2);
        g_GL->PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        g_GL->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        g_GL->CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        return;
    }
    g_GL->BindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, framebuffer);
    g_GL->FramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, name, 0);
    g_GL->BindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, static_cast<GLuint>(bound));
    g_GL->DrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    g_GL->BlitFramebufferEXT(x, y, x + width, y + height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    g_GL->FramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    g_GL->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(bound));
}

// Null and back-buffer surfaces return early with the handle unchanged. Otherwise texture,
// renderbuffer, VR eye texture and object are released and the handle is emptied. Other copies of
// the handle still hold the old pointer.
void DestroyRenderSurfaceGL(RenderSurfaceHandle& handle)
{
    RenderSurfaceGL* surface = AsGL(handle);
    if (surface == nullptr || surface->backBuffer)
        return;
    GfxDeviceGL& device = Device();
    if (surface->textureID.IsValid())
        device.DeleteTexture(surface->textureID);

    bool active = s_ActiveDepthTarget == surface;
    for (int i = 0; i < s_ActiveColorTargetCount; ++i)
        active = active || s_ActiveColorTargets[i] == surface;
    // The switch must happen while the object is still alive: SetRenderTargetGL reads the outgoing
    // surface from the record for its mipmap step, and afterwards the record no longer points at
    // it.
    if (active)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        RenderSurfaceHandle backColor(device.GetBackBufferColorSurface());
        SetRenderTargetGL(1, &backColor, RenderSurfaceHandle(device.GetBackBufferDepthSurface()), 0, -1, gDefaultFBOGL);
    }
    if (surface->renderBuffer != 0)
        g_GL->DeleteRenderbuffersEXT(1, &surface->renderBuffer);
    if ((surface->flags & kSurfaceCreateVR) != 0 && GetIVRDevice() != nullptr)
        GetIVRDevice()->ReleaseEyeTexture(nullptr, surface);
    ORLIM_DELETE(surface, kMemGfxDevice);
    handle.Reset();
}

// ---------------------------------------------------------------------------
// Device operations

namespace
{
    // Generates the name once and stores it in the caller's variable. It stays 0 when
    // render-to-texture or the entry point is missing, so a later call simply tries again.
    unsigned EnsureFramebuffer(unsigned& name)
    {
        if (name == 0 && gGraphicsCaps.hasRenderToTexture && g_GL->GenFramebuffersEXT != nullptr)
            g_GL->GenFramebuffersEXT(1, &name);
        return name;
    }
}

RenderSurfaceHandle GfxDeviceGL::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int, TextureDimension dim,
                                                          RenderTextureFormat format, unsigned flags)
{
    EnsureFramebuffer(m_State.renderTargetFBO);
    EnsureFramebuffer(m_State.helperFBO);
    return CreateRenderColorSurfaceGL(texture, width, height, samples, static_cast<int>(dim), flags, static_cast<int>(format));
}

RenderSurfaceHandle GfxDeviceGL::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, TextureDimension,
                                                          DepthBufferFormat depthFormat, unsigned flags)
{
    EnsureFramebuffer(m_State.renderTargetFBO);
    EnsureFramebuffer(m_State.helperFBO);
    return CreateRenderDepthSurfaceGL(texture, width, height, samples, flags, static_cast<int>(depthFormat));
}

void GfxDeviceGL::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    DestroyRenderSurfaceGL(surface);
}

// Binds the targets, then updates the state that depends on them. Dropping the cached blend state
// makes the next blend setup apply again, even if SetRenderTargetGL found nothing to change.
void GfxDeviceGL::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    EnsureFramebuffer(m_State.renderTargetFBO);
    SetRenderTargetGL(setup.colorCount, setup.color, setup.depth, setup.mipLevel, setup.cubemapFace, m_State.renderTargetFBO);
    // The colour mask of a blend state depends on whether the target has colour.
    m_State.blendState = nullptr;
    if (!gGraphicsCaps.gl.sRGBWriteOnlyForSRGBTargets)
        return;
    bool anySRGB = false;
    for (int i = 0; i < std::min(setup.colorCount, static_cast<int>(kMaxSupportedRenderTargets)); ++i)
        anySRGB = anySRGB || (setup.color[i].IsValid() && (setup.color[i].object->flags & kSurfaceCreateSRGB) != 0);
    const bool color0BackBuffer = setup.color[0].IsValid() && setup.color[0].object->backBuffer;
    // One sRGB surface among the targets is enough to allow sRGB writes, and a back buffer in slot
    // 0 allows them as well. A single linear off-screen target blocks them.
    m_State.sRGBWriteBlocked = !anySRGB && !color0BackBuffer;
    UpdateSRGBWrite();
}

void GfxDeviceGL::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle dest)
{
    EnsureFramebuffer(m_State.renderTargetFBO);
    EnsureFramebuffer(m_State.helperFBO);
    ResolveColorSurfaceGL(source, dest, m_State.renderTargetFBO, m_State.helperFBO);
}

void GfxDeviceGL::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    EnsureFramebuffer(m_State.renderTargetFBO);
    EnsureFramebuffer(m_State.helperFBO);
    ResolveDepthIntoTextureGL(color, depth, m_State.renderTargetFBO, m_State.helperFBO);
}

// Only the helper framebuffer is needed, because the source is whatever framebuffer is bound. The
// depth handle is ignored.
void GfxDeviceGL::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width, int height)
{
    EnsureFramebuffer(m_State.helperFBO);
    GrabIntoRenderTextureGL(color, x, y, width, height, m_State.helperFBO);
}

// Discarding contents and changing surface flags do nothing on this device, so a surface keeps its
// pixels and the flags it was created with.
void GfxDeviceGL::DiscardContents(RenderSurfaceHandle&) {}
void GfxDeviceGL::SetSurfaceFlags(RenderSurfaceHandle, unsigned, unsigned) {}
RenderSurfaceHandle GfxDeviceGL::GetActiveRenderColorSurface(int index) { return GetActiveRenderColorSurfaceGL(index); }
RenderSurfaceHandle GfxDeviceGL::GetActiveRenderDepthSurface() { return GetActiveRenderDepthSurfaceGL(); }
int GfxDeviceGL::GetActiveRenderTargetCount() { return GetActiveRenderTargetCountGL(); }
