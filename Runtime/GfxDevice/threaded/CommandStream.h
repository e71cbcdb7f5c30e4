#pragma once

// How the threaded device's commands lay out their data: the bulk-data blocks that
// follow a command's fixed payload, object names, and the fixed payloads shared by the
// client and the worker. Writer and reader decide a block's form from the same size and
// flag, so the form itself is never written.

#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GeometryJobTasks.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

enum
{
    kGfxLiveStreamSize = 0x800000,
    kGfxStreamChunkSize = 4096,
    kGfxMaxDisplayListDepth = 4,
    kGfxMaxComputeSlots = 16,
};

// The worker's destination of streamed blocks; keeps its storage between blocks.
struct GfxScratchArray
{
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;

    uint8_t* Resize(size_t bytes);
    void Free();
};

struct MemLabelId;
// Grows a scratch block to at least `bytes` and never shrinks it; what it held is not kept.
uint8_t* GrowScratchBlock(uint8_t*& block, size_t& capacity, size_t bytes, MemLabelId label, size_t alignment);

enum GfxDataBlockForm
{
    kGfxBlockPointer = 0,
    kGfxBlockInline = 1,
    kGfxBlockStreamed = 2,
};

// Where a block is written. Only the live ring is read soon after it is written; a
// recording is replayed long after the caller's data may be gone, so it keeps the bytes
// themselves whatever the caller's flag says, and its replay reads them the same way.
enum GfxBlockStream
{
    kGfxBlockLive,
    kGfxBlockKept,
};

// The form a block takes, decided alike by writer and reader: by pointer or streamed only
// on the live stream, streamed only above half the buffer.
GfxDataBlockForm GetGfxDataBlockForm(const ThreadedStreamBuffer& stream, size_t size, bool byPointer, GfxBlockStream where);

// Writes a block of size bytes; with byPointer on the live stream only the address
// travels and the data must stay valid until the reader has used it.
void WriteGfxDataBlock(ThreadedStreamBuffer& stream, const void* data, size_t size, bool byPointer, GfxBlockStream where);
// Reads the block the matching write produced and returns its bytes: the writer's
// address, the bytes in the stream (valid until the next release) or the scratch array.
const void* ReadGfxDataBlock(ThreadedStreamBuffer& stream, GfxScratchArray& scratch, size_t size, bool byPointer,
                             GfxBlockStream where);

// The most data blocks one command carries, each with a scratch array of its own.
enum { kGfxMaxLineBlocks = 4 };

// The bytes with their terminating zero (an absent name is written empty); the length
// travels in the command's payload (GetGfxNameLength), which the reader passes back.
void WriteGfxName(ThreadedStreamBuffer& stream, const char* name);
const char* ReadGfxName(ThreadedStreamBuffer& stream, int length);

// Fixed payloads whose layout both sides read as one item.
struct GfxCmdPresentFrame
{
    bool signal;
    bool hasChannels;
    uint8_t padding[2];
    int32_t frame;
};
static_assert(sizeof(GfxCmdPresentFrame) == 8, "present payload");

// A property sheet's counts, one item: at the ring's end the reader must take them where
// the writer put them. The records and the values follow as one block, inline (read in
// place, the command reads nothing after it) or, above half the ring, streamed as two.
struct GfxCmdMaterialProperties
{
    int32_t propertyCount;
    int32_t valueCount;
};
static_assert(sizeof(GfxCmdMaterialProperties) == 8, "material properties payload");


struct GfxCmdBufferWrite
{
    void* buffer;
    uint64_t offset;
    uint64_t size;
};
static_assert(sizeof(GfxCmdBufferWrite) == 24, "buffer write payload");

struct GfxCmdDynamicChunk
{
    uint32_t stride;
    uint32_t vertexCount;
    uint32_t indexCount;
    int32_t type;
};
static_assert(sizeof(GfxCmdDynamicChunk) == 16, "dynamic chunk payload");

struct GfxCmdDrawChunk
{
    ChannelAssigns channels;
    int32_t padding;
    void* declaration;
};
static_assert(sizeof(GfxCmdDrawChunk) == 48, "draw chunk payload");

struct GfxCmdSetFFLighting
{
    uint8_t on;
    uint8_t separateSpecular;
    uint8_t padding[2];
    int32_t colorMaterial;
};
static_assert(sizeof(GfxCmdSetFFLighting) == 8, "fixed-function lighting payload");
static_assert(sizeof(GfxMaterialParams) == 68, "fixed-function material payload");

struct GfxCmdCreateGpuProgram
{
    const char* source;
    void* output;
    void* result;
};
static_assert(sizeof(GfxCmdCreateGpuProgram) == 24, "program creation payload");

struct GfxCmdSetShaders
{
    void* programs[6];
    const void* params[6];
    int32_t valueSizes[6];
};
static_assert(sizeof(GfxCmdSetShaders) == 120, "shader payload");

struct GfxCmdBeginDynamicBatching
{
    ChannelAssigns channels;
    uint32_t availableChannels;
    uint32_t stride;
    uint32_t padding;
    void* declaration;
    uint64_t maxVertices;
    uint64_t maxIndices;
    int32_t topology;
    int32_t padding2;
};
static_assert(sizeof(GfxCmdBeginDynamicBatching) == 80, "dynamic batch start payload");

struct GfxCmdDynamicBatchMesh
{
    float matrix[16];
    uint8_t vertices[96];
    uint32_t firstVertex;
    uint32_t vertexCount;
    const uint16_t* indices;
    uint32_t indexCount;
    uint32_t transformFlags;
};
static_assert(sizeof(GfxCmdDynamicBatchMesh) == 184, "dynamic batch mesh payload");

struct GfxCmdDynamicBatchSprite
{
    float matrix[16];
    const void* vertices;
    uint32_t vertexCount;
    uint32_t padding;
    const uint16_t* indices;
    uint32_t indexCount;
    uint32_t color;
};
static_assert(sizeof(GfxCmdDynamicBatchSprite) == 96, "dynamic batch sprite payload");
static_assert(sizeof(GeometryJobInstruction) == 32, "geometry job instruction");

struct GfxCmdDrawBuffers
{
    void* indexBuffer;
    int32_t streamCount;
    int32_t rangeCount;
    void* declaration;
    ChannelAssigns channels;
    int32_t padding;
};
static_assert(sizeof(GfxCmdDrawBuffers) == 64, "draw payload");

struct GfxCmdStreamEntry
{
    void* buffer;
    uint32_t stride;
    uint32_t padding;
};
static_assert(sizeof(GfxCmdStreamEntry) == 16, "stream entry");

inline int GetGfxNameLength(const char* name)
{
    int length = 1;
    if (name != nullptr)
        while (name[length - 1] != 0)
            ++length;
    return length;
}
