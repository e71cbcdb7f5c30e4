/*
 * Shows the finished frame of the main context and can redirect the screen into an off-screen
 * frame of another size. CreateDownscaledFrame builds that frame and names it as the device's
 * default framebuffer, BlitDownscaledFrame stretches it over the window's framebuffer 0, and
 * DeleteDownscaledFrame hands the screen back to the window. The five object names are kept by the
 * caller and passed by reference, with 0 standing for no object. IsValid, Acquire and
 * HandleInvalidState succeed unconditionally.
 */
#include "Runtime/GfxDevice/opengles/ContextGLES.h"

#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include <algorithm>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxFramebufferGLES.h"

namespace ContextGLES
{
bool IsValid() { return true; }
void Destroy() {}

// A null needsReset is allowed; otherwise it receives false, so no reload of resources is ever
// asked for.
bool HandleInvalidState(bool* needsReset)
{
    if (needsReset != nullptr)
        *needsReset = false;
    return true;
}

bool Acquire() { return true; }
void Release() {}

void Present()
{
    GraphicsContextHandle main = GetMainGraphicsContext();
    if (main == nullptr)
        return;
    // The pre-blit has to come before the flush, which shows what the drawable holds by then.
    RunPresentPreBlit(nullptr);
    platform::FlushGLContextDrawable(main->context);
}

void SetDefaultFramebuffer(uint32_t name)
{
    static_cast<GfxDeviceGLES&>(GetRealGfxDevice()).GetFramebuffer().SetDefaultFramebufferName(name);
}

bool CreateDownscaledFrame(int width, int height, int samples, bool sRGB, uint32_t& blitFBO, uint32_t& blitColor, uint32_t& msaaFBO,
                           uint32_t& msaaColor, uint32_t& depthStencil)
{
    if (gGL == nullptr || !IsGfxDevice() || GetRealGfxDevice().GetRenderer() != kGfxRendererOpenGLCore)
        return false;
    ApiGLES& gl = *gGL;
    GLint maxSamples = 0;
    gl.fn.glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // A request above the driver's limit is lowered, not refused: 8 samples with a limit of 4 give
    // 4. At 1 or less the multisampled pair is skipped, and msaaFBO must then have come in as 0,
    // because the code below reads it to tell which framebuffer is in use.
    samples = std::min(samples, static_cast<int>(maxSamples));
    const GLenum format = sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    blitColor = gl.CreateRenderbuffer(0, format, width, height);
    gl.fn.glGenFramebuffers(1, &blitFBO);
    gl.BindFramebuffer(gl::kDrawFramebuffer, blitFBO);
    gl.fn.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, blitColor);
    if (samples > 1)
    {
        msaaColor = gl.CreateRenderbuffer(samples, format, width, height);
        gl.fn.glGenFramebuffers(1, &msaaFBO);
        gl.BindFramebuffer(gl::kDrawFramebuffer, msaaFBO);
        gl.fn.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor);
    }
    depthStencil = gl.CreateRenderbuffer(samples, GL_DEPTH24_STENCIL8, width, height);
    // Depth goes to the framebuffer bound last: the multisampled one if it was made, else the
    // single-sampled one.
    gl.fn.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    // A frame the driver does not take would draw nothing: the screen stays the window's.
    const bool complete = gl.CheckFramebuffer(blitFBO, false) && (msaaFBO == 0 || gl.CheckFramebuffer(msaaFBO, false));
    if (!complete)
    {
        DeleteDownscaledFrame(blitFBO, blitColor, msaaFBO, msaaColor, depthStencil);
        return false;
    }
    SetDefaultFramebuffer(msaaFBO != 0 ? msaaFBO : blitFBO);
    return true;
}

void BlitDownscaledFrame(uint32_t source, uint32_t singleSampled, int frameWidth, int frameHeight, int windowWidth, int windowHeight)
{
    if (gGL == nullptr)
        return;
    ApiGLES& gl = *gGL;
    // The copy obeys the scissor box, which the frame may have left set.
    const bool scissor = gl.IsEnabled(gl::kScissorTest);
    if (scissor)
        gl.Disable(gl::kScissorTest);
    gl.BlitFramebuffer(source, 0, singleSampled, 0, 0, frameWidth, frameHeight, 0, 0, windowWidth, windowHeight, gl::kFramebufferColor);
    if (scissor)
        gl.Enable(gl::kScissorTest);
}

void DeleteDownscaledFrame(uint32_t& blitFBO, uint32_t& blitColor, uint32_t& msaaFBO, uint32_t& msaaColor, uint32_t& depthStencil)
{
    if (gGL == nullptr || !IsGfxDevice() || GetRealGfxDevice().GetRenderer() != kGfxRendererOpenGLCore)
        return;
    // The device has to let go of the frame before its names are deleted.
    SetDefaultFramebuffer(0);
    for (uint32_t* framebuffer : {&blitFBO, &msaaFBO})
    {
        gGL->DeleteFramebuffer(*framebuffer);
        *framebuffer = 0;
    }
    for (uint32_t* renderbuffer : {&blitColor, &msaaColor, &depthStencil})
    {
        gGL->DeleteRenderbuffer(*renderbuffer);
        *renderbuffer = 0;
    }
}
}
