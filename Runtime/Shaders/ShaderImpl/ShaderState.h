#pragma once

// Everything a pass sets on the device besides its textures: programs per stage,
// blend, depth, raster and stencil states made of values or properties, and the
// fixed-function settings. Device states are cached per key of the property values
// that feed them.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceObjects.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Utilities/dynamic_array.h"

class ChannelAssigns;
class GfxDevice;
class Shader;

namespace Techne
{
class SubProgram;
struct ParserShaderState;

struct ShaderBlendStateDesc
{
    FloatVal srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, blendOp, blendOpAlpha, renderTargetWriteMask, alphaTest, alphaToMask;
    void ToGfxBlendState(const PropertySheet* sheet, const ShaderPassContext& context, GfxBlendState& out) const;
};

struct ShaderDepthStateDesc
{
    FloatVal depthWrite, depthFunc;
    void ToGfxDepthState(const PropertySheet* sheet, const ShaderPassContext& context, GfxDepthState& out) const;
};

struct ShaderRasterStateDesc
{
    FloatVal cullMode, depthBias, slopeScaledDepthBias;
    void ToGfxRasterState(const PropertySheet* sheet, const ShaderPassContext& context, GfxRasterState& out) const;
};

struct ShaderStencilOpDesc
{
    FloatVal comp = FloatVal(8.0f), pass, fail, zFail;
    // All literal with comparison always and keep everywhere: not set.
    bool IsSet() const;
};

struct ShaderStencilStateDesc
{
    FloatVal readMask = FloatVal(255.0f), writeMask = FloatVal(255.0f);
    ShaderStencilOpDesc opBoth, opFront, opBack;
    void ToGfxStencilState(const PropertySheet* sheet, const ShaderPassContext& context, const GfxRasterState& raster,
                           GfxStencilState& out) const;
};

class ShaderState
{
public:
    struct DeviceStates
    {
        uint32_t key;
        DeviceBlendState* blend;
        DeviceDepthState* depth;
        DeviceRasterState* raster;
        DeviceStencilState* stencil;
    };

    ShaderState();
    ~ShaderState();
    // Fills this state from the parse tree, noting the properties it reads.
    void FromParsedShaderState(const ParserShaderState& parsed, PropertyNamesSet& names);

    void BuildDeviceStates(uint32_t key, const PropertySheet* sheet, const ShaderPassContext& context);
    const DeviceStates* FindDeviceStates(uint32_t key) const;
    void FindPropsAffectingStateBlocks(const PropertySheet* defaults, dynamic_array<FastPropertyName>& outNames);
    void SetProgram(int stage, Program* program);
    void RemoveUnsupportedPrograms();
    bool IsShaderStateSupported() const;
    bool GetSupportsFullForwardShadows() const;
    // Chooses the variant of every stage for the context's keywords, retrying when a
    // variant turns out not to run. False when nothing usable is left: the outputs are
    // then the error shader's first pass, and the shader is queued for its clean-up.
    bool FindSubProgramsToUse(SubProgram* outPrograms[kShaderTypeCount], const ShaderPassContext& context, Shader* shader = nullptr);
    // Sets programs and states on the device; the vertex program's channel bindings, or
    // null under fixed-function vertex processing.
    const ChannelAssigns* ApplyShaderState(uint32_t key, const PropertySheet* sheet, const ShaderPassContext& context, Shader* shader = nullptr);

    dynamic_array<DeviceStates> m_DeviceStates;
    FloatVal m_AlphaTestRef;
    FloatVal m_Shininess;
    VectorVal m_Color = VectorVal(0, 0, 0, 1);
    VectorVal m_Diffuse = VectorVal(0, 0, 0, 1);
    VectorVal m_Ambient = VectorVal(0, 0, 0, 1);
    VectorVal m_Specular = VectorVal(0, 0, 0, 1);
    VectorVal m_Emission = VectorVal(0, 0, 0, 1);
    FloatVal m_StencilRef;
    bool m_Lighting = false;
    bool m_SeparateSpecular = false;
    FloatVal m_FogStart = FloatVal(0.0f), m_FogEnd = FloatVal(1.0f), m_FogDensity = FloatVal(1.0f);
    VectorVal m_FogColor = VectorVal(0, 0, 0, 0);
    int m_FogMode = 0;
    int m_ColorMaterial = 0;
    Program* m_Programs[kShaderTypeCount] = {};
    ShaderKeywordSetArray m_UnsupportedVariants;
    bool m_ProgramsUnsupported = false;
    dynamic_array<FastPropertyName> m_PropsAffectingState;
    bool m_DependsOnProperties = false;
    ShaderBlendStateDesc m_Blend;
    FloatVal m_DepthWrite, m_DepthTest;
    ShaderRasterStateDesc m_Raster;
    ShaderStencilStateDesc m_Stencil;
    int m_LightMode = 0;
    int m_GpuProgramID = -1;

private:
    ShaderState(const ShaderState&) = delete;
    ShaderState& operator=(const ShaderState&) = delete;
};

// Binds the stages' variants; a device that takes prepared values directly gets them
// gathered here for the sheet and context.
void SetShaders(GfxDevice& device, SubProgram* const programs[kShaderTypeCount], const PropertySheet* sheet, const ShaderPassContext& context);

// The state-block key: the resolved float of every name, hashed.
uint32_t ComputeStateBlockValuesHash(const dynamic_array<FastPropertyName>& names, const PropertySheet* sheet,
                                     const ShaderPassContext& context);
}
