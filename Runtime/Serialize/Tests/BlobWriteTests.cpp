#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/Serialize/Blobification/BlobWrite.h"

namespace
{
    struct alignas(16) Float4
    {
        float x = 0, y = 0, z = 0, w = 0;
        template<class T> void Transfer(T& t) { t.Transfer(x, "x"); t.Transfer(y, "y"); t.Transfer(z, "z"); t.Transfer(w, "w"); }
    };

    struct Leaf
    {
        int a = 0;
        float b = 0;
        bool c = false;
        uint8_t d = 0;
        template<class T> void Transfer(T& t) { t.Transfer(a, "a"); t.Transfer(b, "b"); t.Transfer(c, "c"); t.Transfer(d, "d"); }
    };

    struct WithVector
    {
        Float4 v;
        int i = 0;
        template<class T> void Transfer(T& t) { t.Transfer(v, "v"); t.Transfer(i, "i"); }
    };

    struct Root
    {
        uint32_t m_Count = 0;
        OffsetPtr<Leaf> m_Leaves;
        OffsetPtr<Leaf> m_Single;
        OffsetPtr<WithVector> m_Vector;
        OffsetPtr<Leaf> m_Null;
        Float4 m_Float4;
        int m_Values[3] = {0, 0, 0};
        template<class T> void Transfer(T& t)
        {
            t.Transfer(m_Count, "m_Count");
            t.TransferBlobArray(m_Leaves, m_Count, "m_Leaves");
            t.Transfer(m_Single, "m_Single");
            t.Transfer(m_Vector, "m_Vector");
            t.Transfer(m_Null, "m_Null");
            t.Transfer(m_Float4, "m_Float4");
            t.Transfer(m_Values, "m_Values");
        }
    };

    struct Source
    {
        Leaf leaves[3] = {{1, 1.5f, true, 7}, {2, 2.5f, false, 8}, {3, 3.5f, true, 9}};
        Leaf single = {40, -4.0f, true, 255};
        WithVector vector = {{1, 2, 3, 4}, 99};
        Root root;
        Source()
        {
            root.m_Count = 3;
            root.m_Leaves.Set(leaves);
            root.m_Single.Set(&single);
            root.m_Vector.Set(&vector);
            root.m_Float4 = {5, 6, 7, 8};
            root.m_Values[0] = 10; root.m_Values[1] = 11; root.m_Values[2] = 12;
        }
    };

    bool SameLeaf(const Leaf& x, const Leaf& y) { return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d; }

    template<class T> bool Inside(const T* p, const void* blob, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(blob);
        return reinterpret_cast<const uint8_t*>(p) >= bytes && reinterpret_cast<const uint8_t*>(p + 1) <= bytes + size;
    }

    TEST(BlobWriteTest, BlobReadInPlaceEqualsTheSource)
    {
        Source source;
        size_t size = 0;
        Root* blob = CopyBlob(source.root, kMemDefault, size);
        ASSERT_NE(blob, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(blob) % 16, 0u);

        EXPECT_EQ(blob->m_Count, 3u);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_TRUE(SameLeaf(blob->m_Leaves[i], source.leaves[i])) << i;
            EXPECT_TRUE(Inside(&blob->m_Leaves[i], blob, size)) << i;
        }
        EXPECT_TRUE(SameLeaf(*blob->m_Single, source.single));
        EXPECT_TRUE(Inside(blob->m_Single.Get(), blob, size));
        EXPECT_EQ(blob->m_Vector->v.z, 3.0f);
        EXPECT_EQ(blob->m_Vector->i, 99);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&blob->m_Vector->v) % 16, 0u) << "a structure led by a 4-float vector lies on 16 bytes";
        EXPECT_TRUE(blob->m_Null.IsNull());
        EXPECT_EQ(blob->m_Float4.w, 8.0f);
        EXPECT_EQ(blob->m_Values[2], 12);

        // Position independent: a copy elsewhere reads the same.
        alignas(16) uint8_t moved[512];
        ASSERT_LE(size, sizeof(moved));
        std::memcpy(moved, blob, size);
        const Root* again = reinterpret_cast<const Root*>(moved);
        EXPECT_TRUE(SameLeaf(again->m_Leaves[2], source.leaves[2]));
        EXPECT_TRUE(Inside(again->m_Single.Get(), moved, size));
        ORLIM_FREE(kMemDefault, blob);
    }

    struct OnlyNull
    {
        OffsetPtr<Leaf> p;
        template<class T> void Transfer(T& t) { t.Transfer(p, "p"); }
    };

    TEST(BlobWriteTest, NullPointerWritesZeroAndAppendsNothing)
    {
        OnlyNull root;
        BlobWrite::container blob(kMemTempAlloc);
        BlobWrite writer(blob, 0, kBlobNoTarget);
        writer.Transfer(root, "Base");
        ASSERT_EQ(blob.size(), 16u);
        for (uint8_t byte : blob)
            EXPECT_EQ(byte, 0);
    }

    struct Around
    {
        int a = 0x11111111;
        OffsetPtr<Leaf> p;
        int b = 0x22222222;
        template<class T> void Transfer(T& t) { t.Transfer(a, "a"); t.Transfer(p, "p"); t.Transfer(b, "b"); }
    };

    TEST(BlobWriteTest, PointerWidthFollowsTheTarget)
    {
        struct Case { int platform; size_t pointerAt; size_t bAt; size_t leafAt; size_t pointerBytes; };
        const Case kCases[] = {
            {kBlobNoTarget, 8, 24, 32, 8}, // 8-byte offset, then the debug slot
            {0, 8, 12, 16, 4},             // 32-bit target: 4 bytes at an 8-byte boundary
            {19, 8, 16, 24, 8},            // 64-bit target without debug slots
        };
        for (const Case& c : kCases)
        {
            Leaf leaf = {5, 0.5f, true, 1};
            Around root;
            root.p.Set(&leaf);
            BlobWrite::container blob(kMemTempAlloc);
            BlobWrite writer(blob, 0, c.platform);
            writer.Transfer(root, "Base");
            int b = 0;
            std::memcpy(&b, blob.data() + c.bAt, 4);
            EXPECT_EQ(b, 0x22222222) << c.platform;
            int64_t offset = 0;
            std::memcpy(&offset, blob.data() + c.pointerAt, c.pointerBytes);
            if (c.pointerBytes == 4)
                offset = static_cast<int32_t>(offset);
            EXPECT_EQ(offset, static_cast<int64_t>(c.leafAt - c.pointerAt)) << c.platform;
            int a = 0;
            std::memcpy(&a, blob.data() + c.leafAt, 4);
            EXPECT_EQ(a, 5) << c.platform;
            EXPECT_EQ(blob.size(), c.leafAt + sizeof(Leaf)) << c.platform;
        }
    }

    struct TwoArrays
    {
        uint32_t countA = 0;
        OffsetPtr<int> a;
        uint32_t countB = 0;
        OffsetPtr<int> b;
        template<class T> void Transfer(T& t)
        {
            t.Transfer(countA, "countA");
            t.TransferBlobArray(a, countA, "a");
            t.Transfer(countB, "countB");
            t.TransferBlobArray(b, countB, "b");
        }
    };

    TEST(BlobWriteTest, ReduceCopySharesIdenticalArrays)
    {
        int first[4] = {1, 2, 3, 4};
        int second[4] = {1, 2, 3, 4};
        TwoArrays both;
        both.countA = both.countB = 4;
        both.a.Set(first);
        both.b.Set(second);
        size_t sharedSize = 0;
        TwoArrays* shared = CopyBlob(both, kMemDefault, sharedSize, true);

        TwoArrays one;
        one.countA = 4;
        one.a.Set(first);
        size_t oneSize = 0;
        TwoArrays* single = CopyBlob(one, kMemDefault, oneSize, true);

        EXPECT_EQ(sharedSize, oneSize);
        EXPECT_EQ(shared->a.Get(), shared->b.Get());
        EXPECT_EQ(shared->b[3], 4);

        size_t plainSize = 0;
        TwoArrays* plain = CopyBlob(both, kMemDefault, plainSize, false);
        EXPECT_EQ(plainSize, oneSize + sizeof(first));
        EXPECT_NE(plain->a.Get(), plain->b.Get());
        ORLIM_FREE(kMemDefault, shared);
        ORLIM_FREE(kMemDefault, single);
        ORLIM_FREE(kMemDefault, plain);
    }

    TEST(BlobWriteTest, ReduceCopyNeverPointsIntoTheCutBytes)
    {
        // The second array's bytes start inside the first one's tail and run past
        // its end: no earlier run holds all of them.
        int first[2] = {7, 7};
        int second[3] = {7, 7, 7};
        TwoArrays arrays;
        arrays.countA = 2;
        arrays.a.Set(first);
        arrays.countB = 3;
        arrays.b.Set(second);
        size_t size = 0;
        TwoArrays* blob = CopyBlob(arrays, kMemDefault, size, true);
        const uint8_t* end = reinterpret_cast<const uint8_t*>(blob) + size;
        EXPECT_LE(reinterpret_cast<const uint8_t*>(blob->b.Get() + 3), end);
        EXPECT_EQ(blob->b[2], 7);
        ORLIM_FREE(kMemDefault, blob);
    }

    TEST(BlobWriteTest, SwapFlagReversesWideValuesOnly)
    {
        Leaf leaf = {0x01020304, 1.0f, true, 0xAB};
        Around root;
        root.p.Set(&leaf);
        BlobWrite::container plain(kMemTempAlloc), swapped(kMemTempAlloc);
        BlobWrite(plain, 0, 0).Transfer(root, "Base");
        BlobWrite(swapped, kSwapEndianess, 0).Transfer(root, "Base");
        ASSERT_EQ(plain.size(), swapped.size());
        const size_t wide[] = {0, 8, 12, 16, 20}; // a, the pointer, b, leaf.a, leaf.b
        for (size_t at : wide)
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(swapped[at + i], plain[at + 3 - i]) << at;
        EXPECT_EQ(swapped[24], plain[24]) << "bool";
        EXPECT_EQ(swapped[25], 0xAB) << "UInt8";
    }
}
