#pragma once

// Value descriptions of a shader's fixed state: a literal or a property name for floats
// and vectors, and the texture stages of a pass. The threaded device records them into
// display lists, so they include nothing above the foundation.

#include <cstdint>
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace Techne
{
class PropertySheet;
struct ShaderPassContext;

// A literal float (name -1) or the value of a float property.
struct FloatVal
{
    float val = 0.0f;
    FastPropertyName name;

    FloatVal() = default;
    explicit FloatVal(float v) : val(v) {}
    float Get(const PropertySheet* sheet, const ShaderPassContext& context) const;
};

// A whole vector property when `name` is set, else four float values.
struct VectorVal
{
    FloatVal x, y, z, w;
    FastPropertyName name;

    VectorVal() = default;
    VectorVal(float vx, float vy, float vz, float vw) : x(vx), y(vy), z(vz), w(vw) {}
    Vector4f Get(const PropertySheet* sheet, const ShaderPassContext& context) const;
};

// One fixed-function texture stage of a pass.
struct TextureBinding
{
    FastPropertyName texName;
    uint32_t combColor = 0;
    uint32_t combAlpha = 0;
    VectorVal constantColor = VectorVal(0, 0, 0, 0);
    bool hasConstantColor = false;
    bool lightmapMatrix = false;
};
}
