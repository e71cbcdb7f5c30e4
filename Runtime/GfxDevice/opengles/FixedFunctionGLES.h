#pragma once

// Fixed-function emulation: GLSL generated for one fixed-function state key (vertex
// lighting, colour, fog, texture stages, alpha test), linked into a program whose
// uniforms are reflected like any other program's and fed from the built-in values.

#include <cstdint>
#include <string>
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/UniformsGLES.h"

class BuiltinShaderParamValues;
struct DeviceStateGLES;

namespace ffp
{
struct State
{
    uint32_t colorCombiners[4];
    uint32_t alphaCombiners[4];
    uint32_t lightType;
    uint8_t texUnitCount;
    uint8_t lightCount;
    uint8_t texUnitCube;
    int8_t fogMode;
    int8_t alphaTest;
    uint8_t flags;
    uint8_t padding[2];
};
static_assert(sizeof(State) == 44, "the fixed-function key is 44 bytes");

enum
{
    kFlagLighting = 1, kFlagSpecular = 2, kFlagAllDirectional = 4, kFlagNoVertexColor = 8,
    kFlagColorMaterialAmbientDiffuse = 16, kFlagColorMaterialEmission = 32,
};

namespace gles
{
std::string BuildVProgSource(const State& state, int version);
std::string BuildFShaderSource(const State& state, int version);
}
}

// Comparisons of the three caches: the whole key, the vertex part, the fragment part.
struct FullStateLessGLES { bool operator()(const ffp::State& a, const ffp::State& b) const; };
struct VertexStateLessGLES { bool operator()(const ffp::State& a, const ffp::State& b) const; };
struct FragmentStateLessGLES { bool operator()(const ffp::State& a, const ffp::State& b) const; };

class FfpGpuProgramGLES
{
public:
    FfpGpuProgramGLES(uint32_t vertexShader, uint32_t fragmentShader);
    ~FfpGpuProgramGLES();

    void ApplyGpuProgramGLES(const BuiltinShaderParamValues& builtins, ConstantBuffersGLES& buffers);
    uint32_t GetGLProgram() const { return m_Program; }
    GpuProgramParameters& GetParams() { return m_Params; }

private:
    UniformCacheGLES m_UniformCache;
    uint32_t m_Program = 0;
    uint32_t m_VertexShader = 0;
    uint32_t m_FragmentShader = 0;
    GpuProgramParameters m_Params;
};

struct TexEnvData;
namespace Techne { struct TextureBinding; }

class TextureCombinersGLES
{
public:
    struct Stage { uint32_t colorCombiner; uint32_t alphaCombiner; bool textureMatrix; };

    // Null when the stages' coordinates and the fixed attributes would not fit.
    static TextureCombinersGLES* Create(int count, const Stage* stages, const Techne::TextureBinding* bindings = nullptr);

    int count = 0;
    Stage stages[4] = {};
    // The pass's bindings, which outlive the record: each use resolves their textures and
    // colours anew. Null for stages made without bindings.
    const Techne::TextureBinding* bindings = nullptr;
};

namespace gles
{
// The key of the device's fixed-function state.
ffp::State ComputeFFPState(const DeviceStateGLES& state, int fogMode, bool vertexColor, int alphaTest, uint8_t lightingFlags);
}
