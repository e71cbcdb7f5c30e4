#pragma once

// Index and vertex buffers of the GL ES / GL core device: thin objects over the buffer
// pool. A buffer the GPU may still read is swapped for a fresh one instead of being
// overwritten; partial writes map with invalidation, or go through a staging copy
// where ranges cannot be mapped.

#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Utilities/dynamic_array.h"

class DataBufferGLES;

struct IndexBufferUsageMapperGLES { static int Usage(int mode); enum { kInitial = 3 }; };
struct VertexBufferUsageMapperGLES { static int Usage(int mode); enum { kInitial = 0 }; };

template<class Base, class Mapper>
class DrawBufferGLES : public Base
{
public:
    DrawBufferGLES();
    ~DrawBufferGLES() override;

    void Update(GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data);
    void* BeginWrite(size_t offset, size_t size);
    void EndWrite(size_t bytesWritten);

    DataBufferGLES* GetBuffer() const { return m_Buffer; }
    int GetUsage() const { return m_Usage; }
    size_t GetStagingSize() const { return m_Staging.size(); }

private:
    void EnsureBuffer(size_t size, bool keepContents);
    void ReleaseBuffer();

    DataBufferGLES* m_Buffer = nullptr;
    int m_Usage = Mapper::kInitial;
    int m_Mode = 0;
    dynamic_array<uint8_t> m_Staging;
    bool m_Mapped = false;
    size_t m_WriteOffset = 0;
};

typedef DrawBufferGLES<IndexBuffer, IndexBufferUsageMapperGLES> IndexBufferGLES;
typedef DrawBufferGLES<VertexBuffer, VertexBufferUsageMapperGLES> VertexBufferGLES;

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& key) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};
