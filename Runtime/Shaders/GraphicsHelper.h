#pragma once

// Render-state setters for the shader state code. While the device records a display
// list they record the value-or-property forms, so a replay reads the values of its own
// call; otherwise they resolve the values and set the device's state.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ChannelAssigns;
class ColorRGBAf;
class GfxDevice;
struct DeviceBlendState;

namespace Techne
{
class PropertySheet;
struct ShaderPassContext;
struct FloatVal;
struct VectorVal;
}

namespace GraphicsHelper
{
    // The device's clear; the pass context is not needed for it.
    void Clear(unsigned clearFlags, const ColorRGBAf& color, float depth, unsigned stencil, const Techne::ShaderPassContext& context);
    // Clears by drawing a full-screen quad with the built-in clear shader's pass for the flags.
    void ClearByDrawingQuad(unsigned clearFlags, const ColorRGBAf& color, float depth, unsigned stencil,
                            const Techne::ShaderPassContext& context);
    // A quad over the unit square at depth 0.1; sets no matrices.
    void DrawQuad(GfxDevice& device, const ChannelAssigns* channels, bool flipVertically, float maxU, float maxV);
    // Moves each surface's pending load and store actions into the setup.
    void SetRenderTargets(GfxDevice& device, int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel,
                          int face, unsigned flags);
    void SetBlendState(GfxDevice& device, const DeviceBlendState* state, const Techne::FloatVal& alphaRef,
                       const Techne::PropertySheet* props, const Techne::ShaderPassContext& context);
    void SetFFMaterial(GfxDevice& device, const Techne::VectorVal& ambient, const Techne::VectorVal& diffuse,
                       const Techne::VectorVal& specular, const Techne::VectorVal& emissive, const Techne::FloatVal& shininess,
                       const Techne::PropertySheet* props, const Techne::ShaderPassContext& context);
    void SetFFColor(GfxDevice& device, const Techne::VectorVal& color, const Techne::PropertySheet* props,
                    const Techne::ShaderPassContext& context);
    void EnableFFFog(GfxDevice& device, FogMode mode, const Techne::FloatVal& start, const Techne::FloatVal& end,
                     const Techne::FloatVal& density, const Techne::VectorVal& color, const Techne::PropertySheet* props,
                     const Techne::ShaderPassContext& context);
}
