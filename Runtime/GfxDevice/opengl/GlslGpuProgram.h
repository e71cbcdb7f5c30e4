#pragma once

// The legacy device's GPU program: one GLSL text compiled twice (vertex and fragment,
// each with its stage define), linked with the ARB shader-object entry points, its
// uniforms reflected into parameters and its attributes into channel bindings. Values
// reach GL through a per-program mirror of every uniform location, so an unchanged
// value costs no GL call.

#include <string>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Utilities/dynamic_array.h"

// Location L owns the four floats from 4 x L (a matrix the sixteen from there);
// compared by bit pattern, so the quiet NaN that growth fills in always differs.
class UniformCache
{
public:
    UniformCache() : m_Values(kMemDynamicArray) {}
    void Resize(const GpuProgramParameters& params, int minLocationA, int minLocationB);
    // True (and the cache updated) when the count floats at the location differ.
    bool UpdateValues(int location, const float* values, int count);
    float* At(int location) { return m_Values.data() + 4 * static_cast<size_t>(location); }
    size_t GetFloatCount() const { return m_Values.size(); }

private:
    dynamic_array<float> m_Values;
};

class GlslGpuProgram : public GpuProgram
{
public:
    GlslGpuProgram(const std::string& source, CreateGpuProgramOutput& output);
    ~GlslGpuProgram() override;

    void ApplyGpuProgram(const GpuProgramParameters& params, const unsigned char* buffer) override;

    bool Create(const std::string& source);
    void FillParams(unsigned program, GpuProgramParameters& params, PropertyNamesSet* outNames);
    void FillChannels(ChannelAssigns& channels);

    unsigned GetGLProgram() const { return m_Program; }
    UniformCache& GetUniformCache() { return m_UniformCache; }

private:
    unsigned m_VertexShader = 0;
    unsigned m_FragmentShader = 0;
    unsigned m_Program = 0;
    UniformCache m_UniformCache;
};

// The text with the stage define inserted: after the "#version " line when there is
// one, else first.
std::string InsertStageDefineGLSL(const std::string& source, const char* define);

// The program factory the device registers for "!!GLSL" texts.
GpuProgram* CreateGlslGpuProgram(const std::string& source, CreateGpuProgramOutput& output);

namespace gl
{
unsigned CompileShader(unsigned type, const std::string& source);
// True on error: the warning is reported and the object deleted (set to 0).
bool CheckShaderErrors(unsigned& shader, int stage);
bool CheckProgramErrors(unsigned& program);
}

// Sends a vector to GL unless the cache (when given) holds it already.
void SetVectorUniformGL(UniformCache* cache, ShaderParamType type, int location, const float* values, int columns);
void SetMatrixUniformGL(UniformCache* cache, int location, const float* values);
