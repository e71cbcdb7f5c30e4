#pragma once

// The GPU program of the GL ES / GL core device: one GLSL text carrying every stage,
// cut into stage sources, patched for the running GL level, compiled and linked into
// one GL program with the engine's attribute names at fixed locations, its uniforms
// reflected into the engine's parameters. On GL ES levels linked binaries may be kept
// on disk and loaded instead of compiling.

#include <cstdint>
#include <string>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/UniformsGLES.h"

class ApiGLES;
class ChannelAssigns;
struct PropertyNamesSet;
struct DeviceStateGLES;

// The vertex-attribute table shared by the programs, the fixed-function programs and
// vertex input: twelve rows, the row number being the vertex component.
struct VertexAttributeGLES
{
    const char* name;
    const char* alternateName;
    const char* channelName;
    int component;
    int location;
};
extern const VertexAttributeGLES g_GLSLESAttributes[12];

class GlslGpuProgramGLES : public GpuProgram
{
public:
    enum { kStageNone = 0, kStageVertex, kStageFragment, kStageGeometry, kStageHull, kStageDomain, kStageCount };

    GlslGpuProgramGLES(const std::string& source, CreateGpuProgramOutput& output);
    ~GlslGpuProgramGLES() override;

    void ApplyGpuProgram(const GpuProgramParameters&, const unsigned char*) override {}

    bool Create(const std::string& source, ChannelAssigns& channels);
    // Stage sources in the order vertex, fragment, geometry, hull, domain; empty: no stage.
    bool CompileProgram(const std::string (&stages)[5], ChannelAssigns& channels);
    void FillParams(uint32_t program, GpuProgramParameters& params, PropertyNamesSet* outNames);
    void ApplyGpuProgramGLES(GpuProgramParameters& params, const uint8_t* buffer);

    uint32_t GetGLProgram() const { return m_Program; }
    UniformCacheGLES& GetUniformCache() { return m_UniformCache; }
    bool HasStage(int stage) const { return m_HasStage[stage]; }
    bool HasTessellation() const { return m_HasStage[kStageHull] || m_HasStage[kStageDomain]; }
    int GetPatchVertexCount() const { return m_PatchVertices; }
    bool WasLoadedFromBinary() const { return m_FromBinary; }

private:
    bool TryBinary(ChannelAssigns& channels, const std::string& vertex);
    void StoreBinary();

    UniformCacheGLES m_UniformCache;
    uint32_t m_Shaders[kStageCount] = {};
    bool m_HasStage[kStageCount] = {};
    uint32_t m_Program = 0;
    int m_GeometryInputType = 0;
    int m_PatchVertices = 0;
    uint64_t m_SourceHash = 0;
    bool m_FromBinary = false;
};

GpuProgram* CreateGlslGpuProgramGLES(const std::string& source, CreateGpuProgramOutput& output);

namespace gles
{
// Makes the program current; a change of program marks every per-object matrix dirty.
void UseGLSLProgram(DeviceStateGLES& state, uint32_t program, bool tessellation, int patchVertices);

// The text handling of programs, without GL.
// Cuts a program text into vertex, fragment, geometry, hull and domain sources.
void SplitProgramStagesGLES(const std::string& source, std::string (&stages)[5]);
// Where the body starts after the leading directive lines.
size_t FindDirectiveBodyGLES(const std::string& source);
// The source with the precision line after its directive lines.
std::string InsertPrecisionGLES(const std::string& source, const char* precisionLine);
// The precision line a stage gets: fragment stages on the GL ES 2.0 level, and the
// optional stages on every level.
const char* PrecisionLineGLES(const std::string& source, bool fragmentStage, bool allowsNonES2Path);
// "#version 100\n" first unless the text names a version.
std::string AddVersionLineGLES(const std::string& source);
// True when an attribute of the source needs a location the device does not have.
bool UsesTooManyAttributesGLES(const std::string& vertexSource, int maxAttributes);
}

// The binary cache: decided once while the capabilities are read.
bool InitBinaryShadersSupportGLES();
bool InitBinaryShadersSupportGLES(ApiGLES& api);
void ClearShaderCacheGLES();
// The folder in use, or null while the cache is off.
const char* GetShaderCachePathGLES();
// The cache file of a program text at a level, under the folder in use.
std::string GetShaderCacheFileGLES(uint64_t sourceHash);
uint64_t HashProgramSourceGLES(const std::string& source, int level);
