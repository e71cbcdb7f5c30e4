#pragma once

// Render surfaces on the legacy device: the GL storage of render textures (textures,
// renderbuffers, multisampled renderbuffers), their attachment to the device's
// framebuffer object, resolves, depth copies and screen grabs. The back buffer is the
// window's framebuffer or, for downscaled full screen, the off-screen framebuffer
// named by gDefaultFBOGL.

#include "Runtime/GfxDevice/RenderSurface.h"

class RenderSurfaceGL : public RenderSurfaceBase
{
public:
    unsigned renderBuffer = 0;
    // A RenderTextureFormat for colour surfaces, a DepthBufferFormat for depth ones.
    int format = 0;
    int dim = 2;
};

// The framebuffer that stands for the back buffer: 0 for the window's own.
extern unsigned gDefaultFBOGL;

RenderSurfaceBase* CreateBackBufferColorSurfaceGL();
RenderSurfaceBase* CreateBackBufferDepthSurfaceGL();
RenderSurfaceHandle CreateRenderColorSurfaceGL(TextureID texture, int width, int height, int samples, int dimension, unsigned flags, int format);
RenderSurfaceHandle CreateRenderDepthSurfaceGL(TextureID texture, int width, int height, int samples, unsigned flags, int depthFormat);
void DestroyRenderSurfaceGL(RenderSurfaceHandle& surface);
// False when the targets asked for are the active ones already.
bool SetRenderTargetGL(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mip, int face, unsigned framebuffer);
void ResolveColorSurfaceGL(RenderSurfaceHandle source, RenderSurfaceHandle dest, unsigned framebufferA, unsigned framebufferB);
void ResolveDepthIntoTextureGL(RenderSurfaceHandle color, RenderSurfaceHandle depth, unsigned framebufferA, unsigned framebufferB);
void GrabIntoRenderTextureGL(RenderSurfaceHandle color, int x, int y, int width, int height, unsigned framebuffer);
RenderSurfaceHandle GetActiveRenderColorSurfaceGL(int index);
RenderSurfaceHandle GetActiveRenderDepthSurfaceGL();
int GetActiveRenderTargetCountGL();
// Forgets the active targets (between devices; the record is process-wide).
void ResetActiveRenderTargetsGL();
