#pragma once

// Render-target requests as GL framebuffer objects, made lazily and kept per attachment
// set-up. The set-up the device asked for is bound only when the next draw, clear or
// readback needs it, so a target switched twice before drawing is bound once.

#include <cstdint>
#include <map>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class ApiGLES;
class ImageReference;
class GfxDevice;
class RenderSurfaceGLES;

struct RenderTargetSetupLessGLES
{
    bool operator()(const GfxRenderTargetSetup& a, const GfxRenderTargetSetup& b) const;
};

class GfxFramebufferGLES
{
public:
    enum Builtin { kDefault = 0, kRequested = 1, kApplied = 2 };

    GfxFramebufferGLES(ApiGLES& api, const void* native);

    void SetupDefaultFramebuffer(RenderSurfaceBase** color, RenderSurfaceBase** depth, uint32_t name);
    void EnsureDefaultFBOInited();
    void Activate(Builtin builtin, bool markDontCare);
    void Activate(const GfxRenderTargetSetup& setup);
    void Prepare();
    void SetupDrawBuffers(Builtin builtin);
    uint32_t GetFramebufferName(const GfxRenderTargetSetup& setup);
    uint32_t GetCurrentFramebufferName() const { return m_AppliedName; }
    uint32_t GetRequestedFramebufferName() const { return m_RequestedName; }
    const GfxRenderTargetSetup& GetRequested() const { return m_Requested; }
    const GfxRenderTargetSetup& GetApplied() const { return m_Applied; }
    bool IsPrepared() const { return m_Prepared; }
    size_t GetCachedFramebufferCount() const { return m_Cache.size(); }
    int GetSamplesCount() const { return m_SampleCount; }

    void SetViewport(const RectT<int>& rect);
    void SetScissor(const RectT<int>& rect);
    void ApplyViewport();
    void ApplyScissor();
    void Clear(unsigned flags, const ColorRGBAf& color, float depth, int stencil);
    void InvalidateAttachments();
    void InvalidateActiveFramebufferState();
    void ReleaseFramebuffer(RenderSurfaceBase* surface);
    void Invalidate();
    // The framebuffer the device draws the screen into from now on (0: the window's own);
    // the shell's off-screen frame, which it scales to the window at present.
    void SetDefaultFramebufferName(uint32_t name);

    // Read-backs of the current target (defined with the texture paths).
    void GrabIntoRenderTexture(RenderSurfaceGLES* destination, int x, int y, int width, int height);
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY);
    void ReadbackResolveMSAA(RenderSurfaceGLES* destination);
    void ReadbackDepthIntoRenderTexture(RenderSurfaceGLES* surface);

private:
    void ClearCurrentFramebuffer(bool clearColor, bool clearDepth, bool clearStencil, const ColorRGBAf& color, float depth, int stencil);
    ApiGLES& m_Api;
    const void* m_Native;
    std::map<GfxRenderTargetSetup, uint32_t, RenderTargetSetupLessGLES> m_Cache;
    int m_SampleCount = 0;
    GfxRenderTargetSetup m_Default;
    GfxRenderTargetSetup m_Applied;
    uint32_t m_AppliedName = 0;
    int m_AppliedViewport[4] = {};
    int m_AppliedScissor[4] = {};
    GfxRenderTargetSetup m_Requested;
    uint32_t m_RequestedName = 0;
    bool m_Prepared = false;
    int m_RequestedViewport[4] = {};
    int m_RequestedScissor[4] = {};
    uint32_t m_DefaultFramebuffer = 0;
    bool m_DefaultFramebufferRead = false;
};

namespace gles
{
RenderSurfaceGLES* GetBackBufferColorSurface();
RenderSurfaceGLES* GetBackBufferDepthSurface();
// Zeroes the set-up and sets colour 0, the depth surface, the count, mip 0 and face -1.
void FillRenderTargetSetup(GfxRenderTargetSetup& setup, RenderSurfaceBase* color, RenderSurfaceBase* depth);

// The textured quad that copies a texture onto the current framebuffer.
struct BlitFramebufferDrawQuad
{
    uint32_t program = 0, vertexBuffer = 0, indexBuffer = 0;
    int samplerLocation = -1;
    const void* depth = nullptr;
    const void* stencil = nullptr;
    const void* blend = nullptr;
    const void* raster = nullptr;
};
extern const char* const kBlitVertexShaderGLES;
extern const char* const kBlitFragmentShaderGLES;
bool InitializeBlitFramebuffer(BlitFramebufferDrawQuad& quad);
// Draws the texture over the whole current framebuffer through the quad's program and states.
void BlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDevice& device, TextureID texture);
void UninitializeBlitFramebuffer(BlitFramebufferDrawQuad& quad);
}
