#pragma once

// A list of rendering commands recorded ahead of time and executed at once or at fixed
// points of a camera's or light's rendering. Commands are typed records in one growable
// byte stream; objects are named by instance ID and resolved at every execution, so a
// buffer outlives what it names. Temporary render textures are named by shader property
// and kept in the buffer's list from the command that gets one until one releases it.
// Shared by its script object and the event lists: the last owner to let go frees it.

#include <atomic>
#include <string>
#include "Runtime/Containers/GrowableBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/dynamic_array.h"

class ColorRGBAf;
class Matrix4x4f;
class Mesh;
class MaterialPropertyBlock;
class Renderer;
class RenderTexture;
class Texture;
class Vector4f;
namespace Orlim { class Material; }
namespace Techne { struct ShaderPassContext; }

// A render target as the Add operations take it: a built-in target of the current camera
// (type 1 to 14), a temporary texture of this buffer (name ID), or a texture (instance ID).
struct RenderTextureParam
{
    int type = 0;
    int nameID = -1;
    int instanceID = 0;
};

enum RenderingCommandCode
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandSetRenderTarget = 4,
    kRenderCommandSetRenderTargetMulti = 5,
    kRenderCommandBlit = 6,
    kRenderCommandClearRenderTarget = 7,
    kRenderCommandGetTemporaryRT = 8,
    kRenderCommandReleaseTemporaryRT = 9,
    kRenderCommandSetGlobalFloat = 10,
    kRenderCommandSetGlobalVector = 11,
    kRenderCommandSetGlobalMatrix = 12,
    kRenderCommandSetGlobalTexture = 13,
    kRenderCommandCount = 14,
};

class RenderingCommandBuffer
{
public:
    struct TempRT
    {
        Techne::FastPropertyName name;
        RenderTexture* texture;
    };

    RenderingCommandBuffer();
    ~RenderingCommandBuffer();

    void AddRef() { m_RefCount.fetch_add(1); }
    // Drops one reference and frees the buffer with the last one.
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }

    void AddDrawRenderer(Renderer* renderer, Orlim::Material* material, int subMesh, int pass);
    void AddDrawMesh(const Matrix4x4f& matrix, Mesh* mesh, Orlim::Material* material, int subMesh, int pass, MaterialPropertyBlock* properties);
    void AddDrawProcedural(const Matrix4x4f& matrix, Orlim::Material* material, int pass, GfxPrimitiveType topology, int vertexCount,
                           int instanceCount, MaterialPropertyBlock* properties);
    void AddDrawProceduralIndirect(const Matrix4x4f& matrix, Orlim::Material* material, int pass, GfxPrimitiveType topology,
                                   ComputeBufferID buffer, int argsOffset, MaterialPropertyBlock* properties);
    void AddSetRenderTarget(const RenderTextureParam& target);
    // count is 1 to 8.
    void AddSetRenderTarget(int count, const RenderTextureParam* colors, const RenderTextureParam& depth);
    void AddBlitRenderTarget(const RenderTextureParam& source, const RenderTextureParam& destination, Orlim::Material* material, int pass);
    void AddClearRenderTarget(unsigned clearFlags, const ColorRGBAf& color, float depth, unsigned stencil);
    void AddGetTempRT(Techne::FastPropertyName name, int width, int height, RenderTextureFormat format, DepthBufferFormat depthFormat,
                      TextureFilterMode filter, int readWrite, int antiAliasing);
    void AddReleaseTempRT(Techne::FastPropertyName name);
    void AddSetGlobalFloat(Techne::FastPropertyName name, float value);
    void AddSetGlobalVector(Techne::FastPropertyName name, const Vector4f& value);
    void AddSetGlobalMatrix(Techne::FastPropertyName name, const Matrix4x4f& value);
    void AddSetGlobalTexture(Techne::FastPropertyName name, const RenderTextureParam& texture);

    // Empties the stream only; the temporary textures stay listed.
    void ClearCommands() { m_Buffer.SetSize(0); }
    void ExecuteCommandBuffer(Techne::ShaderPassContext& context);
    void ReleaseTempRTs();

    RenderTexture* FindTempRT(Techne::FastPropertyName name) const;
    int FindTempRTIndex(Techne::FastPropertyName name) const;
    // Resolves a target while executing; texture holds the object of the target's instance ID.
    bool GetAndCheckRT(int type, int nameID, const char* context, Texture*& texture) const;

    size_t GetSizeInBytes() const { return m_Buffer.GetSize(); }
    const uint8_t* GetData() const { return m_Buffer.GetData(); }
    const dynamic_array<TempRT>& GetTempRTs() const { return m_TempRTs; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }

private:
    RenderingCommandBuffer(const RenderingCommandBuffer&) = delete;
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    void AppendPadding(size_t alignment);
    void AppendCode(int code, size_t alignment);
    void Append(const void* data, size_t size);
    void AppendPropertyBlock(const MaterialPropertyBlock* properties);

    GrowableBuffer m_Buffer;
    dynamic_array<TempRT> m_TempRTs;
    std::string m_Name;
    std::atomic<int32_t> m_RefCount;
};
