#pragma once

// Render-state setters for the shader state code. While the device records a display
// list they record the value-or-property forms, so a replay reads the values of its own
// call; otherwise they resolve the values and set the device's state.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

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
