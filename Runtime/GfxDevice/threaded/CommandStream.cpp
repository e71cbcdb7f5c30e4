/*
 * Carries variable-sized blocks and zero-terminated names through a command stream, each written
 * by one function and read back by its partner. Both sides of a block call GetGfxDataBlockForm, so
 * the reader must pass the same size, flag and stream kind as the writer or the two lose step.
 * Streamed blocks are gathered in the caller's scratch array, while inline blocks and names come
 * back as pointers into the stream.
 */
#include "Runtime/GfxDevice/threaded/CommandStream.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"

uint8_t* GrowScratchBlock(uint8_t*& block, size_t& capacity, size_t bytes, MemLabelId label, size_t alignment)
{
    if (bytes > capacity)
    {
        // Freed before the new allocation, so nothing is copied and pointers from an earlier call
        // die whenever the block grows.
        if (block != nullptr)
            ORLIM_FREE(label, block);
        block = (uint8_t*)ORLIM_MALLOC_ALIGNED(label, bytes, alignment);
        capacity = bytes;
    }
    return block;
}

uint8_t* GfxScratchArray::Resize(size_t bytes)
{
    // Grows to the block and never shrinks while blocks keep arriving.
    GrowScratchBlock(data, capacity, bytes, kMemGfxThread, 16);
    size = bytes;
    return data;
}

void GfxScratchArray::Free()
{
    if (data != nullptr)
        ORLIM_FREE(kMemGfxThread, data);
    data = nullptr;
    size = 0;
    capacity = 0;
}

GfxDataBlockForm GetGfxDataBlockForm(const ThreadedStreamBuffer& stream, size_t size, bool byPointer, GfxBlockStream where)
{
    // Tested first so that a kept stream overrides byPointer.
    if (where != kGfxBlockLive)
        return kGfxBlockInline;
    if (byPointer)
        return kGfxBlockPointer;
    if (size > stream.GetMaxNonStreamSize())
        return kGfxBlockStreamed;
    return kGfxBlockInline;
}

void WriteGfxDataBlock(ThreadedStreamBuffer& stream, const void* data, size_t size, bool byPointer, GfxBlockStream where)
{
    switch (GetGfxDataBlockForm(stream, size, byPointer, where))
    {
    case kGfxBlockPointer:
        stream.WriteValueType<const void*>(data);
        stream.WriteSubmitData();
        break;
    case kGfxBlockStreamed:
        stream.WriteStreamingData(data, (uint32_t)size, 4, kGfxStreamChunkSize);
        break;
    case kGfxBlockInline:
        // The reader frees the space before the block: publish what precedes it so a
        // block near half the ring finds room.
        stream.WriteSubmitData();
        if (size > 0)
            memcpy(stream.GetWriteDataPointer((uint32_t)size, 4), data, size);
        stream.WriteSubmitData();
        break;
    }
}

const void* ReadGfxDataBlock(ThreadedStreamBuffer& stream, GfxScratchArray& scratch, size_t size, bool byPointer,
                             GfxBlockStream where)
{
    switch (GetGfxDataBlockForm(stream, size, byPointer, where))
    {
    case kGfxBlockPointer:
    {
        const void* data = stream.ReadValueType<const void*>();
        stream.ReadReleaseData();
        return data;
    }
    case kGfxBlockStreamed:
        // The result lasts only until this scratch array is next resized or freed.
        stream.ReadStreamingData(scratch.Resize(size), (uint32_t)size, 4, kGfxStreamChunkSize);
        return scratch.data;
    case kGfxBlockInline:
        break;
    }
    // Must precede taking the block's pointer, since the returned bytes are still unreleased when
    // the caller uses them. An empty block passes here too, then yields null.
    stream.ReadReleaseData();
    if (size == 0)
        return nullptr;
    return stream.GetReadDataPointer((uint32_t)size, 4);
}

void WriteGfxName(ThreadedStreamBuffer& stream, const char* name)
{
    if (name == nullptr)
        name = "";
    // Counts the terminator, as GetGfxNameLength does: "ab" takes 3 bytes, null takes 1.
    size_t length = strlen(name) + 1;
    memcpy(stream.GetWriteDataPointer((uint32_t)length, 4), name, length);
}

const char* ReadGfxName(ThreadedStreamBuffer& stream, int length)
{
    return (const char*)stream.GetReadDataPointer((uint32_t)length, 4);
}
