#pragma once

// Told as a render texture's surfaces are destroyed (released, or the texture destroyed):
// whoever keeps those surfaces' handles apart from the texture (a camera's explicit target
// buffers) stops using them before they are freed.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class RenderTexture;

typedef void (*RenderTextureSurfacesDestroyedFunc)(const RenderTexture& texture, const RenderSurfaceHandle* surfaces, int count);
// Null: nobody is told.
void SetRenderTextureSurfacesDestroyedFunc(RenderTextureSurfacesDestroyedFunc func);
