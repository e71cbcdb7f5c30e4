#pragma once

// The legacy device's geometry path: index and vertex buffers as GL buffer objects or
// as system-memory copies (the dynamic vertex buffer's mode), vertex declarations, and
// the binding of vertex streams to the fixed-function client arrays and to generic
// attributes.

#include <cstdint>
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Utilities/dynamic_array.h"

struct DeviceStateGL;
class ChannelAssigns;

// One buffer of either kind; the target is GL_ELEMENT_ARRAY_BUFFER or GL_ARRAY_BUFFER.
template<class Base, unsigned Target>
class GLBuffer : public Base
{
public:
    enum { kTarget = Target };
    GLBuffer() : m_SystemCopy(kMemDynamicArray) {}
    ~GLBuffer() override;

    bool HasStorage() const { return m_GLName != 0 || m_SystemCopy.size() != 0; }
    const uint8_t* GetClientPointer() const { return m_GLName != 0 ? nullptr : m_SystemCopy.data(); }

    GfxBufferMode m_Mode = kGfxBufferModeImmutable;
    unsigned m_GLName = 0;
    dynamic_array<uint8_t> m_SystemCopy;
    uint32_t m_MappedOffset = 0;
    uint32_t m_MappedSize = 0;
    // Made without data in a non-zero mode: writes are mapped for explicit flushing.
    bool m_ExplicitFlush = false;
};

typedef GLBuffer<IndexBuffer, 0x8893> IndexBufferGL;
typedef GLBuffer<VertexBuffer, 0x8892> VertexBufferGL;

class VertexDeclarationGL : public VertexDeclaration
{
public:
    explicit VertexDeclarationGL(const VertexChannelsInfo& info) : m_Info(info) {}
    VertexChannelsInfo m_Info;
};

class VertexDeclarationCacheGL : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGL() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& key) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

void BindArrayBuffer(DeviceStateGL& state, unsigned name);
void BindElementArrayBuffer(DeviceStateGL& state, unsigned name);
void UnbindVertexBuffersGL(DeviceStateGL& state);
// Points the client arrays and attributes of every component the assignments need at
// the streams, the first vertex moved by baseVertex; the rest are disabled.
void BindDefaultVertexArray(DeviceStateGL& state, const ChannelAssigns& channels, const VertexDeclarationGL& declaration,
                            const VertexStreamSource* streams, int streamCount, uint32_t baseVertex);
// Disables every enabled component whose bit is not in keep.
void DisableVertexAttribs(DeviceStateGL& state, uint32_t keep);
// Forgets every array: all are disabled in GL and their pointers cleared.
void InvalidateVertexAttribGL(DeviceStateGL& state);

// Primitives a range of n elements makes; 0 for a topology of no known kind.
int PrimitiveCountGL(int topology, int elementCount);
