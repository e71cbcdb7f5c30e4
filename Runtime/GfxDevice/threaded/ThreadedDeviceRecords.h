#pragma once

// Main-thread stand-ins for the objects the real device creates. The client hands them
// out at once; the worker stores the real object when it runs the creating command and
// reads it in later commands of the same stream, so they need no lock.

#include <cstdint>
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDeviceObjects.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/TextureTypes.h"

// A buffer record: the description the client keeps, the main-thread block of an open
// write, and the real buffer.
template<class Buffer>
class ThreadedBufferRecord : public Buffer
{
public:
    GfxBufferMode mode = GfxBufferMode(0);
    uint64_t size = 0;
    void* staging = nullptr;
    uint64_t stagingOffset = 0;
    uint64_t stagingSize = 0;
    Buffer* real = nullptr;
};

class ThreadedIndexBuffer : public ThreadedBufferRecord<IndexBuffer>
{
};

class ThreadedVertexBuffer : public ThreadedBufferRecord<VertexBuffer>
{
};

class ThreadedGPUSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    int boneCount = 0;
    GPUSkinPoseBuffer* real = nullptr;
};

class ThreadedVertexDeclaration : public VertexDeclaration
{
public:
    VertexDeclaration* real = nullptr;
    bool created = false;
};

class ClientDeviceRenderSurface : public RenderSurfaceBase
{
public:
    TextureDimension dimension = kTexDimNone;
    DepthBufferFormat depthFormat = DepthBufferFormat(0);
    RenderSurfaceBase* real = nullptr;
};

struct ClientDeviceComputeProgram
{
    ComputeProgramHandle real;
};

struct ClientDeviceConstantBuffer
{
    ConstantBufferHandle real;
    uint32_t size = 0;
};

namespace Techne { struct TextureBinding; }

// The client's texture combiners: the real handle (null until the worker made it) and a
// copy of the pass's stages, which the worker creates them from.
struct ClientDeviceTextureCombiners
{
    TextureCombinersHandle real;
    Techne::TextureBinding* bindings = nullptr;
    int count = 0;
};
// Frees the record and its copy of the stages (either thread, whichever deletes it).
void FreeClientTextureCombiners(ClientDeviceTextureCombiners* record);

struct ClientDeviceBlendState : DeviceBlendState
{
    DeviceBlendState* real = nullptr;
};
struct ClientDeviceDepthState : DeviceDepthState
{
    DeviceDepthState* real = nullptr;
};
struct ClientDeviceStencilState : DeviceStencilState
{
    DeviceStencilState* real = nullptr;
};
struct ClientDeviceRasterState : DeviceRasterState
{
    DeviceRasterState* real = nullptr;
};

inline IndexBuffer* RealOf(IndexBuffer* buffer) { return buffer != nullptr ? static_cast<ThreadedIndexBuffer*>(buffer)->real : nullptr; }
inline VertexBuffer* RealOf(VertexBuffer* buffer) { return buffer != nullptr ? static_cast<ThreadedVertexBuffer*>(buffer)->real : nullptr; }
inline GPUSkinPoseBuffer* RealOf(GPUSkinPoseBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ThreadedGPUSkinPoseBuffer*>(buffer)->real : nullptr;
}
inline VertexDeclaration* RealOf(VertexDeclaration* declaration)
{
    return declaration != nullptr ? static_cast<ThreadedVertexDeclaration*>(declaration)->real : nullptr;
}
inline RenderSurfaceBase* RealOf(RenderSurfaceBase* surface)
{
    return surface != nullptr ? static_cast<ClientDeviceRenderSurface*>(surface)->real : nullptr;
}
inline RenderSurfaceHandle RealOf(RenderSurfaceHandle surface) { return RenderSurfaceHandle(RealOf(surface.object)); }
inline ComputeProgramHandle RealOf(ComputeProgramHandle program)
{
    return program.object != nullptr ? static_cast<ClientDeviceComputeProgram*>(program.object)->real : ComputeProgramHandle();
}
inline ConstantBufferHandle RealOf(ConstantBufferHandle buffer)
{
    return buffer.object != nullptr ? static_cast<ClientDeviceConstantBuffer*>(buffer.object)->real : ConstantBufferHandle();
}
