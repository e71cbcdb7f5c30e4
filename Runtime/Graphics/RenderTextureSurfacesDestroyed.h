#pragma once

// Told as a render texture's surfaces are destroyed (released, or the texture destroyed):
// whoever keeps those surfaces' handles apart from the texture (a camera's explicit target
// buffers) stops using them before they are freed. Told once more, with the texture destroyed,
// as the texture itself goes (even when released already), so that nobody keeps the texture.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class RenderTexture;

typedef void (*RenderTextureSurfacesDestroyedFunc)(const RenderTexture& texture, const RenderSurfaceHandle* surfaces, int count, bool textureDestroyed);
// Null: nobody is told.
void SetRenderTextureSurfacesDestroyedFunc(RenderTextureSurfacesDestroyedFunc func);
