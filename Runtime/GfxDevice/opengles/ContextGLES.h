#pragma once

// The platform's context hook of the GL ES / GL core device. The player shell and the
// device-side context code make and switch the native contexts, so on this platform the
// hook has little to do: it shows the finished frame and reports a context that is never
// lost.

#include <cstdint>

namespace ContextGLES
{
bool IsValid();
void Destroy();
// Writes whether the device must reload its resources; false when the context cannot be had back.
bool HandleInvalidState(bool* needsReset);
bool Acquire();
void Release();
// Shows the main context's frame, after the shell's pre-blit of an off-screen frame.
void Present();
// The framebuffer the device draws the screen into (0: the window's own).
void SetDefaultFramebuffer(uint32_t name);

// An off-screen frame of that size the device draws the screen into, single-sampled for
// the copy to the window and, with samples, multisampled beside it; false without a device
// of this kind. Deleting it gives the screen back to the window.
bool CreateDownscaledFrame(int width, int height, int samples, bool sRGB, uint32_t& blitFBO, uint32_t& blitColor, uint32_t& msaaFBO,
                           uint32_t& msaaColor, uint32_t& depthStencil);
// Copies the frame drawn into source to the whole of the window's framebuffer, scaled,
// resolving samples through the single-sampled frame where the driver cannot do both at once.
void BlitDownscaledFrame(uint32_t source, uint32_t singleSampled, int frameWidth, int frameHeight, int windowWidth, int windowHeight);
void DeleteDownscaledFrame(uint32_t& blitFBO, uint32_t& blitColor, uint32_t& msaaFBO, uint32_t& msaaColor, uint32_t& depthStencil);
}
