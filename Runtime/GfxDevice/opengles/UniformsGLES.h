#pragma once

// What a linked GL program reports about its uniforms, turned into the engine's
// parameter description; values sent through a per-program mirror of every location,
// so a value sent before costs no GL call; and the device's uniform buffers behind
// uniform blocks.

#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GpuProgramParameters.h"

struct PropertyNamesSet;
class BuiltinShaderParamValues;
class GfxDevice;
class MaterialPropertyBlock;

// The engine name for a GLSL name, or null.
const char* GetGLSLPropertyNameRemapGLES(const char* name);

struct UniformCacheGLES
{
    float* values = nullptr;   // four per location
    uint32_t count = 0;

    void Create(const GpuProgramParameters& params, int minA, int minB);
    void Destroy();
};

void CachedUniform1(UniformCacheGLES& cache, ShaderParamType type, int location, const float* values);
void CachedUniform2(UniformCacheGLES& cache, ShaderParamType type, int location, const float* values);
void CachedUniform3(UniformCacheGLES& cache, ShaderParamType type, int location, const float* values);
void CachedUniform4(UniformCacheGLES& cache, ShaderParamType type, int location, const float* values);

// The program must be current.
void FillParamsBaseGLES(uint32_t program, GpuProgramParameters& params, PropertyNamesSet* outNames, bool fillTextures);
void AddSizedVectorParamGLES(GpuProgramParameters& params, uint32_t program, ShaderParamType type, char* name, int baseLength,
                             int location, int arraySize, int columns, int blockIndex, PropertyNamesSet* outNames);
void AddSizedMatrixParamGLES(GpuProgramParameters& params, uint32_t program, char* name, int baseLength, int location,
                             int arraySize, int rows, int columns, int blockIndex, PropertyNamesSet* outNames);

// Values from the prepared buffer when a cursor is given (it advances), else from the built-ins.
void ApplyValuesBaseGLES(UniformCacheGLES& cache, GpuProgramParameters& params, const BuiltinShaderParamValues* builtins,
                         const uint8_t** cursor);

// How a material property block's values reach the active program: vectors through its
// uniform cache, matrices straight, textures through the device.
struct SetValuesFunctorGLES
{
    GfxDevice& device;
    UniformCacheGLES& cache;

    void SetVectorVal(ShaderParamType type, int location, const float* values, int columns);
    void SetMatrixVal(int location, const float* matrix, int count);
    void SetTextureVal(ShaderType stage, int unit, int samplerUnit, TextureDimension dim, TextureID texture);
};

// Each property found among the program's parameters (textures by name and dimension,
// values by name and row count) goes through the functor.
void ApplyMaterialPropertyBlockValuesES(const MaterialPropertyBlock& block, const GpuProgramParameters& params, SetValuesFunctorGLES& functor);

class ConstantBuffersGLES
{
public:
    struct Buffer
    {
        uint8_t* data = nullptr;
        uint32_t buffer = 0;
        int16_t bindIndex = -1;
        bool dirty = false;
    };

    ~ConstantBuffersGLES() { Clear(); }
    void Clear();
    void SetCBInfo(int name, int size);
    int FindAndBindCB(int name, int bindPoint, int size);
    void ResetBinds();
    void SetCBConstant(int position, int offset, const void* data, int size);
    void UpdateBuffers();
    size_t GetCount() const { return m_Buffers.size(); }
    const Buffer& GetBuffer(size_t i) const { return m_Buffers[i]; }

private:
    std::vector<uint32_t> m_BufferKeys;
    std::vector<Buffer> m_Buffers;
    uint32_t m_ActiveBuffers[16] = {};
};
