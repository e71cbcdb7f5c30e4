#pragma once

// The geometry records the device hands out and draws from: index and vertex buffers
// with their live-list nodes, vertex layouts and declarations, the dynamic vertex
// buffer interface, and the reference-counted shared mesh and texture data.

#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/Utilities/LinkedList.h"

class ChannelAssigns;

class IndexBuffer
{
public:
    IndexBuffer() : m_ListNode(this) {}
    virtual ~IndexBuffer() {}

    ListNode<IndexBuffer> m_ListNode;
    GfxBufferLabel m_Label = kGfxBufferLabelDefault;
    uint32_t m_Size = 0;
};

class VertexBuffer
{
public:
    VertexBuffer() : m_ListNode(this) {}
    virtual ~VertexBuffer() {}

    ListNode<VertexBuffer> m_ListNode;
    GfxBufferLabel m_Label = kGfxBufferLabelDefault;
    uint32_t m_Size = 0;
};

struct VertexStreamSource
{
    VertexBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

enum ShaderChannel
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8,
};

enum VertexChannelFormat
{
    kChannelFormatFloat = 0,
    kChannelFormatHalf = 1,
    kChannelFormatColor = 2,
    kChannelFormatByte = 3,
    kChannelFormatUInt32 = 4,
    kChannelFormatCount = 5,
};

struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;
    bool IsValid() const { return dimension != 0; }

    static const char* GetTypeString() { return "ChannelInfo"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(stream, "stream");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(format, "format");
        transfer.Transfer(dimension, "dimension");
    }
};

enum { kMaxVertexStreams = 4 };

inline constexpr uint8_t kVertexChannelFormatSizes[kChannelFormatCount] = {4, 2, 1, 1, 4};

// Bytes per component; 0 for a format no table row holds (only damaged files have one).
inline int GetChannelFormatSize(unsigned format)
{
    return format < unsigned(kChannelFormatCount) ? kVertexChannelFormatSizes[format] : 0;
}

struct ChannelFormatDimension
{
    uint8_t format = 0;
    uint8_t dimension = 0;
};

struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint8_t stride = 0;
    uint8_t padding[3] = {0, 0, 0};

    bool operator==(const StreamInfo& o) const { return channelMask == o.channelMask && offset == o.offset && stride == o.stride; }
    bool operator!=(const StreamInfo& o) const { return !(*this == o); }
};

// A CPU description of vertex data, what batching transforms vertices from: the
// data must stay valid until the device has read it.
struct VertexBufferData
{
    ChannelInfo channels[kShaderChannelCount];
    StreamInfo streams[kMaxVertexStreams];
    uint8_t* buffer = nullptr;
    uint32_t bufferSize = 0;
    uint32_t vertexCount = 0;
};

// Per shader channel: stream, offset, format and dimension; dimension 0 is absent.
struct VertexChannelsInfo
{
    ChannelInfo channels[kShaderChannelCount];

    bool operator<(const VertexChannelsInfo& o) const;
    bool operator==(const VertexChannelsInfo& o) const;
};

// A device's description of a vertex layout; each device defines its own.
class VertexDeclaration
{
public:
    virtual ~VertexDeclaration() {}
};

// A device's dynamic vertex buffer: chunks of vertex and index memory written by the
// caller and drawn at once.
class DynamicVBO
{
public:
    virtual ~DynamicVBO() {}
    virtual bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType type,
                          void** outVertices, void** outIndices) = 0;
    virtual void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) = 0;
    virtual void DrawChunk(const ChannelAssigns& channels, VertexDeclaration* declaration) = 0;
};

// The mesh's block of vertex, index and skinning data; see Runtime/Graphics/Mesh/SharedMeshData.h.
class SharedMeshData;

// A texture's pixel storage; see Runtime/Graphics/SharedTextureData.h.
class SharedTextureData;
