/*
 * Backs index and vertex buffers with GL buffers acquired from a shared manager and handed back by
 * Release. Data arrives in one step through Update, or in two through BeginWrite and EndWrite,
 * which have to be paired because m_Mapped and m_WriteOffset carry the state between them. Both
 * routes pass through EnsureBuffer, which decides whether the current GL buffer can take the write
 * or must be replaced, so a pointer from GetBuffer may go stale at the next write. The last
 * functions create and destroy vertex declarations for their cache.
 */
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    const int kIndexUsageByModeGLES[4] = { 3, 4, 4, 4 };
    const int kVertexUsageByModeGLES[4] = { 0, 1, 1, 2 };
    // Map flags: write, invalidate the range, flush explicitly.
    const uint32_t kWriteMapFlagsGLES = 0x1A;
    // Write, invalidate only the range, flush explicitly.
    const uint32_t kPartialWriteMapFlagsGLES = 0x16;
}

// A mode outside 0 to 3 takes entry 1 of its table: mode 7 gives 4 here and 1 for vertex buffers.
int IndexBufferUsageMapperGLES::Usage(int mode) { return kIndexUsageByModeGLES[mode >= 0 && mode < 4 ? mode : 1]; }
int VertexBufferUsageMapperGLES::Usage(int mode) { return kVertexUsageByModeGLES[mode >= 0 && mode < 4 ? mode : 1]; }

template<class Base, class Mapper>
DrawBufferGLES<Base, Mapper>::DrawBufferGLES() : m_Staging(kMemDynamicArray)
{
}

template<class Base, class Mapper>
DrawBufferGLES<Base, Mapper>::~DrawBufferGLES()
{
    ReleaseBuffer();
}

template<class Base, class Mapper>
void DrawBufferGLES<Base, Mapper>::ReleaseBuffer()
{
    if (m_Buffer != nullptr)
        m_Buffer->Release();
    m_Buffer = nullptr;
}

// Leaves m_Buffer with room for the write. With keepContents and an m_Size of 1000, a write ending
// at byte 300 still asks for 1000 bytes; without it, for 300.
template<class Base, class Mapper>
void DrawBufferGLES<Base, Mapper>::EnsureBuffer(size_t size, bool keepContents)
{
    // Contents kept means the whole buffer is kept, not only the part being written.
    const uint32_t bytes = keepContents ? std::max(static_cast<uint32_t>(size), this->m_Size) : static_cast<uint32_t>(size);
    DataBufferGLES* previous = nullptr;
    if (m_Buffer != nullptr)
    {
        if (m_Buffer->GetSize() >= bytes && !BufferUpdateCausesStallGLES(*m_Buffer))
        {
            if (m_Usage == DataBufferGLES::kGPUVertex)
                m_Buffer->EnsureStorage(bytes);
            return;
        }
        previous = m_Buffer;
        m_Buffer = nullptr;
    }
    m_Buffer = GetBufferManagerGLES().AcquireBuffer(bytes, m_Usage);
    if (m_Usage == DataBufferGLES::kGPUVertex)
        m_Buffer->EnsureStorage(bytes);
    // A write of part of the buffer keeps the rest: the fresh buffer starts as a GPU-side copy.
    if (keepContents && previous != nullptr && previous->IsStorageValid())
    {
        const uint32_t kept = std::min(previous->GetSize(), bytes);
        m_Buffer->EnsureStorage(bytes);
        m_Buffer->CopySubData(*previous, 0, 0, kept);
    }
    // Released only now, because the copy above still reads from it.
    if (previous != nullptr)
        previous->Release();
}

template<class Base, class Mapper>
void DrawBufferGLES<Base, Mapper>::Update(GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data)
{
    this->m_Label = label;
    if (static_cast<int>(mode) != m_Mode)
    {
        m_Mode = static_cast<int>(mode);
        m_Usage = Mapper::Usage(m_Mode);
        // The held buffer was acquired for the old mode's usage, so the next EnsureBuffer has to
        // acquire another.
        ReleaseBuffer();
    }
    this->m_Size = static_cast<uint32_t>(size);
    if (size == 0)
        return;
    EnsureBuffer(size, false);
    m_Buffer->Upload(0, static_cast<uint32_t>(size), data);
}

template<class Base, class Mapper>
void* DrawBufferGLES<Base, Mapper>::BeginWrite(size_t offset, size_t size)
{
    if (size == 0)
        size = this->m_Size;
    // A write of the whole buffer may drop its old contents; a part keeps the rest.
    const bool whole = offset == 0 && size >= this->m_Size;
    if (gGraphicsCaps.gles.hasMapBufferRange)
    {
        m_Mapped = true;
        EnsureBuffer(offset + size, !whole);
        return m_Buffer->Map(static_cast<uint32_t>(offset), static_cast<uint32_t>(size), whole ? kWriteMapFlagsGLES : kPartialWriteMapFlagsGLES);
    }
    // Sized for the whole buffer so that the offset indexes it directly; EndWrite uploads from the
    // same place.
    if (m_Staging.size() < this->m_Size)
        m_Staging.resize(this->m_Size, static_cast<uint8_t>(0));
    m_WriteOffset = offset;
    return m_Staging.data() + offset;
}

template<class Base, class Mapper>
void DrawBufferGLES<Base, Mapper>::EndWrite(size_t bytesWritten)
{
    if (m_Mapped)
    {
        // The flush offset counts from the start of the mapped range, not of the buffer, hence 0
        // even for a write at offset 200.
        if (bytesWritten != 0)
            m_Buffer->FlushMappedRange(0, static_cast<uint32_t>(bytesWritten));
        m_Buffer->Unmap();
        m_Mapped = false;
        return;
    }
    EnsureBuffer(m_WriteOffset + bytesWritten, m_WriteOffset != 0 || bytesWritten < this->m_Size);
    m_Buffer->Upload(static_cast<uint32_t>(m_WriteOffset), static_cast<uint32_t>(bytesWritten), m_Staging.data() + m_WriteOffset);
    // Mode 0 gives the staging memory back after the write; the other modes keep it for the next
    // one.
    if (m_Mode == 0)
    {
        m_Staging.clear();
        m_Staging.shrink_to_fit();
    }
}

// The member definitions live in this source file, so both instantiations are spelled out here for
// other code to link.
template class DrawBufferGLES<IndexBuffer, IndexBufferUsageMapperGLES>;
template class DrawBufferGLES<VertexBuffer, VertexBufferUsageMapperGLES>;

DataBufferGLES* GetVertexDataBufferGLES(VertexBuffer* buffer)
{
    return buffer != nullptr ? static_cast<VertexBufferGLES*>(buffer)->GetBuffer() : nullptr;
}

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelsInfo& key)
{
    return ORLIM_NEW(VertexDeclarationGLES, kMemGfxDevice)(key);
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    ORLIM_DELETE(declaration, kMemGfxDevice);
}
