/*
 * Turns driver messages and pending GL errors into console and log lines, and checks the API
 * layer's mirrored state against what GL reports. Init stores the log path before it registers the
 * callback, because the callback reads that path for each message. The checks query GL directly
 * and compare the answer with the mirror in m_Api; they return true when caching is off, so a true
 * result does not prove that GL was asked. CheckOpenGLESError stands apart from both and empties
 * GL's error flags into the assertion log.
 */
#include "Runtime/GfxDevice/opengles/DebugGLES.h"

#include <algorithm>
#include <cstring>
#include <string>
#include "Runtime/File/ApplicationSpecificPersistentDataPath.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // The log file's path, fixed when debug output is installed: the callback may run
    // inside any GL call and should not build paths there.
    char s_DebugLogPathGLES[4096] = {};

    const char* DebugSourceText(GLenum source)
    {
        switch (source)
        {
            case GL_DEBUG_SOURCE_API: return "OpenGL";
            case GL_DEBUG_SOURCE_WINDOW_SYSTEM: return "Windows";
            case GL_DEBUG_SOURCE_SHADER_COMPILER: return "Shader Compiler";
            case GL_DEBUG_SOURCE_THIRD_PARTY: return "Third Party";
            case GL_DEBUG_SOURCE_APPLICATION: return "Application";
            case GL_DEBUG_SOURCE_OTHER: return "Other";
            default: return "unknown";
        }
    }

    const char* DebugTypeText(GLenum type)
    {
        switch (type)
        {
            case GL_DEBUG_TYPE_ERROR: return "error";
            case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated behavior";
            case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behavior";
            case GL_DEBUG_TYPE_PORTABILITY: return "portability";
            case GL_DEBUG_TYPE_PERFORMANCE: return "performance";
            case GL_DEBUG_TYPE_OTHER: return "message";
            case GL_DEBUG_TYPE_MARKER: return "marker";
            case GL_DEBUG_TYPE_PUSH_GROUP: return "push group";
            case GL_DEBUG_TYPE_POP_GROUP: return "pop group";
            default: return "unknown";
        }
    }

    const char* DebugSeverityText(GLenum severity)
    {
        switch (severity)
        {
            case GL_DEBUG_SEVERITY_HIGH: return "high";
            case GL_DEBUG_SEVERITY_MEDIUM: return "medium";
            case GL_DEBUG_SEVERITY_LOW: return "low";
            case GL_DEBUG_SEVERITY_NOTIFICATION: return "notification";
            default: return "unknown";
        }
    }

    // Runs inside the GL call that raised the message, so it makes no GL calls itself. The length
    // parameter is ignored and the text is printed as a null-terminated string.
    void GL_APIENTRY DebugMessageCallbackGLES(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar* message, const void*)
    {
        const char* text = message != nullptr ? message : "";
        printf_console("OPENGL DEBUG: %s: %s(%s) %d: %s\n", DebugSourceText(source), DebugTypeText(type), DebugSeverityText(severity),
                       static_cast<int>(id), text);
        // Without a cache folder of the game's the line goes to the console only.
        if (s_DebugLogPathGLES[0] == '\0')
            return;
        // "a+" creates the file when it is missing and otherwise appends, so lines from earlier
        // runs stay in place.
        FILE* file = std::fopen(s_DebugLogPathGLES, "a+");
        if (file == nullptr)
            file = std::fopen(s_DebugLogPathGLES, "w+");
        if (file == nullptr)
            return;
        std::fprintf(file, "OPENGL DEBUG: %s: %s(%s) %d: %s\n", DebugSourceText(source), DebugTypeText(type), DebugSeverityText(severity),
                     static_cast<int>(id), text);
        // Closing after each message hands the line to the system at once, so it survives a crash
        // in the GL call that follows.
        std::fclose(file);
    }

    const char* GLErrorText(GLenum error)
    {
        switch (error)
        {
            case GL_INVALID_ENUM: return "GL_INVALID_ENUM: enum argument out of range";
            case GL_INVALID_VALUE: return "GL_INVALID_VALUE: Numeric argument out of range";
            case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION: Operation illegal in current state";
            case GL_STACK_OVERFLOW_KHR: return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
            case GL_STACK_UNDERFLOW_KHR: return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
            case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
            case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
            default: return "Unknown error";
        }
    }

    // A query that GL rejects writes nothing, so the result is then 0 and the GL error stays
    // pending for the next glGetError.
    GLint GetInteger(const ApiGLES& api, GLenum name)
    {
        GLint value = 0;
        api.fn.glGetIntegerv(name, &value);
        return value;
    }

    // Reads one slot of an indexed binding point. Without the entry point the answer is 0, the
    // same as an empty slot.
    GLint GetIndexedInteger(const ApiGLES& api, GLenum name, int index)
    {
        GLint value = 0;
        if (api.fn.glGetIntegeri_v != nullptr)
            api.fn.glGetIntegeri_v(name, static_cast<GLuint>(index), &value);
        return value;
    }
}

const char* GetDebugLogPathGLES() { return s_DebugLogPathGLES; }

void DebugGLES::Init()
{
    const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
    const std::string folder = GetTemporaryCachePathApplicationSpecific();
    const std::string path = folder.empty() ? std::string() : folder + "/orlim_gl_log.txt";
    // A path that does not fit with its terminator is stored as empty, since a truncated one would
    // name a different file: 4095 characters still fit, 4096 do not. This happens before the early
    // return below, so the path is set even when the driver offers no callback.
    std::snprintf(s_DebugLogPathGLES, sizeof(s_DebugLogPathGLES), "%s", path.size() < sizeof(s_DebugLogPathGLES) ? path.c_str() : "");
    if (m_Api.fn.glDebugMessageCallback == nullptr || m_Api.fn.glDebugMessageControl == nullptr)
        return;
    // The general debug output switch came with KHR_debug; the older ARB extension has no such
    // enable and would raise an error here.
    if (caps.hasDebugKHR)
        m_Api.Enable(gl::kDebugOutput);
    // Synchronous output makes the driver call back on the calling thread before the GL call
    // returns, so a breakpoint in the callback shows the offending call on the stack.
    m_Api.Enable(gl::kDebugOutputSynchronous);
    m_Api.fn.glDebugMessageCallback(&DebugMessageCallbackGLES, nullptr);
    // Everything is switched on first and the exceptions off afterwards. The order matters because
    // a later control call overrides an earlier one for the messages both cover.
    m_Api.fn.glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    // Chatter that would drown the messages that matter.
    const GLenum quiet[4][2] = { { GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW }, { GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_NOTIFICATION },
                                 { GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION }, { GL_DEBUG_TYPE_POP_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION } };
    // A count of 0 with null ids applies the setting to every id of that type and severity.
    // Messages of type other with medium or high severity still come through.
    for (const GLenum (&pair)[2] : quiet)
        m_Api.fn.glDebugMessageControl(GL_DONT_CARE, pair[0], pair[1], 0, nullptr, GL_FALSE);
}

void DebugGLES::Log(const char* text) const
{
    const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
    if (!caps.hasDebugOutput || text == nullptr || m_Api.fn.glDebugMessageInsert == nullptr)
        return;
    // Length -1 tells GL that the text is null-terminated. Notification severity exists only with
    // KHR_debug, hence low otherwise. Init turns both severities off for type other, so this text
    // does not come back through the callback.
    m_Api.fn.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0,
                                  caps.hasDebugKHR ? GL_DEBUG_SEVERITY_NOTIFICATION : GL_DEBUG_SEVERITY_LOW, -1, text);
}

// Validates the program GL has current, not the mirrored one. Validation judges the program
// against the GL state of this moment, so the answer holds just for a draw issued with the same
// state.
bool DebugGLES::ProgramStatus() const
{
    if (!m_Api.IsCaching())
        return true;
    const GLuint program = static_cast<GLuint>(GetInteger(m_Api, GL_CURRENT_PROGRAM));
    m_Api.fn.glValidateProgram(program);
    GLint status = 0;
    m_Api.fn.glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
    return status == 1;
}

// True means the shader is not flagged for deletion. GL keeps a deleted shader alive while it is
// attached to a program, and this flag is how that shows. 0 and kGLInvalidName name no shader and
// pass.
bool DebugGLES::ShaderDeleteStatus(uint32_t shader) const
{
    if (!m_Api.IsCaching() || shader == 0 || shader == kGLInvalidName)
        return true;
    GLint status = 0;
    m_Api.fn.glGetShaderiv(shader, GL_DELETE_STATUS, &status);
    return status == 0;
}

// Works like the shader check: true means not flagged. A program deleted while it is current stays
// usable until another replaces it, with the flag set.
bool DebugGLES::ProgramDeleteStatus(uint32_t program) const
{
    if (!m_Api.IsCaching() || program == 0 || program == kGLInvalidName)
        return true;
    GLint status = 0;
    m_Api.fn.glGetProgramiv(program, GL_DELETE_STATUS, &status);
    return status == 0;
}

// Draw and read bindings are compared separately; a mirror of kGLInvalidName means the binding is
// unknown and counts as a match.
bool DebugGLES::FramebufferBindings() const
{
    if (!m_Api.IsCaching())
        return true;
    const uint32_t draw = m_Api.GetFramebufferBinding(gl::kDrawFramebuffer), read = m_Api.GetFramebufferBinding(gl::kReadFramebuffer);
    const bool drawMatches = draw == kGLInvalidName || static_cast<uint32_t>(GetInteger(m_Api, GL_DRAW_FRAMEBUFFER_BINDING)) == draw;
    const bool readMatches = read == kGLInvalidName || static_cast<uint32_t>(GetInteger(m_Api, GL_READ_FRAMEBUFFER_BINDING)) == read;
    return drawMatches && readMatches;
}

bool DebugGLES::ProgramBinding() const
{
    return !m_Api.IsCaching() || static_cast<uint32_t>(GetInteger(m_Api, GL_CURRENT_PROGRAM)) == m_Api.GetProgram();
}

// GL answers the sampler query for the active texture unit, so the loop has to step through the
// units. It calls glActiveTexture directly, leaving the mirror's own active unit untouched.
bool DebugGLES::SamplerBindings() const
{
    if (!m_Api.IsCaching() || !gGraphicsCaps.gles.hasSamplerObjects)
        return true;
    const GLint active = GetInteger(m_Api, GL_ACTIVE_TEXTURE);
    // Limited by both the hardware and the mirror's size, so neither GL nor GetSamplerBinding is
    // asked for a unit it does not have.
    const int units = std::min(gGraphicsCaps.gles.maxTexImageUnits, static_cast<int>(ApiGLES::kTextureUnitCount));
    bool matches = true;
    for (int unit = 0; unit < units; ++unit)
    {
        m_Api.fn.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        matches = matches && static_cast<uint32_t>(GetInteger(m_Api, GL_SAMPLER_BINDING)) == m_Api.GetSamplerBinding(unit);
    }
    // Puts back the unit GL had on entry; otherwise the mirror's active unit would no longer be
    // true. The loop has no early exit, so a mismatch also reaches this line.
    m_Api.fn.glActiveTexture(static_cast<GLenum>(active));
    return matches;
}

bool DebugGLES::BufferBindings() const
{
    if (!m_Api.IsCaching())
        return true;
    const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
    struct Target { gl::BufferTarget target; GLenum query; bool supported; };
    // The supported flag keeps unknown enums away from GL: such a query would raise an error and
    // read as 0, which looks like a mismatch. The element array binding belongs to the vertex
    // array object bound at the time.
    const Target kTargets[] = {
        { gl::kElementArrayBuffer, GL_ELEMENT_ARRAY_BUFFER_BINDING, true },
        { gl::kArrayBuffer, GL_ARRAY_BUFFER_BINDING, true },
        { gl::kCopyWriteBuffer, GL_COPY_WRITE_BUFFER_BINDING, caps.hasCopyBuffer },
        { gl::kCopyReadBuffer, GL_COPY_READ_BUFFER_BINDING, caps.hasCopyBuffer },
        { gl::kDispatchIndirectBuffer, GL_DISPATCH_INDIRECT_BUFFER_BINDING, gGraphicsCaps.hasComputeShaders },
        { gl::kDrawIndirectBuffer, GL_DRAW_INDIRECT_BUFFER_BINDING, caps.hasDrawIndirect },
    };
    // A mirror of all ones knows nothing to compare.
    const auto differs = [](GLint actual, uint32_t mirror) { return mirror != kGLInvalidName && static_cast<uint32_t>(actual) != mirror; };
    for (const Target& t : kTargets)
        if (t.supported && differs(GetInteger(m_Api, t.query), m_Api.GetBufferBinding(t.target)))
            return false;
    struct Indexed { gl::BufferTarget target; GLenum query; int slots; };
    // A missing feature gives 0 slots, so its loop body never runs and GL is not queried for it.
    const Indexed kIndexed[] = {
        { gl::kUniformBuffer, GL_UNIFORM_BUFFER_BINDING, caps.hasUniformBuffer ? caps.maxUniformBufferBindings : 0 },
        { gl::kTransformFeedbackBuffer, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, caps.hasTransformFeedback ? caps.maxTransformFeedbackBuffers : 0 },
        { gl::kAtomicCounterBuffer, GL_ATOMIC_COUNTER_BUFFER_BINDING, gGraphicsCaps.hasComputeShaders ? caps.maxAtomicCounterBufferBindings : 0 },
        { gl::kShaderStorageBuffer, GL_SHADER_STORAGE_BUFFER_BINDING, gGraphicsCaps.hasComputeShaders ? caps.maxShaderStorageBufferBindings : 0 },
    };
    for (const Indexed& t : kIndexed)
        for (int index = 0; index < t.slots; ++index)
            if (differs(GetIndexedInteger(m_Api, t.query, index), m_Api.GetIndexedBufferBinding(t.target, index)))
                return false;
    return true;
}

bool DebugGLES::CullMode() const
{
    if (!m_Api.IsCaching())
        return true;
    const bool enabled = m_Api.fn.glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    const int mode = m_Api.GetCullMode();
    // Any mode besides back and front means culling is off, and then GL's face mode is irrelevant.
    // With kCullFront, culling must be enabled and the face must be GL_FRONT.
    if (mode != kCullBack && mode != kCullFront)
        return !enabled;
    return enabled && GetInteger(m_Api, GL_CULL_FACE_MODE) == (mode == kCullBack ? GL_BACK : GL_FRONT);
}

bool DebugGLES::ActiveTexture() const
{
    return !m_Api.IsCaching() || GetInteger(m_Api, GL_ACTIVE_TEXTURE) == static_cast<GLint>(GL_TEXTURE0 + m_Api.GetActiveTextureUnit());
}

void CheckOpenGLESError(const ApiGLES* api, const char* prefix, const char* file, long line)
{
    if (api == nullptr || api->fn.glGetError == nullptr)
        return;
    const int kMaxReported = 10;
    int reported = 0;
    // GL may hold several error flags at once and returns one per call, so it is read until it
    // reports none.
    for (GLenum error = api->fn.glGetError(); error != GL_NO_ERROR; error = api->fn.glGetError())
    {
        const std::string text = prefix != nullptr ? std::string(prefix) + ": " + GLErrorText(error) : std::string(GLErrorText(error));
        DebugStringToFile(text.c_str(), 0, file, static_cast<int>(line), kLogAssert);
        // The count is raised before the test, so the eleventh error is still reported (11 > 10)
        // and then the loop stops. The limit ends the loop even if glGetError keeps returning
        // errors.
        if (++reported > kMaxReported)
        {
            printf_console("GLES: error count exceeds %i, stop reporting errors\n", kMaxReported);
            return;
        }
    }
}

void GLESDebug::PrintGLEnum(FILE*, uint32_t) {}
