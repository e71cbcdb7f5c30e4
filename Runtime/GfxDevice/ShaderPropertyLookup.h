#pragma once

// A program's parameter values come from the shaders' property sheets, which the
// device does not know: the shaders set these lookups at start-up.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

struct TexEnvData;
class GpuProgram;
class GpuProgramParameters;
namespace Techne { class SubProgram; }
namespace Techne { class PropertySheet; struct ShaderPassContext; struct FastPropertyName; class TexEnv; struct VectorVal; }

// Where a lookup found its value; the device's display lists patch the values found in
// the globals, among the built-ins or nowhere, and freeze the others.
enum ShaderPropertyLocation
{
    kShaderPropertyLocal = 0,
    kShaderPropertyGlobal = 1,
    kShaderPropertyBuiltin = 2,
    kShaderPropertyNullName = 3,
    kShaderPropertyNotFound = 4,
};

// The kinds of values a global lookup by name answers.
enum ShaderPropertyKind
{
    kShaderPropertyFloat = 0,
    kShaderPropertyVector = 1,
    kShaderPropertyMatrix = 2,
    kShaderPropertyBuffer = 3,
};

struct ShaderPropertyLookup
{
    using Sheet = const Techne::PropertySheet*;
    using Context = const Techne::ShaderPassContext&;
    using Name = Techne::FastPropertyName;

    // Each answers the sheet's value, else the global one, else the default; the
    // location, when asked for, tells which.
    const float* (*getFloat)(Sheet sheet, Context context, Name name, ShaderPropertyLocation* location) = nullptr;
    const Vector4f* (*getVector)(Sheet sheet, Context context, Name name, ShaderPropertyLocation* location) = nullptr;
    const Matrix4x4f* (*getMatrix)(Sheet sheet, Context context, Name name, ShaderPropertyLocation* location) = nullptr;
    const ComputeBufferID* (*getComputeBuffer)(Sheet sheet, Context context, Name name, ShaderPropertyLocation* location) = nullptr;
    // Fills the binding of the texture property; leaves the data as it is when none answers.
    void (*prepareTexture)(Sheet sheet, Context context, Name name, TextureDimension dimension, TexEnvData* data) = nullptr;

    // The texture environment a name binds, with where it was found (null: not found).
    const Techne::TexEnv* (*getTexEnv)(Sheet sheet, Context context, Name name, TextureDimension dimension,
                                       ShaderPropertyLocation* location) = nullptr;
    // Fills a binding from an environment (which may settle its stand-in texture).
    void (*prepareTexEnv)(const Techne::TexEnv* env, TexEnvData* data) = nullptr;
    // The environment's tiling with its texture's scale applied: (sx, sy, ox, oy).
    Vector4f (*getTexEnvScaleOffset)(const Techne::TexEnv* env) = nullptr;
    // The dimension of the texture a name binds; false when it binds none.
    bool (*getTexEnvInfo)(Sheet sheet, Context context, Name name, TextureDimension* dimension) = nullptr;
    bool (*isTexEnvSupported)(Name name, TextureDimension dimension) = nullptr;
    // The value of a vector description now.
    Vector4f (*evaluateVector)(const Techne::VectorVal& value, Sheet sheet, Context context) = nullptr;
    // The device program and its parameters of a shader's sub-program.
    void (*getSubProgramParts)(const Techne::SubProgram* subProgram, GpuProgram** program, GpuProgramParameters** params) = nullptr;
    // The pass context every draw shares (null before the shaders start).
    const Techne::ShaderPassContext* (*getSharedPassContext)() = nullptr;
    // The pass context's own global value of a kind, or null.
    const void* (*findGlobal)(Context context, ShaderPropertyKind kind, Name name) = nullptr;
};

void SetShaderPropertyLookup(const ShaderPropertyLookup& lookup);
const ShaderPropertyLookup& GetShaderPropertyLookup();
