#pragma once

// Fills the capability record from the driver strings, GL limits, extensions and the
// device level, and prints the driver report on the console.

class ApiGLES;
struct GraphicsCaps;
struct GraphicsCapsGLES;

namespace gles
{
void InitCaps(ApiGLES* api, GraphicsCaps* caps, int level);
int GetShaderTargetLevel(int level);
}

extern GraphicsCapsGLES* g_GraphicsCapsGLES;
