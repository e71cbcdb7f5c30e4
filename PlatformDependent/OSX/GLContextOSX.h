#pragma once

// The shell's OpenGL contexts: the engine's wishes (device level, size, full screen,
// double buffering, colour depth, depth and stencil, anti-aliasing) as pixel-format
// attribute lists, and the master, window and full-screen contexts made from them,
// all sharing objects with the master.

#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"

enum DepthBufferFormat : int;

enum { kMaxPixelAttributes = 32 };

void GeneratePixelAttributes(int colorBits, int depthBits, int stencilBits, int* attributes, GfxDeviceLevelGL level,
                             bool doubleBuffer, bool fullScreen, int samples, bool pixelBuffer);
void MakeMasterGLContext(GfxDeviceLevelGL level);
// Anti-aliasing in: the samples wanted (negative: the quality level's); out: those chosen.
GraphicsContextGL MakeNewContextGL(GfxDeviceLevelGL level, int width, int height, int fullScreen, bool doubleBuffer,
                                   bool pixelBuffer, bool colorBits16, DepthBufferFormat depth, int& antiAliasing, bool unused);
// A heap record, or null (nothing leaked) on failure.
GraphicsContextGL* MakeNewContext(GfxDeviceLevelGL level, int width, int height, int fullScreen, bool doubleBuffer,
                                  bool pixelBuffer, DepthBufferFormat depth, int& antiAliasing, bool unused);
void SetSyncToVBL(GraphicsContextHandle context, int syncCount);
void SetDisplayID(unsigned display);
unsigned GetSelectedDisplayID();
void CleanupMasterContextOSX(GraphicsContextGL& context);
void SetGraphicsBatchMode(bool batchMode);

// The attribute list of the last pixel format chosen (for the shell's own tests).
const int* GetLastPixelAttributes();
