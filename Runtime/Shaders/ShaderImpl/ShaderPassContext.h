#pragma once

// The state every draw sees behind a material's own values: the globally enabled
// keywords and the global property sheet, the process-wide shader settings, and the
// lookups that resolve a property name for drawing (built-in values first, then the
// material's sheet, then the globals, else a default).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/PropertySheet.h"
#include "Runtime/Shaders/ShaderImpl/ShaderValues.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"

namespace Techne
{
class TexEnv;

struct ShaderPassContext
{
    // 64-bit words of the keyword set that hold registered keywords; kept on the
    // shared instance only.
    int keywordWordCount = 1;
    ShaderKeywordSet keywords;
    PropertySheet properties;
};

extern ShaderPassContext* g_SharedPassContext;
extern int g_GlobalMaximumShaderLOD;
extern int g_GlobalFogMode;
extern bool g_GlobalAllowShaderStencil;
// Entry d: an empty environment of dimension d, what failed texture lookups bind.
extern TexEnv* g_DefaultTexEnvs[kTexDimCount];

void ShaderPassContextStaticInitialize();
void ShaderPassContextStaticDestroy();
// Runs once until CleanupTechne; graphics start-up and every new shader asset call it.
void InitTechne();
// Also forgets the last parsed shader name.
void CleanupTechne();
// A negative time takes the time since the last scene load.
void UpdateGlobalShaderProperties(float time);

namespace shaderprops
{
    enum PropertyLocation
    {
        kLocalProperty = 0,
        kGlobalProperty = 1,
        kBuiltinProperty = 2,
        kNullName = 3,
        kNotFound = 4,
    };

    const float* GetFloat(const PropertySheet* sheet, const ShaderPassContext& context, FastPropertyName name, PropertyLocation& location);
    const Vector4f* GetVector(const PropertySheet* sheet, const ShaderPassContext& context, FastPropertyName name, PropertyLocation& location);
    const Matrix4x4f* GetMatrix(const PropertySheet* sheet, const ShaderPassContext& context, FastPropertyName name, PropertyLocation& location);
    const ComputeBufferID* GetComputeBuffer(const PropertySheet* sheet, const ShaderPassContext& context, FastPropertyName name, PropertyLocation& location);
    // The environment to sample for a wanted dimension (kTexDimAny takes any).
    const TexEnv* GetTexEnv(const PropertySheet* sheet, const ShaderPassContext& context, FastPropertyName name, TextureDimension wanted, PropertyLocation& location);
    // The current dimension of the environment the name refers to; false (and -1) when none.
    bool GetTexEnvInfo(const PropertySheet* sheet, const ShaderPassContext& context, FastPropertyName name, TextureDimension& outDimension);
}

bool GetTexEnvInfoFromName(FastPropertyName name, TextureDimension& outDimension, const PropertySheet* sheet);
}
