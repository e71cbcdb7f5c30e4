#pragma once

// A program's parameter values come from the shaders' property sheets, which the
// device does not know: the shaders set these lookups at start-up.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

struct TexEnvData;
namespace Techne { class PropertySheet; struct ShaderPassContext; struct FastPropertyName; }

struct ShaderPropertyLookup
{
    using Sheet = const Techne::PropertySheet*;
    using Context = const Techne::ShaderPassContext&;
    using Name = Techne::FastPropertyName;

    // Each answers the sheet's value, else the global one, else the default.
    const float* (*getFloat)(Sheet sheet, Context context, Name name) = nullptr;
    const Vector4f* (*getVector)(Sheet sheet, Context context, Name name) = nullptr;
    const Matrix4x4f* (*getMatrix)(Sheet sheet, Context context, Name name) = nullptr;
    const ComputeBufferID* (*getComputeBuffer)(Sheet sheet, Context context, Name name) = nullptr;
    // Fills the binding of the texture property; leaves the data as it is when none answers.
    void (*prepareTexture)(Sheet sheet, Context context, Name name, TextureDimension dimension, TexEnvData* data) = nullptr;
};

void SetShaderPropertyLookup(const ShaderPropertyLookup& lookup);
const ShaderPropertyLookup& GetShaderPropertyLookup();
