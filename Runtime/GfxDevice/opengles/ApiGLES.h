/*
 * Declares a class that pairs thin GL wrappers with remembered values, so that getters such as the
 * program, buffer and texture bindings answer from memory and need no round trip to the driver.
 * The context is taken in through Init and Invalidate, and the bind, enable and raster calls then
 * share the private mirror fields. The mirror describes one context's state, so it holds only
 * while that context is current and its state changes go through these wrappers. Creation calls
 * return plain GL names, while deletion calls take the caller's name by reference.
 */
#pragma once

// The GL ES / GL core device's one gateway to OpenGL: the entry-point table, the
// enumerant translator, and a mirror of the GL state that matters for filtering
// redundant calls (bindings, enabled capabilities, cull and stencil state). A wrapper
// compares the request with the mirror and skips the GL call when nothing would
// change; until the first Invalidate nothing is known, so every call reaches GL.

#include <cstddef>
#include <cstdint>
#include <string>
#include "Runtime/GfxDevice/opengles/DebugGLES.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

// Forward declarations are enough for these types, which appear below only as references or
// pointers. The texture enums are passed by value, so their header has to be included.
class ColorRGBAf;
struct GfxStencilState;
class GfxContextGLES;
struct GraphicsCaps;
#include "Runtime/Graphics/TextureFormat.h"

namespace gles
{
// Through the dynamic loader: the symbol, or null. The extension form also asks the
// context's loader, so it is used only for functions whose extension is reported.
void* GetProcAddress_core(const char* name);
void* GetProcAddress(const char* name);
}

// One attachment for the CreateFramebuffer overload that takes a count and an array. The fields
// have no defaults, so a caller must fill in each one before passing it. A renderbuffer has no mip
// chain, so level has meaning only for texture targets.
struct AttachmentDescGLES
{
    uint32_t attachment;
    uint32_t target;     // GL_RENDERBUFFER or a texture target
    uint32_t name;
    int level;
    int samples;
};

struct FramebufferInfoGLES
{
    int redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0, depthBits = 0, stencilBits = 0;
    int samples = 0, sampleBuffers = 0, coverageSamples = 0, coverageBuffers = 0;
};

class ApiGLES
{
public:
    // These fix the sizes of the mirror arrays at compile time; they are not limits read from the
    // driver. Valid indices run from 0 to the count minus one, for example 0 to 31 for texture
    // units.
    enum { kTextureUnitCount = 32, kVertexAttribCount = 11, kUniformSlots = 64, kTransformFeedbackSlots = 4,
           kShaderStorageSlots = 24, kAtomicCounterSlots = 8 };

    struct VertexArray
    {
        VertexArray() {}
        VertexArray(const ApiGLES& api, uint32_t buffer, int size, int format, int stride, const void* pointer, gl::VertexArrayAttribKind kind);
        // Two records match when pointer, stride, buffer and key all agree. Size, format and kind
        // are not stored as fields of their own, so they affect the result only as far as key
        // reflects them.
        bool operator==(const VertexArray& other) const
        {
            return pointer == other.pointer && stride == other.stride && buffer == other.buffer && key == other.key;
        }
        const void* pointer = nullptr;
        int stride = 0;
        uint32_t buffer = 0;
        uint8_t key = 0;
    };

    ApiGLES();

    void Init(const GfxContextGLES& context, int level, int ceiling);
    void Load(int level);
    // GL state changed outside these wrappers leaves the mirror stale, and a later request could
    // then match an old value and be skipped wrongly. Call this after such changes, or when
    // another context becomes current.
    void Invalidate(const GfxContextGLES& context);

    int GetDeviceLevel() const;
    // Returns the stored number without asking GL; it is 0 until a version has been stored.
    int GetVersion() const { return m_Version; }
    void InitVersion();
    bool QueryExtension(const char* name) const;
    std::string GetExtensionString() const;
    const char* GetDriverString(gl::DriverQuery query) const;
    bool IsCaching() const { return m_Caching; }

    // Draws and clears (never cached).
    void DrawArrays(int primitiveType, int first, int count, int instances);
    // In GL, indices is a byte offset while an element array buffer is bound, so the current
    // element binding decides how this pointer is read.
    void DrawElements(int primitiveType, const void* indices, int count, int baseVertex, int instances);
    void Clear(uint32_t glFlags, const ColorRGBAf& color, float depth, int stencil);
    void DrawCapture(int primitiveType, int count);
    void DrawIndirect(int primitiveType, intptr_t offset);
    void Dispatch(uint32_t x, uint32_t y, uint32_t z);

    // Shaders and programs.
    uint32_t CreateShader(gl::ShaderStage stage, const char* source);
    bool CheckShader(uint32_t& shader);
    bool CheckProgram(uint32_t& program);
    void DeleteShader(uint32_t& shader);
    uint32_t CreateProgram();
    uint32_t CreateGraphicsProgram(uint32_t vertex, uint32_t control, uint32_t eval, uint32_t geometry, uint32_t fragment);
    uint32_t CreateComputeProgram(uint32_t compute);
    void LinkProgram(uint32_t program);
    // The tessellation flag travels with the program because GL accepts only patch primitives
    // while tessellation stages are active, which a draw cannot tell from the program name.
    void BindProgram(uint32_t program, bool hasTessellation);
    uint32_t GetProgram() const { return m_CurrentProgram; }
    void DeleteProgram(uint32_t& program);

    // Framebuffers and renderbuffers.
    uint32_t CreateFramebuffer();
    uint32_t CreateFramebuffer(int count, const AttachmentDescGLES* descs);
    void BindFramebuffer(gl::FramebufferTarget target, uint32_t name);
    uint32_t GetFramebufferBinding(gl::FramebufferTarget target) const { return m_Framebuffers[target]; }
    // With `log`, an incomplete framebuffer reports its status and attachments.
    bool CheckFramebuffer(uint32_t name, bool log);
    std::string DescribeFramebufferFailure(GLenum target, GLenum status) const;
    // GL may hand out a deleted name again. A mirror still holding the old name would make the new
    // object look already bound, so deletion and the mirror have to stay in step; the same holds
    // for the other mirrored objects.
    void DeleteFramebuffer(uint32_t& name);
    void BlitFramebuffer(uint32_t src, uint32_t dst, uint32_t intermediate, int srcX, int srcY, int srcW, int srcH,
                         int dstX, int dstY, int dstW, int dstH, gl::FramebufferMask mask);
    void BlitFramebuffer(uint32_t src, uint32_t dst, int width, int height, gl::FramebufferMask mask);
    uint32_t CreateRenderbuffer(int samples, uint32_t internalFormat, int width, int height);
    void DeleteRenderbuffer(uint32_t& name);
    FramebufferInfoGLES GetFramebufferInfo() const;

    // Textures and samplers.
    void ActiveTextureUnit(int unit);
    int GetActiveTextureUnit() const { return static_cast<int>(m_ActiveTextureUnit); }
    void BindTexture(int unit, uint32_t name, TextureDimension dim);
    // Names no unit, and GL applies a texture bind to whichever unit is active, so the result
    // depends on the last active unit.
    void BindTexture(uint32_t name, TextureDimension dim);
    uint32_t GetBoundTexture(int unit) const { return m_TextureBindings[unit]; }
    uint32_t GenTexture(TextureDimension dim);
    uint32_t CreateTexture(TextureDimension dim, int mipCount, TextureFormat format, bool sRGB, int samples, int width, int height, int depth, bool generateMips);
    uint32_t CreateTexture(uint32_t name, TextureDimension dim, int mipCount, TextureFormat format, bool sRGB, int samples, int width, int height, int depth, bool generateMips);
    void TextureSampler(uint32_t name, TextureDimension dim, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel, bool hasMips);
    void TextureSubImage(uint32_t name, TextureDimension dim, int mip, TextureFormat format, bool sRGB, int x, int y, int z,
                         int width, int height, int depth, int imageSize, const void* data);
    void GenerateMipmap(uint32_t name, TextureDimension dim);
    void DeleteTexture(uint32_t& name);
    uint32_t CreateSampler(TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel);
    void BindSampler(int unit, uint32_t sampler);
    void DeleteSampler(uint32_t& sampler);

    // Buffers.
    uint32_t BindMemoryBuffer(uint32_t name, gl::BufferTarget target);
    void UnbindMemoryBuffer(gl::BufferTarget target);
    uint32_t CreateBuffer(gl::BufferTarget target, ptrdiff_t size, const void* data, uint32_t usage);
    uint32_t RecreateBuffer(uint32_t name, gl::BufferTarget target, ptrdiff_t size, const void* data, uint32_t usage);
    void UploadBufferSubData(uint32_t name, gl::BufferTarget target, ptrdiff_t offset, ptrdiff_t size, const void* data);
    void* MapBuffer(uint32_t name, gl::BufferTarget target, ptrdiff_t offset, ptrdiff_t length, uint32_t access);
    void UnmapBuffer(uint32_t name, gl::BufferTarget target);
    // In GL, an explicit flush counts its offset from the start of the mapped range, not of the
    // buffer: after mapping at byte 256, a flush at 16 begins at buffer byte 272.
    void FlushBuffer(uint32_t name, gl::BufferTarget target, ptrdiff_t offset, ptrdiff_t length);
    void CopyBufferSubData(uint32_t src, uint32_t dst, ptrdiff_t srcOffset, ptrdiff_t dstOffset, ptrdiff_t size);
    void BindReadBuffer(uint32_t name);
    void BindArrayBuffer(uint32_t name);
    void BindDrawIndirectBuffer(uint32_t name);
    void BindElementArrayBuffer(uint32_t name);
    void BindUniformBuffer(int index, uint32_t name);
    void BindTransformFeedbackBuffer(int index, uint32_t name);
    void BindShaderStorageBuffer(int index, uint32_t name);
    void BindAtomicCounterBuffer(int index, uint32_t name);
    // Reads the single-binding table, so target must be below kBufferTargetSingleCount. Numbered
    // slots are read through GetIndexedBufferBinding.
    uint32_t GetBufferBinding(gl::BufferTarget target) const { return m_BufferBindings[target]; }
    uint32_t GetUniformBufferBinding(int index) const { return m_UniformBufferBindings[index]; }
    uint32_t GetIndexedBufferBinding(gl::BufferTarget target, int index) const;
    void DeleteBuffer(uint32_t& name);

    // Vertex arrays and attributes.
    uint32_t CreateVertexArray();
    void DeleteVertexArray(uint32_t& name);
    // The element array buffer binding belongs to the vertex array object in GL, so switching
    // objects can change that binding without a buffer call.
    void BindVertexArray(uint32_t name);
    void EnableVertexArrayAttrib(int index, uint32_t buffer, gl::VertexArrayAttribKind kind, int size, int format, int stride, const void* pointer);
    void DisableVertexArrayAttrib(int index);

    // Raster state.
    void Enable(gl::EnabledCap cap);
    void Disable(gl::EnabledCap cap);
    // Each capability is one bit of a 64-bit mask, so cap must be below 64. With m_EnabledCaps at
    // 0x20, cap 5 shifts down to 1 and gives true, while cap 4 gives 2, whose low bit is 0.
    bool IsEnabled(gl::EnabledCap cap) const { return (m_EnabledCaps >> cap) & 1u; }
    void BindStencilState(const GfxStencilState* state, int reference);
    void SetCullMode(int mode);
    int GetCullMode() const { return m_CullMode; }
    void SetPolygonMode(bool wireframe);
    void SetPatchVertices(int count);

    uint32_t GetSamplerBinding(int unit) const { return m_SamplerBindings[unit]; }

    // Markers and labels for GPU debuggers, live only with their capabilities.
    void DebugPushMarker(const char* name);
    void DebugPopMarker();
    void DebugLabel(gl::ObjectType type, uint32_t name, const char* label);
    void DebugLabel(gl::ObjectType type, uint32_t name, int length, const char* label);
    void GetDebugLabel(gl::ObjectType type, uint32_t name, int bufferSize, int* length, char* label);

    GLESFunctions fn;
    TranslateGLES* translate;
    DebugGLES debug;

private:
    void BindBufferTarget(gl::BufferTarget target, uint32_t name, bool compare);
    // The caller passes both the table and its length, and the two must belong together: 64
    // uniform, 4 transform feedback, 24 shader storage or 8 atomic counter slots. GL's indexed
    // bind also replaces the target's general binding.
    void BindIndexedBuffer(gl::BufferTarget target, uint32_t* mirror, int slots, int index, uint32_t name);
    void MarkVertexInputDirty();

    TranslateGLES m_Translate;
    int m_RequestedLevel = 0;
    int m_CeilingLevel = 0;
    int m_Version = 0;
    const void* m_NativeContext = nullptr;
    gl::BufferTarget m_MemoryBufferTarget = gl::kArrayBuffer;
    bool m_Caching = false;
    // Mutable, with the string below, so that the const extension queries can fill them in.
    mutable bool m_ExtensionsRead = false;
    mutable std::string m_Extensions;

    uint32_t m_CurrentProgram = 0;
    uint32_t m_CurrentProgramHasTessellation = 0;
    uint32_t m_Framebuffers[gl::kFramebufferTargetCount] = {};
    uint32_t m_BufferBindings[gl::kBufferTargetSingleCount] = {};
    uint32_t m_UniformBufferBindings[kUniformSlots] = {};
    uint32_t m_TransformFeedbackBindings[kTransformFeedbackSlots] = {};
    uint32_t m_ShaderStorageBindings[kShaderStorageSlots] = {};
    uint32_t m_AtomicCounterBindings[kAtomicCounterSlots] = {};
    uint32_t m_VertexArrayBinding = 0;
    VertexArray m_VertexArrays[kVertexAttribCount];
    // A core profile cannot draw with vertex array 0 bound, so a real object must stand in for it
    // there.
    uint32_t m_DefaultVertexArray = 0;
    uint32_t m_EnabledAttributes = 0;
    int m_CullMode = 0;
    // No real patch size is -1, so the first requested count differs from this value.
    int m_PatchVertices = -1;
    // Holds the address, not a copy, so comparing pointers cannot reveal a state edited in place.
    // The reference value is kept separately because the same state can be bound with different
    // references.
    const GfxStencilState* m_StencilState = nullptr;
    int m_StencilReference = 0;
    uint64_t m_EnabledCaps = 0;
    bool m_Wireframe = false;
    uint32_t m_ActiveTextureUnit = 0;
    uint32_t m_TextureBindings[kTextureUnitCount] = {};
    int m_TextureDimensions[kTextureUnitCount];
    uint32_t m_SamplerBindings[kTextureUnitCount] = {};
};

// The active layer of the GL ES / GL core device.
extern ApiGLES* gGL;
