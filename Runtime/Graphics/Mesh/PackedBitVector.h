#pragma once

// Numbers stored as fixed-width fields of one bit stream, least significant bit
// first: floats quantised between a start and a range, unsigned integers in the
// fewest bits their largest value needs, and unit quaternions in 32 bits each.
// Compressed meshes and compressed animation curves keep their data in them.

#include <cstddef>
#include <cstdint>
#include "Runtime/Serialize/TransferFunctionsFwd.h"
#include "Runtime/Utilities/dynamic_array.h"

class Quaternionf;

// Bytes a stream of count items of bitSize bits occupies.
inline size_t PackedBitStreamBytes(uint64_t count, unsigned bitSize) { return size_t((count * bitSize + 7) / 8); }

class PackedFloatVector
{
public:
    PackedFloatVector() : m_NumItems(0), m_Range(0.0f), m_Start(0.0f), m_Data(kMemVertexData), m_BitSize(0) {}

    void PackFloats(const float* data, int itemCountInChunk, int chunkStride, int numChunks, int bitSize, bool adjustBitSize);
    // chunkCount -1: every whole chunk from the first item.
    void UnpackFloats(float* data, int itemCountInChunk, int chunkStride, int start = 0, int numChunks = -1) const;

    // Whether the stream holds every item it claims (damaged files may not).
    bool IsValid() const { return m_BitSize <= 32 && m_Data.size() >= PackedBitStreamBytes(m_NumItems, m_BitSize); }
    void Clear();

    uint32_t Count() const { return m_NumItems; }
    float GetRange() const { return m_Range; }
    float GetStart() const { return m_Start; }
    uint8_t GetBitSize() const { return m_BitSize; }
    const dynamic_array<uint8_t>& GetData() const { return m_Data; }

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    uint32_t m_NumItems;
    float m_Range;
    float m_Start;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize;
};

class PackedIntVector
{
public:
    PackedIntVector() : m_NumItems(0), m_Data(kMemVertexData), m_BitSize(0) {}

    void PackInts(const uint32_t* values, int count);
    void PackInts(const uint16_t* values, int count);
    void UnpackInts(uint32_t* values) const;
    // Items first .. first + count - 1: readers that decode in blocks need no full-size copy.
    void UnpackInts(uint32_t* values, uint32_t first, uint32_t count) const;

    bool IsValid() const { return m_BitSize <= 32 && m_Data.size() >= PackedBitStreamBytes(m_NumItems, m_BitSize); }
    void Clear();

    uint32_t Count() const { return m_NumItems; }
    uint8_t GetBitSize() const { return m_BitSize; }
    const dynamic_array<uint8_t>& GetData() const { return m_Data; }

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    template<class T> void PackValues(const T* values, int count);

    uint32_t m_NumItems;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize;
};

class PackedQuatVector
{
public:
    PackedQuatVector() : m_NumItems(0), m_Data(kMemVertexData) {}

    void PackQuats(const Quaternionf* quaternions, int count);
    void UnpackQuats(Quaternionf* quaternions) const;

    bool IsValid() const { return m_Data.size() >= size_t(m_NumItems) * 4; }

    uint32_t Count() const { return m_NumItems; }
    const dynamic_array<uint8_t>& GetData() const { return m_Data; }

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    uint32_t m_NumItems;
    dynamic_array<uint8_t> m_Data;
};
