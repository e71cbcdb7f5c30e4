/*
 * Tracks two render-target set-ups, the requested one and the applied one, and moves the first
 * into the second on demand. Activate records the request, finds or builds its framebuffer name
 * through the cache and clears m_Prepared; Prepare then binds it through SetupDrawBuffers, flushes
 * viewport and scissor, and consumes the load actions stored on the surfaces. Cache keys hold
 * surface pointers, so ReleaseFramebuffer has to run while the surface is still alive. The free
 * functions at the end draw a texture as a quad with their own program and bypass the cache.
 */
#include "Runtime/GfxDevice/opengles/GfxFramebufferGLES.h"

#include <algorithm>
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Shared by all GfxFramebufferGLES objects. Their addresses are part of the key of the default
    // set-up, so they are reset in place and never replaced.
    RenderSurfaceGLES s_BackBufferColorGLES;
    RenderSurfaceGLES s_BackBufferDepthGLES;

    // Unchecked downcast: the handle must hold a GLES surface or null, and null stays null.
    RenderSurfaceGLES* SurfaceGLES(RenderSurfaceHandle handle) { return static_cast<RenderSurfaceGLES*>(handle.object); }

    void ResetBackBufferSurfaceGLES(RenderSurfaceGLES& surface, bool color)
    {
        surface = RenderSurfaceGLES();
        surface.samples = 1;
        surface.backBuffer = true;
        surface.colorSurface = color;
    }

    void RectToArrayGLES(const RectT<int>& rect, int out[4])
    {
        out[0] = rect.x;
        out[1] = rect.y;
        out[2] = rect.width;
        out[3] = rect.height;
    }

    // A missing surface counts as a dummy, so callers can test a slot without a separate null
    // check.
    bool IsDummyGLES(const RenderSurfaceGLES* surface) { return surface == nullptr || surface->dummy; }

    // The debug label of a surface's texture, else of its renderbuffer; empty without one.
    std::string SurfaceLabelGLES(ApiGLES& gl, const RenderSurfaceGLES& surface)
    {
        char label[128] = {};
        int length = 0;
        const TextureRecordGLES* record = gles::FindTextureRecord(surface.textureID);
        if (record != nullptr && record->name != 0)
            gl.GetDebugLabel(gl::kTexture, record->name, int(sizeof(label)), &length, label);
        else if (surface.renderbuffer != 0)
            gl.GetDebugLabel(gl::kRenderbuffer, surface.renderbuffer, int(sizeof(label)), &length, label);
        // The reported length is clamped to the buffer less its terminator: a length of 200 yields
        // 127 characters, a negative one an empty string.
        return std::string(label, size_t(std::clamp(length, 0, int(sizeof(label)) - 1)));
    }

    // A framebuffer is named after its attachments when they all carry the same label.
    void LabelFramebufferGLES(ApiGLES& gl, uint32_t name, const GfxRenderTargetSetup& setup)
    {
        std::string label;
        bool found = false;
        for (int i = 0; i < setup.colorCount; ++i)
        {
            const RenderSurfaceGLES* surface = SurfaceGLES(setup.color[i]);
            // Dummy slots have no say in the name, and a set-up made only of dummies leaves found
            // false and the framebuffer unnamed.
            if (IsDummyGLES(surface))
                continue;
            const std::string own = SurfaceLabelGLES(gl, *surface);
            // One disagreement is enough to give up: colours labelled "A" and "B" leave the
            // framebuffer without a label.
            if (found && own != label)
                return;
            label = own;
            found = true;
        }
        const RenderSurfaceGLES* depth = SurfaceGLES(setup.depth);
        // A depth surface must carry the same label too, except the back buffer's, which is not
        // asked for one.
        if (!found || label.empty() || (depth != nullptr && !depth->backBuffer && SurfaceLabelGLES(gl, *depth) != label))
            return;
        gl.DebugLabel(gl::kFramebuffer, name, label.c_str());
    }
}

RenderSurfaceGLES* gles::GetBackBufferColorSurface() { return &s_BackBufferColorGLES; }
RenderSurfaceGLES* gles::GetBackBufferDepthSurface() { return &s_BackBufferDepthGLES; }

void gles::FillRenderTargetSetup(GfxRenderTargetSetup& setup, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    setup = GfxRenderTargetSetup();
    setup.color[0].object = color;
    setup.depth.object = depth;
    // A null colour gives a depth-only set-up with a count of 0, which the attachment loops then
    // skip.
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.mipLevel = 0;
    setup.cubemapFace = -1;
}

// Strict ordering for the cache map. Load actions are left out, so set-ups that differ only in
// those share one framebuffer, while another mip level or face gets its own.
bool RenderTargetSetupLessGLES::operator()(const GfxRenderTargetSetup& a, const GfxRenderTargetSetup& b) const
{
    if (a.colorCount != b.colorCount)
        return a.colorCount < b.colorCount;
    // All slots are compared, not just the first colorCount, so unused slots must be cleared or
    // equal set-ups would miss each other in the cache.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        if (a.color[i].object != b.color[i].object)
            return a.color[i].object < b.color[i].object;
    if (a.depth.object != b.depth.object)
        return a.depth.object < b.depth.object;
    if (a.mipLevel != b.mipLevel)
        return a.mipLevel < b.mipLevel;
    return a.cubemapFace < b.cubemapFace;
}

// Makes no GL call and leaves the cache empty; the default name enters it through
// SetupDefaultFramebuffer or EnsureDefaultFBOInited.
GfxFramebufferGLES::GfxFramebufferGLES(ApiGLES& api, const void* native) : m_Api(api), m_Native(native)
{
    gles::FillRenderTargetSetup(m_Default, &s_BackBufferColorGLES, &s_BackBufferDepthGLES);
    m_Applied = m_Requested = m_Default;
}

// Records the name as both requested and applied without binding anything. Either output pointer
// may be null when the caller does not want that surface.
void GfxFramebufferGLES::SetupDefaultFramebuffer(RenderSurfaceBase** color, RenderSurfaceBase** depth, uint32_t name)
{
    ResetBackBufferSurfaceGLES(s_BackBufferColorGLES, true);
    ResetBackBufferSurfaceGLES(s_BackBufferDepthGLES, false);
    gles::FillRenderTargetSetup(m_Default, &s_BackBufferColorGLES, &s_BackBufferDepthGLES);
    m_Cache[m_Default] = name;
    m_Requested = m_Applied = m_Default;
    m_RequestedName = m_AppliedName = name;
    if (color != nullptr)
        *color = &s_BackBufferColorGLES;
    if (depth != nullptr)
        *depth = &s_BackBufferDepthGLES;
}

void GfxFramebufferGLES::EnsureDefaultFBOInited()
{
    if (m_DefaultFramebufferRead)
        return;
    // The binding is read once until Invalidate clears the flag. It has to be read before another
    // framebuffer is bound, or that one would be recorded as the default; hence Activate calls
    // this first.
    m_DefaultFramebufferRead = true;
    GLint bound = 0;
    m_Api.fn.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    m_DefaultFramebuffer = static_cast<uint32_t>(bound);
    m_Cache[m_Default] = m_DefaultFramebuffer;
}

// Returns the cached name or builds a framebuffer from the set-up's attachments. The default
// set-up must already be in the cache, because its back-buffer surfaces are not objects that can
// be attached here.
uint32_t GfxFramebufferGLES::GetFramebufferName(const GfxRenderTargetSetup& setup)
{
    auto found = m_Cache.find(setup);
    if (found != m_Cache.end())
        return found->second;

    ApiGLES& gl = m_Api;
    const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
    GLuint name = 0;
    gl.fn.glGenFramebuffers(1, &name);
    // Attaching needs the new framebuffer bound, so the current binding is saved here and restored
    // at the end. That lets Activate call this without disturbing the target still in use.
    const uint32_t previous = gl.GetFramebufferBinding(gl::kDrawFramebuffer);
    gl.BindFramebuffer(gl::kDrawFramebuffer, name);
    for (int i = 0; i < setup.colorCount; ++i)
    {
        const RenderSurfaceGLES* surface = SurfaceGLES(setup.color[i]);
        const GLenum point = GL_COLOR_ATTACHMENT0 + i;
        const TextureRecordGLES* record = surface != nullptr ? gles::FindTextureRecord(surface->textureID) : nullptr;
        // A texture is attached only if it has a GL name and the surface has a format; otherwise
        // the slot falls back to the renderbuffer, or to 0 when there is none.
        if (record != nullptr && record->name != 0 && surface->internalFormat != 0)
        {
            if (surface->dimension == kTexDimCUBE)
            {
                // Face -1 means the first face; anything past the last is the last.
                const int face = setup.cubemapFace < 0 ? 0 : (setup.cubemapFace > 5 ? 5 : setup.cubemapFace);
                gl.fn.glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, record->name, setup.mipLevel);
            }
            else if (surface->samples > 1 && caps.hasMultisampledRenderToTexture && gl.fn.glFramebufferTexture2DMultisampleEXT != nullptr)
                gl.fn.glFramebufferTexture2DMultisampleEXT(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, record->name, setup.mipLevel, surface->samples);
            else
                gl.fn.glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, record->name, setup.mipLevel);
        }
        else
        {
            const uint32_t renderbuffer = surface != nullptr ? surface->renderbuffer : 0;
            gl.fn.glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, renderbuffer);
            // The draw-buffer setting belongs to the framebuffer bound at that moment, so this
            // affects the new one only.
            if (renderbuffer == 0 && caps.requireDrawBufferNone && gl.fn.glDrawBuffer != nullptr)
                gl.fn.glDrawBuffer(GL_NONE);
        }
    }
    if (const RenderSurfaceGLES* depth = SurfaceGLES(setup.depth))
    {
        // Stencil shares the depth object, so it is attached only for packed formats. For example,
        // a GL_DEPTH24_STENCIL8 surface fills both points, while a depth-only one gets 0 at the
        // stencil point.
        const bool stencil = caps.hasPackedDepthStencil && (depth->internalFormat == GL_DEPTH_STENCIL ||
                             depth->internalFormat == GL_DEPTH24_STENCIL8 || depth->internalFormat == GL_DEPTH32F_STENCIL8);
        const TextureRecordGLES* record = gles::FindTextureRecord(depth->textureID);
        if (record != nullptr && record->name != 0)
        {
            // Depth is attached at mip 0 whatever setup.mipLevel says; the mip level applies to
            // colour textures.
            gl.fn.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, record->name, 0);
            gl.fn.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, stencil ? record->name : 0, 0);
        }
        else if (!depth->backBuffer)
        {
            gl.fn.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            gl.fn.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil ? depth->renderbuffer : 0);
        }
    }
    if (caps.hasDebugLabel)
        LabelFramebufferGLES(gl, name, setup);
    gl.BindFramebuffer(gl::kDrawFramebuffer, previous);
    // Stored under the full key, so the next request for the same surfaces, mip and face returns
    // before any GL call.
    m_Cache[setup] = name;
    return name;
}

// Activates one of the three stored set-ups. With markDontCare, the value 2 is written both to the
// stored set-up and to its surfaces; Prepare tests the surfaces.
void GfxFramebufferGLES::Activate(Builtin builtin, bool markDontCare)
{
    GfxRenderTargetSetup& setup = builtin == kDefault ? m_Default : builtin == kRequested ? m_Requested : m_Applied;
    if (markDontCare)
    {
        setup.colorLoadAction[0] = 2;
        setup.depthLoadAction = 2;
        if (RenderSurfaceBase* color = setup.color[0].object)
            color->loadAction = 2;
        if (RenderSurfaceBase* depth = setup.depth.object)
            depth->loadAction = 2;
    }
    // A copy is passed because the other overload assigns m_Requested, which may be the very
    // object setup refers to.
    Activate(GfxRenderTargetSetup(setup));
}

void GfxFramebufferGLES::Activate(const GfxRenderTargetSetup& setup)
{
    EnsureDefaultFBOInited();
    // Must come before m_Requested is overwritten: it reads the discard flags of the outgoing
    // request.
    InvalidateAttachments();
    m_Requested = setup;
    m_Prepared = false;
    const RenderSurfaceBase* color = setup.color[0].object;
    // A new target starts with viewport and scissor covering colour surface 0, so a 512 by 256
    // surface gives 0, 0, 512, 256. Without a colour surface both are empty, and the caller has to
    // set them after activating.
    int width = color != nullptr ? color->width : 0;
    int height = color != nullptr ? color->height : 0;
    const int rect[4] = { 0, 0, width, height };
    std::memcpy(m_RequestedViewport, rect, sizeof(rect));
    std::memcpy(m_RequestedScissor, rect, sizeof(rect));
    m_RequestedName = GetFramebufferName(m_Requested);
}

// Brings GL in line with the request before it is drawn to or cleared. Repeated calls return at
// once until Activate, InvalidateActiveFramebufferState or a change of the default name resets
// m_Prepared.
void GfxFramebufferGLES::Prepare()
{
    if (m_Prepared)
        return;
    // Taken before SetupDrawBuffers overwrites m_Applied, since the mipmap step below needs the
    // surface that was being rendered to.
    RenderSurfaceBase* previousColor = m_Applied.color[0].object;
    SetupDrawBuffers(kRequested);
    const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
    RenderSurfaceBase* color = m_Applied.color[0].object;
    RenderSurfaceBase* depth = m_Applied.depth.object;
    const bool colorDontCare = color != nullptr && color->loadAction == 2;
    const bool depthDontCare = depth != nullptr && depth->loadAction == 2;
    if (colorDontCare || depthDontCare)
    {
        // Contents that need not be kept are dropped in the way chosen for the GPU family:
        // invalidation on Adreno, a full clear on PowerVR or Mali. Others just get the load action
        // reset.
        if (caps.isAdrenoFamily && caps.hasInvalidateFramebuffer && m_Api.fn.glInvalidateFramebuffer != nullptr)
        {
            const bool fbo = m_AppliedName != 0;
            GLenum attachments[3];
            int count = 0;
            // Framebuffer 0 takes GL_COLOR, GL_DEPTH and GL_STENCIL, while framebuffer objects
            // take attachment points. With both hints set, count reaches 3, the size of the array.
            if (colorDontCare)
                attachments[count++] = fbo ? GL_COLOR_ATTACHMENT0 : GL_COLOR;
            if (depthDontCare)
            {
                attachments[count++] = fbo ? GL_DEPTH_ATTACHMENT : GL_DEPTH;
                attachments[count++] = fbo ? GL_STENCIL_ATTACHMENT : GL_STENCIL;
            }
            m_Api.fn.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
        }
        else if (caps.isPowerVROrMali)
        {
            ClearCurrentFramebuffer(colorDontCare, depthDontCare, depthDontCare, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        }
        // The hint is used up here. Left at 2, it would discard valid contents the next time this
        // surface is prepared.
        if (color != nullptr)
            color->loadAction = 0;
        if (depth != nullptr)
            depth->loadAction = 0;
    }
    // Mipmaps are built from the finished top level, so they are generated after rendering has
    // moved off the previous colour surface, and only if it has both flags.
    if (previousColor != nullptr && (previousColor->flags & kSurfaceCreateMipmap) && (previousColor->flags & kSurfaceCreateAutoGenMips))
    {
        if (const TextureRecordGLES* record = gles::FindTextureRecord(previousColor->textureID))
            m_Api.GenerateMipmap(record->name, static_cast<TextureDimension>(static_cast<RenderSurfaceGLES*>(previousColor)->dimension));
    }
    m_Prepared = true;
}

// Copies a set-up into m_Applied and binds m_RequestedName. Callers here pass kRequested, so
// set-up and name belong together. It does not set m_Prepared, so a later Prepare still runs in
// full.
void GfxFramebufferGLES::SetupDrawBuffers(Builtin builtin)
{
    const GfxRenderTargetSetup& setup = builtin == kDefault ? m_Default : builtin == kRequested ? m_Requested : m_Applied;
    m_Applied = setup;
    m_AppliedName = m_RequestedName;
    m_Api.BindFramebuffer(gl::kDrawFramebuffer, m_AppliedName);
    if (gGraphicsCaps.gles.hasDrawBuffers && m_AppliedName != 0 && m_Api.fn.glDrawBuffers != nullptr)
    {
        GLenum buffers[kMaxSupportedRenderTargets];
        const int count = m_Applied.colorCount < kMaxSupportedRenderTargets ? m_Applied.colorCount : kMaxSupportedRenderTargets;
        // Entry i may name only attachment i or GL_NONE, so dummies keep their place: surface,
        // dummy, surface becomes attachment 0, none, attachment 2.
        for (int i = 0; i < count; ++i)
            buffers[i] = IsDummyGLES(SurfaceGLES(m_Applied.color[i])) ? GL_NONE : GL_COLOR_ATTACHMENT0 + i;
        if (count > 0)
            m_Api.fn.glDrawBuffers(count, buffers);
    }
    ApplyViewport();
    ApplyScissor();
}

// Before preparation the rectangle is only stored, as GL may still have the old target bound;
// SetupDrawBuffers sends it later.
void GfxFramebufferGLES::SetViewport(const RectT<int>& rect)
{
    RectToArrayGLES(rect, m_RequestedViewport);
    if (m_Prepared)
        ApplyViewport();
}

void GfxFramebufferGLES::SetScissor(const RectT<int>& rect)
{
    RectToArrayGLES(rect, m_RequestedScissor);
    if (m_Prepared)
        ApplyScissor();
}

void GfxFramebufferGLES::ApplyViewport()
{
    // Viewport is context state, not framebuffer state, so an unchanged rectangle needs no new
    // call after a target switch.
    if (std::memcmp(m_RequestedViewport, m_AppliedViewport, sizeof(m_AppliedViewport)) == 0)
        return;
    std::memcpy(m_AppliedViewport, m_RequestedViewport, sizeof(m_AppliedViewport));
    m_Api.fn.glViewport(m_AppliedViewport[0], m_AppliedViewport[1], m_AppliedViewport[2], m_AppliedViewport[3]);
}

void GfxFramebufferGLES::ApplyScissor()
{
    if (std::memcmp(m_RequestedScissor, m_AppliedScissor, sizeof(m_AppliedScissor)) == 0)
        return;
    std::memcpy(m_AppliedScissor, m_RequestedScissor, sizeof(m_AppliedScissor));
    m_Api.fn.glScissor(m_AppliedScissor[0], m_AppliedScissor[1], m_AppliedScissor[2], m_AppliedScissor[3]);
}

void GfxFramebufferGLES::Clear(unsigned flags, const ColorRGBAf& color, float depth, int stencil)
{
    const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
    if (caps.isPowerVROrMali)
    {
        const RenderSurfaceBase* requested = m_Requested.color[0].object;
        if (requested != nullptr && m_RequestedViewport[0] == 0 && m_RequestedViewport[1] == 0 &&
            m_RequestedViewport[2] == requested->width && m_RequestedViewport[3] == requested->height)
        {
            if (RenderSurfaceBase* c = m_Applied.color[0].object)
                c->loadAction = 0;
            if (RenderSurfaceBase* d = m_Applied.depth.object)
                d->loadAction = 0;
        }
    }
    // After this m_Applied is the requested set-up, so the surfaces below must be read afterwards.
    Prepare();
    const RenderSurfaceGLES* colorSurface = SurfaceGLES(m_Applied.color[0]);
    const RenderSurfaceGLES* depthSurface = SurfaceGLES(m_Applied.depth);
    // Flag bits are 1 for colour, 2 for depth and 4 for stencil. Flags of 7 on a depth surface
    // without a stencil format clear colour and depth only; the back buffer is taken to have
    // stencil without a format test.
    const bool clearColor = (flags & 1) && !IsDummyGLES(colorSurface);
    const bool clearDepth = (flags & 2) && !IsDummyGLES(depthSurface);
    const bool clearStencil = (flags & 4) && !IsDummyGLES(depthSurface) &&
        (depthSurface->backBuffer || depthSurface->internalFormat == GL_DEPTH_STENCIL || depthSurface->internalFormat == GL_UNSIGNED_INT_24_8 ||
         depthSurface->internalFormat == GL_DEPTH24_STENCIL8 || depthSurface->internalFormat == GL_DEPTH32F_STENCIL8);
    ClearCurrentFramebuffer(clearColor, clearDepth, clearStencil, color, depth, stencil);
}

// The clear honours no write mask: the write-enabled state objects are made current first
// and stay current.
void GfxFramebufferGLES::ClearCurrentFramebuffer(bool clearColor, bool clearDepth, bool clearStencil, const ColorRGBAf& color, float depth,
                                                 int stencil)
{
    const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
    DeviceStateGLES& state = *g_DeviceStateGLES;
    GLbitfield bits = 0;
    if (clearColor)
    {
        // glClear obeys the colour mask, so a state with all channels enabled is applied first;
        // otherwise masked channels would keep old values.
        gles::ApplyBlendState(state, gles::UpdateColorMask(state, nullptr, kColorWriteAll), state.alphaReference, false);
        bits |= GL_COLOR_BUFFER_BIT;
        if (caps.hasCoverageSample)
            bits |= GL_COVERAGE_BUFFER_BIT_NV;
    }
    if (clearDepth)
    {
        // A depth state that already writes is left alone, which saves a state change.
        if (state.depthState != nullptr && !state.depthState->sourceState.depthWrite)
            gles::ApplyDepthState(state, gles::UpdateDepthTest(state, nullptr, true), false);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearStencil)
    {
        // A mask of 255 opens all eight stencil bits; the current reference value is kept.
        gles::ApplyStencilState(state, gles::UpdateStencilMask(state, nullptr, 255), state.stencilReference);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits != 0)
        m_Api.Clear(bits, color, depth, stencil);
}

void GfxFramebufferGLES::InvalidateAttachments()
{
    // Room for every colour slot plus the depth and stencil entries that one depth surface adds.
    GLenum attachments[kMaxSupportedRenderTargets + 2];
    int count = 0;
    const bool fbo = m_AppliedName != 0;
    for (int i = 0; i < m_Applied.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        RenderSurfaceBase* surface = m_Requested.color[i].object;
        if (surface != nullptr && surface->shouldDiscard)
        {
            // The discard request is one-shot, and is cleared even where the driver offers no
            // invalidation.
            surface->shouldDiscard = false;
            attachments[count++] = fbo ? GL_COLOR_ATTACHMENT0 + i : GL_COLOR;
        }
    }
    RenderSurfaceBase* depth = m_Requested.depth.object;
    if (depth != nullptr && depth->shouldDiscard)
    {
        depth->shouldDiscard = false;
        attachments[count++] = fbo ? GL_DEPTH_ATTACHMENT : GL_DEPTH;
        attachments[count++] = fbo ? GL_STENCIL_ATTACHMENT : GL_STENCIL;
    }
    if (count > 0 && gGraphicsCaps.gles.hasInvalidateFramebuffer && m_Api.fn.glInvalidateFramebuffer != nullptr)
        m_Api.fn.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

// For use when GL state may have changed behind this class. The next Prepare binds again, and the
// zeroed copies make any rectangle other than 0, 0, 0, 0 count as changed.
void GfxFramebufferGLES::InvalidateActiveFramebufferState()
{
    m_Prepared = false;
    std::memset(m_AppliedViewport, 0, sizeof(m_AppliedViewport));
    std::memset(m_AppliedScissor, 0, sizeof(m_AppliedScissor));
}

// Deletes the cached framebuffers that use the surface and moves the device off it. The surface
// must still be alive, because Activate reads the discard flags of the old request.
void GfxFramebufferGLES::ReleaseFramebuffer(RenderSurfaceBase* surface)
{
    const uint32_t previous = m_Api.GetFramebufferBinding(gl::kDrawFramebuffer);
    for (auto it = m_Cache.begin(); it != m_Cache.end();)
    {
        const GfxRenderTargetSetup& setup = it->first;
        bool uses = setup.depth.object == surface;
        for (int i = 0; i < setup.colorCount; ++i)
            uses = uses || setup.color[i].object == surface;
        // The default framebuffer is not made by this cache, so its entry stays.
        if (!uses || it->second == m_DefaultFramebuffer)
        {
            ++it;
            continue;
        }
        uint32_t name = it->second;
        // The framebuffer being deleted must not stay bound, so 0 is bound if it was the current
        // one.
        m_Api.BindFramebuffer(gl::kDrawFramebuffer, previous == name ? 0 : previous);
        m_Api.DeleteFramebuffer(name);
        it = m_Cache.erase(it);
    }
    auto usesSurface = [surface](const GfxRenderTargetSetup& setup) {
        bool uses = setup.depth.object == surface;
        for (int i = 0; i < setup.colorCount; ++i)
            uses = uses || setup.color[i].object == surface;
        return uses;
    };
    // Both answers are taken before Activate replaces m_Requested.
    const bool requested = usesSurface(m_Requested);
    const bool applied = usesSurface(m_Applied);
    if (requested)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        Activate(kDefault, false);
        // Switches at once instead of waiting for Prepare, which would otherwise read the flags of
        // the destroyed surface through m_Applied.
        if (applied)
            SetupDrawBuffers(kRequested);
    }
    else if (applied)
        SetupDrawBuffers(kRequested);
}

void GfxFramebufferGLES::SetDefaultFramebufferName(uint32_t name)
{
    // The default must have been read first; a later first read would overwrite the name set here.
    EnsureDefaultFBOInited();
    const uint32_t previous = m_DefaultFramebuffer;
    m_DefaultFramebuffer = name;
    m_Cache[m_Default] = name;
    // A request for another target keeps its own name; only one that pointed at the old default
    // follows the change.
    if (m_RequestedName == previous)
        m_RequestedName = name;
    // The next preparation binds the new name.
    if (m_AppliedName == previous)
        m_Prepared = false;
}

// Forgets the cached names without deleting them in GL, then reads the current binding as the
// default, so the intended default must be bound when this is called.
void GfxFramebufferGLES::Invalidate()
{
    m_Cache.clear();
    m_DefaultFramebufferRead = false;
    EnsureDefaultFBOInited();
}

// One vec4 attribute carries the position in xy and the texture coordinate in zw. The fragment
// shader writes alpha 1, so the source alpha is not copied.
const char* const gles::kBlitVertexShaderGLES =
    "attribute mediump vec4 vertex;\nvarying mediump vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n    texCoord = vertex.zw;\n}\n";
const char* const gles::kBlitFragmentShaderGLES =
    "varying mediump vec2 texCoord;\nuniform sampler2D tex;\nvoid main()\n{\n    gl_FragColor = vec4(texture2D(tex, texCoord).rgb, 1.0);\n}\n";

// Builds the quad's program, buffers and states once. On a failed link it returns false with
// program still 0, so a later call tries again.
bool gles::InitializeBlitFramebuffer(BlitFramebufferDrawQuad& quad)
{
    if (quad.program != 0)
        return true;
    ApiGLES& gl = *gGL;
    uint32_t vertex = gl.CreateShader(gl::kVertexShaderStage, kBlitVertexShaderGLES);
    uint32_t fragment = gl.CreateShader(gl::kFragmentShaderStage, kBlitFragmentShaderGLES);
    uint32_t program = gl.CreateGraphicsProgram(vertex, 0, 0, 0, fragment);
    // Attribute locations take effect at link time, so this must precede LinkProgram.
    // BlitFramebuffer feeds attribute 0.
    gl.fn.glBindAttribLocation(program, 0, "vertex");
    gl.LinkProgram(program);
    gl.DeleteShader(vertex);
    gl.DeleteShader(fragment);
    GLint linked = 0;
    gl.fn.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        gl.DeleteProgram(program);
        // Drains the GL error queue so that the failed link is not reported against some later
        // call.
        while (gl.fn.glGetError() != GL_NO_ERROR) {}
        return false;
    }
    quad.program = program;
    quad.samplerLocation = gl.fn.glGetUniformLocation(program, "tex");
    // Four corners as x, y, u, v, starting top left and running down, right and up; the indices
    // split them into triangles 0-1-2 and 2-3-0. Texture v 0 lies at the bottom edge.
    static const float kVertices[16] = { -1, 1, 0, 1, -1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1 };
    static const uint16_t kIndices[6] = { 0, 1, 2, 2, 3, 0 };
    quad.vertexBuffer = gl.CreateBuffer(gl::kArrayBuffer, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    quad.indexBuffer = gl.CreateBuffer(gl::kElementArrayBuffer, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    DeviceStateGLES& state = *g_DeviceStateGLES;
    GfxDepthState depth;
    // The quad neither tests nor writes depth, so it covers the target whatever depth holds, and
    // leaves that depth unchanged.
    depth.depthWrite = 0;
    depth.depthFunc = kFuncDisabled;
    quad.depth = gles::CreateDepthState(state, depth);
    GfxStencilState stencil;
    quad.stencil = gles::CreateStencilState(state, stencil);
    GfxBlendState blend;
    quad.blend = gles::CreateBlendState(state, blend);
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    quad.raster = gles::CreateRasterState(state, raster);
    return true;
}

// Needs a quad that InitializeBlitFramebuffer has accepted. It draws into whatever framebuffer is
// bound and leaves its program and device states current.
void gles::BlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDevice& device, TextureID texture)
{
    ApiGLES& gl = *gGL;
    gl.BindProgram(quad.program, false);
    // Four floats of 4 bytes each give the stride of 16.
    gl.EnableVertexArrayAttrib(0, quad.vertexBuffer, gl::kVertexArrayAttribFloat, 4, 0, 16, nullptr);
    gl.BindElementArrayBuffer(quad.indexBuffer);
    const TextureRecordGLES* record = gles::FindTextureRecord(texture);
    // A texture without a record binds name 0 instead of leaving an earlier texture in the unit.
    gl.BindTexture(0, record != nullptr ? record->name : 0, kTexDim2D);
    // A sampler object left on unit 0 would override the texture's own filtering and wrapping.
    if (gGraphicsCaps.gles.hasSamplerObjects && gl.fn.glBindSampler != nullptr)
        gl.BindSampler(0, 0);
    gl.fn.glUniform1i(quad.samplerLocation, 0);
    device.SetBlendState(static_cast<const DeviceBlendState*>(quad.blend), 0.0f);
    device.SetDepthState(static_cast<const DeviceDepthState*>(quad.depth));
    device.SetStencilState(static_cast<const DeviceStencilState*>(quad.stencil), 0);
    device.SetRasterState(static_cast<const DeviceRasterState*>(quad.raster));
    device.BeforeDrawCall();
    // The draw preparation makes the device's own program current: the quad's goes last.
    gl.BindProgram(quad.program, false);
    // With an element buffer bound, the null pointer means offset 0 in it; 6 indices make the two
    // triangles.
    gl.DrawElements(kPrimitiveTriangles, nullptr, 6, 0, 1);
    gl.BindElementArrayBuffer(0);
}

void gles::UninitializeBlitFramebuffer(BlitFramebufferDrawQuad& quad)
{
    ApiGLES& gl = *gGL;
    gl.DeleteProgram(quad.program);
    gl.DeleteBuffer(quad.vertexBuffer);
    gl.DeleteBuffer(quad.indexBuffer);
    // Resetting to defaults puts program back to 0, so InitializeBlitFramebuffer builds everything
    // anew instead of returning early with deleted names.
    quad = BlitFramebufferDrawQuad();
}
