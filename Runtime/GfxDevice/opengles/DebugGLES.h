#pragma once

// The debug companion of the GL ES / GL core API layer: the driver's message callback,
// the device's own line in the driver's message stream, checks that compare the API
// layer's mirror with the real GL state, and the drain of pending GL errors. The
// capability flags decide what is live; the markers and labels are the layer's own.

#include <cstdint>
#include <cstdio>

class ApiGLES;

class DebugGLES
{
public:
    explicit DebugGLES(ApiGLES& api) : m_Api(api) {}

    // Installs the driver's message callback (with the debug-output capability).
    void Init();
    // Inserts the text into the driver's message stream as an application message.
    void Log(const char* text) const;

    // Each compares the mirror with GL; true while the layer does not cache.
    bool ProgramStatus() const;
    bool ShaderDeleteStatus(uint32_t shader) const;
    bool ProgramDeleteStatus(uint32_t program) const;
    bool FramebufferBindings() const;
    bool ProgramBinding() const;
    bool SamplerBindings() const;
    bool BufferBindings() const;
    bool CullMode() const;
    bool ActiveTexture() const;
    bool Verify() const { return true; }

private:
    ApiGLES& m_Api;
};

// The file the driver's messages are appended to: "orlim_gl_log.txt" in the game's cache
// folder (empty when there is none).
const char* GetDebugLogPathGLES();

// Reports every pending GL error as an assertion with the file and line, at most eleven a call.
void CheckOpenGLESError(const ApiGLES* api, const char* prefix, const char* file, long line);

namespace GLESDebug
{
void PrintGLEnum(FILE* stream, uint32_t value);
}
