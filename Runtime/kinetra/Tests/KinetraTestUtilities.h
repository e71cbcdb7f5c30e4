#pragma once

// Blob records run through the stream writer and each reader, with the blob memory
// of the read records held by an arena that frees it all at once, as an asset's
// chained allocator does.

#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/Blobification/BlobWrite.h"
#include "Runtime/Serialize/Blobification/OffsetPtrTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/kinetra/math/xform.h"
#include "Runtime/kinetra/memory/allocator.h"

namespace kinetratest
{

class ArenaAllocator : public kinetra::memory::Allocator
{
public:
    ~ArenaAllocator()
    {
        for (void* block : m_Blocks)
            ORLIM_FREE(kMemTempAlloc, block);
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = ORLIM_MALLOC_ALIGNED(kMemTempAlloc, size, alignment < 4 ? 4 : alignment);
        m_Blocks.push_back(block);
        return block;
    }
    void Deallocate(void*) override {}
    size_t BlockCount() const { return m_Blocks.size(); }

private:
    std::vector<void*> m_Blocks;
};

// Counts live blocks, so tests see create and destroy pair up.
class CountingAllocator : public kinetra::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        ++m_Live;
        ++m_Total;
        return ORLIM_MALLOC_ALIGNED(kMemTempAlloc, size, alignment < 4 ? 4 : alignment);
    }
    void Deallocate(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        --m_Live;
        ORLIM_FREE(kMemTempAlloc, pointer);
    }
    int Live() const { return m_Live; }
    int Total() const { return m_Total; }

private:
    int m_Live = 0;
    int m_Total = 0;
};

template<bool kSwap, class T>
bool ReadStream(T& value, const Bytes& data, kinetra::memory::Allocator& allocator)
{
    return ::ReadStream<kSwap>(value, data, 0, nullptr, &allocator);
}

template<class T>
bool SafeRead(T& value, const TypeTree& tree, const Bytes& data, kinetra::memory::Allocator& allocator)
{
    return ::SafeRead(value, tree, data, 0, &allocator);
}

// The four reads of one record: native stream, byte-swapped stream, the reader
// guided by the type tree, and the blob image read in place. Each is handed to check.
template<class T, class Check>
void ExpectRoundTrips(T& source, Check check)
{
    {
        ArenaAllocator arena;
        T read;
        const Bytes data = WriteStream<false>(source);
        ASSERT_TRUE(ReadStream<false>(read, data, arena));
        SCOPED_TRACE("streamed read");
        check(read);
    }
    {
        ArenaAllocator arena;
        T read;
        const Bytes data = WriteStream<true>(source);
        ASSERT_TRUE(ReadStream<true>(read, data, arena));
        SCOPED_TRACE("byte-swapped streamed read");
        check(read);
    }
    {
        ArenaAllocator arena;
        T read;
        TypeTree tree(kMemTempAlloc);
        GenerateTree(source, tree);
        const Bytes data = WriteStream<false>(source);
        ASSERT_TRUE(SafeRead(read, tree, data, arena));
        SCOPED_TRACE("type-tree read");
        check(read);
    }
    {
        size_t size = 0;
        T* blob = CopyBlob(source, kMemTempAlloc, size);
        ASSERT_NE(blob, nullptr);
        SCOPED_TRACE("blob image");
        check(*blob);
        ORLIM_FREE(kMemTempAlloc, blob);
    }
}

inline void ExpectNear(const math::float4& a, const math::float4& b, float tolerance, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
    EXPECT_NEAR(a.w, b.w, tolerance) << what;
}

inline void ExpectEqual(const math::float4& a, const math::float4& b, const char* what = "")
{
    EXPECT_EQ(a.x, b.x) << what;
    EXPECT_EQ(a.y, b.y) << what;
    EXPECT_EQ(a.z, b.z) << what;
    EXPECT_EQ(a.w, b.w) << what;
}

// The same rotation: q or −q.
inline void ExpectSameRotation(const math::float4& a, const math::float4& b, float tolerance, const char* what = "")
{
    const float sign = math::dot(a, b) < 0.0f ? -1.0f : 1.0f;
    ExpectNear(a, b * sign, tolerance, what);
}

// An exact rotation about a unit axis, from the library's trigonometry.
inline math::float4 AxisAngle(float x, float y, float z, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return math::float4(x * s, y * s, z * s, std::cos(angle * 0.5f));
}

inline bool IsFinite(const math::float4& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}
}
