#pragma once

// What the GL ES / GL core device last told GL: the interned pipeline state objects
// and the current one of each, the texture units, the matrices with dirty bits. A
// setter compares with the current value before it calls GL; the API layer filters
// what remains once more. After an invalidation every value is unknown.

#include <cstring>
#include <set>
#include "Runtime/GfxDevice/GfxDeviceObjects.h"
#include "Runtime/Math/Matrix4x4.h"

class ApiGLES;
class GfxContextGLES;

struct DeviceBlendStateGLES : DeviceBlendState
{
    uint16_t srcColor, dstColor, srcAlpha, dstAlpha, colorEquation, alphaEquation, alphaFunc, kind;
};
struct DeviceDepthStateGLES : DeviceDepthState { uint16_t depthFunc; };
struct DeviceStencilStateGLES : DeviceStencilState { uint16_t values[8]; };
struct DeviceRasterStateGLES : DeviceRasterState {};

// Interned by the bytes of the engine description only.
template<class T>
struct DescriptionLessGLES
{
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a.sourceState, &b.sourceState, sizeof(a.sourceState)) < 0; }
};

struct TextureUnitStateGLES
{
    float combinerColor[4];
    float scaleOffset[4];
    float bias;
    uint32_t texture;
    int sampler;
    int combinerColorDesc, combinerAlphaDesc;
    int dimension;
};

struct DeviceStateGLES
{
    enum { kTextureUnits = 32, kNoBuiltinSampler = 4 };

    ApiGLES* api = nullptr;
    Matrix4x4f worldMatrix, projectionMatrix, worldViewMatrix;
    uint32_t transformDirtyFlags = 0;
    TextureUnitStateGLES textures[kTextureUnits];
    int textureUnitsInUse = 0;
    int activeTextureUnit = -1;
    uint32_t builtinSamplers[4] = {};

    const DeviceDepthStateGLES* depthState = nullptr;
    const DeviceStencilStateGLES* stencilState = nullptr;
    const DeviceBlendStateGLES* blendState = nullptr;
    const DeviceRasterStateGLES* rasterState = nullptr;
    std::set<DeviceBlendStateGLES, DescriptionLessGLES<DeviceBlendStateGLES>> blendStates;
    std::set<DeviceDepthStateGLES, DescriptionLessGLES<DeviceDepthStateGLES>> depthStates;
    std::set<DeviceStencilStateGLES, DescriptionLessGLES<DeviceStencilStateGLES>> stencilStates;
    std::set<DeviceRasterStateGLES, DescriptionLessGLES<DeviceRasterStateGLES>> rasterStates;
    const DeviceDepthStateGLES* depthOff = nullptr;
    const DeviceBlendStateGLES* noColorWrite = nullptr;
    float alphaReference = -1.0f;
    int stencilReference = -1;
    bool backface = false;
    bool scissorEnabled = false;
};

extern DeviceStateGLES* g_DeviceStateGLES;

namespace gles
{
const DeviceBlendStateGLES* CreateBlendState(DeviceStateGLES& state, const GfxBlendState& desc);
const DeviceDepthStateGLES* CreateDepthState(DeviceStateGLES& state, const GfxDepthState& desc);
const DeviceStencilStateGLES* CreateStencilState(DeviceStateGLES& state, const GfxStencilState& desc);
const DeviceRasterStateGLES* CreateRasterState(DeviceStateGLES& state, const GfxRasterState& desc);

// The interned object that differs from `object` (null: the current one) only in one value.
const DeviceBlendStateGLES* UpdateColorMask(DeviceStateGLES& state, const DeviceBlendStateGLES* object, uint32_t mask);
const DeviceBlendStateGLES* UpdateAlphaTest(DeviceStateGLES& state, const DeviceBlendStateGLES* object, int function);
const DeviceDepthStateGLES* UpdateDepthTest(DeviceStateGLES& state, const DeviceDepthStateGLES* object, bool write);
const DeviceStencilStateGLES* UpdateStencilMask(DeviceStateGLES& state, const DeviceStencilStateGLES* object, uint8_t mask);
const DeviceRasterStateGLES* AddDepthBias(DeviceStateGLES& state, const DeviceRasterStateGLES* object, float bias, float slope);
const DeviceRasterStateGLES* AddForceCullMode(DeviceStateGLES& state, const DeviceRasterStateGLES* object, int cull);

void ApplyBlendState(DeviceStateGLES& state, const DeviceBlendStateGLES* object, float alphaRef, bool colorDummy);
void ApplyDepthState(DeviceStateGLES& state, const DeviceDepthStateGLES* object, bool depthDummy);
void ApplyStencilState(DeviceStateGLES& state, const DeviceStencilStateGLES* object, int reference);
void ApplyRasterState(DeviceStateGLES& state, const DeviceRasterStateGLES* object, float globalBias, float globalSlope, int forceCull);

void SetTexture(DeviceStateGLES& state, uint32_t texture, int dimension, int unit, int sampler);
// Binds a texture on unit 0 to write into it: the units in use stay those draws bound.
void BindTextureForUpload(DeviceStateGLES& state, uint32_t texture, int dimension);
void Invalidate(TextureUnitStateGLES& unit);
void Invalidate(const GfxContextGLES& context, DeviceStateGLES& state, bool resetApi);
void InvalidatePipelineStates(const GfxContextGLES& context, DeviceStateGLES& state, bool resetApi);
// The canonical depth-off and no-colour-write objects, the pipeline defaults, no built-in samplers.
void InitCommonState(const GfxContextGLES& context, DeviceStateGLES& state);
}
