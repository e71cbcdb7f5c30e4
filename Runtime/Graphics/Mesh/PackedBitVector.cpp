/*
 * Stores floats, integers and rotations as fields of a few bits each, and restores them. Packing
 * first picks a field width, sizes a zeroed byte array for it and then appends the fields through
 * BitWriter, lowest bits first; unpacking walks the same order with BitReader. Floats are kept as
 * steps between the smallest and largest value, integers at the width of the largest one, and
 * rotations as 32 bits each. Reader and writer share no marks in the stream, so both have to use
 * the same widths in the same order.
 */
#include "Runtime/Graphics/Mesh/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

// Highest set bit of each 4-bit value; 255 for 0.
const uint8_t gHighestBitLut[16] = {255, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};

namespace
{
    // Appends fields to a zeroed stream: the cursor is a byte index and a bit offset.
    class BitWriter
    {
    public:
        explicit BitWriter(uint8_t* data) : m_Data(data), m_Index(0), m_Bit(0) {}
        void Write(uint32_t value, unsigned bits)
        {
            while (bits > 0)
            {
                // A field is split at byte borders: five bits written at bit offset 6 put their
                // low two bits in this byte and the other three in the next.
                const unsigned take = bits < 8 - m_Bit ? bits : 8 - m_Bit;
                m_Data[m_Index] |= uint8_t((value & ((1u << take) - 1)) << m_Bit);
                value = take < 32 ? value >> take : 0;
                bits -= take;
                m_Bit += take;
                if (m_Bit == 8)
                {
                    m_Bit = 0;
                    ++m_Index;
                }
            }
        }

    private:
        uint8_t* m_Data;
        size_t m_Index;
        unsigned m_Bit;
    };

    // Reads fields in order; bits past the end of the stream read as 0, so a damaged
    // vector can never take the reader outside its bytes. Away from the end one
    // unaligned 64-bit load serves a whole field (at most 32 bits plus 7 of offset).
    class BitReader
    {
    public:
        BitReader(const uint8_t* data, size_t size, uint64_t startBit) : m_Data(data), m_Size(size), m_Position(startBit) {}
        uint32_t Read(unsigned bits)
        {
            // The position counts bits: bit 900 is byte 112 with a shift of 4.
            const uint64_t index = m_Position >> 3;
            const unsigned shift = unsigned(m_Position & 7);
            m_Position += bits;
            // Computed in 64 bits, since a field may be 32 bits wide and a 32-bit shift by 32 is
            // undefined. A width of 0 gives an empty mask and reads as 0.
            const uint64_t mask = (uint64_t(1) << bits) - 1;
            if (index + 8 <= m_Size)
            {
                uint64_t word;
                // This load yields the same word as the byte loop below on a little-endian
                // processor.
                memcpy(&word, m_Data + index, 8);
                return uint32_t((word >> shift) & mask);
            }
            uint64_t word = 0;
            for (uint64_t k = 0; k < 8 && index + k < m_Size; ++k)
                word |= uint64_t(m_Data[index + k]) << (8 * k);
            return uint32_t((word >> shift) & mask);
        }

    private:
        const uint8_t* m_Data;
        size_t m_Size;
        uint64_t m_Position;
    };

    int HighestBitPosition(uint32_t value)
    {
        // Drops four bits at a time until the table can answer: 0x1A3 becomes 0x1A and then 1,
        // with base 8, so the result is 8. Zero would give the table's 255, so callers must handle
        // it first.
        int base = 0;
        while (value > 15)
        {
            value >>= 4;
            base += 4;
        }
        return base + gHighestBitLut[value];
    }

    // Shifting a 32-bit one by 32 is undefined, hence the separate case for full width.
    uint32_t LowBits(unsigned bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }
}

// ---------------------------------------------------------------------------

void PackedFloatVector::Clear()
{
    m_NumItems = 0;
    m_Range = 0.0f;
    m_Start = 0.0f;
    m_Data.clear();
    m_BitSize = 0;
}

namespace
{
    // Clamped to [0, 1], not a number to 0: the packed integer is always defined.
    float PackedUnitOrZero(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
}

void PackedFloatVector::PackFloats(const float* data, int itemCountInChunk, int chunkStride, int numChunks, int bitSize, bool adjustBitSize)
{
    m_NumItems = uint32_t(itemCountInChunk * numChunks);
    // Both comparisons below are false for a value that is not a number, so such items do not
    // affect the range.
    float smallest = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    for (int c = 0; c < numChunks; ++c)
    {
        // The stride is in bytes, so the floats can lie inside larger records, such as one vector
        // per vertex.
        const float* chunk = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(data) + size_t(c) * chunkStride);
        for (int i = 0; i < itemCountInChunk; ++i)
        {
            smallest = chunk[i] < smallest ? chunk[i] : smallest;
            largest = chunk[i] > largest ? chunk[i] : largest;
        }
    }
    // No items: the vector stays at its empty values rather than an infinite range.
    m_Range = m_NumItems != 0 ? largest - smallest : 0.0f;
    m_Start = m_NumItems != 0 ? smallest : 0.0f;

    // With adjustBitSize the width follows the range, which keeps the absolute step about the
    // same: 10 bits become 13 for a range of 5 (log2 is 2.32, rounded up to 3) and 7 for a range
    // of 0.1 (-3.32, rounded up to -3).
    int bits = bitSize;
    // An infinite range (keys at both ends of the float range) needs every bit.
    if (m_Range > 0.0f && adjustBitSize)
        bits += std::isfinite(m_Range) ? int(std::ceil(std::log2(m_Range))) : 32;
    // Equal items need no bits at all, as m_Start alone restores them.
    if (smallest == largest || m_NumItems == 0)
        m_BitSize = 0;
    else
        m_BitSize = uint8_t(bits < 0 ? 0 : (bits > 32 ? 32 : bits));

    m_Data.clear();
    m_Data.resize_initialized(PackedBitStreamBytes(m_NumItems, m_BitSize), uint8_t(0));
    if (m_BitSize == 0)
        return;

    const float scale = m_Range > 0.0f ? 1.0f / m_Range : 0.0f;
    // The top level stands for the largest item. With start -1, range 4 and 8 bits, the value 0 is
    // a quarter of the way, 255 * 0.25 + 0.5 truncates to 64, and unpacking gives about 0.004.
    const float levels = float((uint64_t(1) << m_BitSize) - 1);
    BitWriter writer(m_Data.data());
    for (int c = 0; c < numChunks; ++c)
    {
        const float* chunk = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(data) + size_t(c) * chunkStride);
        for (int i = 0; i < itemCountInChunk; ++i)
        {
            // Not a number (an item, or an infinite range) packs as the start.
            const float u = PackedUnitOrZero((chunk[i] - m_Start) * scale);
            // Past 24 bits the float sum rounds up to 2^b for the largest values: kept at the top level.
            const uint64_t q = std::min<uint64_t>(uint64_t(levels * u + 0.5f), LowBits(m_BitSize));
            writer.Write(uint32_t(q), m_BitSize);
        }
    }
}

void PackedFloatVector::UnpackFloats(float* data, int itemCountInChunk, int chunkStride, int start, int numChunks) const
{
    if (itemCountInChunk <= 0)
        return;
    // A count of -1 asks for as many whole chunks as the items fill: 10 items in chunks of 3 give
    // 3.
    if (numChunks == -1)
        numChunks = int(m_NumItems / unsigned(itemCountInChunk));
    // m_BitSize can come from serialized data, so it is limited to the width the reader supports.
    const unsigned bits = m_BitSize > 32 ? 32 : m_BitSize;
    // Zero bits would divide by zero; with a scale of 0 each item comes out as m_Start.
    const double scale = bits == 0 ? 0.0 : double(m_Range) / double((uint64_t(1) << bits) - 1);
    // start counts items, not chunks or bytes. The product is taken in 64 bits so that a large
    // vector does not overflow it.
    BitReader reader(m_Data.data(), m_Data.size(), uint64_t(start) * bits);
    for (int c = 0; c < numChunks; ++c)
    {
        float* chunk = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(data) + size_t(c) * chunkStride);
        for (int i = 0; i < itemCountInChunk; ++i)
            chunk[i] = float(double(m_Start) + double(reader.Read(bits)) * scale);
    }
}

template<class TransferFunction>
void PackedFloatVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Range, "m_Range");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

// ---------------------------------------------------------------------------

void PackedIntVector::Clear()
{
    m_NumItems = 0;
    m_Data.clear();
    m_BitSize = 0;
}

template<class T>
void PackedIntVector::PackValues(const T* values, int count)
{
    // A negative count is taken as an empty vector.
    m_NumItems = uint32_t(count > 0 ? count : 0);
    uint32_t largest = 0;
    for (uint32_t i = 0; i < m_NumItems; ++i)
        largest = uint32_t(values[i]) > largest ? uint32_t(values[i]) : largest;
    // The width is the highest set bit plus one, so 300 (highest bit 8) needs 9 bits. If all
    // values are 0 no bytes are stored, and unpacking restores the zeros from the item count.
    m_BitSize = largest == 0 ? 0 : uint8_t(HighestBitPosition(largest) + 1);
    m_Data.clear();
    m_Data.resize_initialized(PackedBitStreamBytes(m_NumItems, m_BitSize), uint8_t(0));
    if (m_BitSize == 0)
        return;
    BitWriter writer(m_Data.data());
    for (uint32_t i = 0; i < m_NumItems; ++i)
        writer.Write(uint32_t(values[i]), m_BitSize);
}

void PackedIntVector::PackInts(const uint32_t* values, int count) { PackValues(values, count); }
void PackedIntVector::PackInts(const uint16_t* values, int count) { PackValues(values, count); }

void PackedIntVector::UnpackInts(uint32_t* values) const
{
    UnpackInts(values, 0, m_NumItems);
}

// Fields have a fixed width, so a part can be read without decoding what precedes it. The
// destination needs room for count values; those beyond the stored data read as 0.
void PackedIntVector::UnpackInts(uint32_t* values, uint32_t first, uint32_t count) const
{
    const unsigned bits = m_BitSize > 32 ? 32 : m_BitSize;
    BitReader reader(m_Data.data(), m_Data.size(), uint64_t(first) * bits);
    for (uint32_t i = 0; i < count; ++i)
        values[i] = reader.Read(bits) & LowBits(bits);
}

template<class TransferFunction>
void PackedIntVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

// ---------------------------------------------------------------------------

namespace
{
    // Bits of the three stored components, in increasing component number after the
    // dropped one: the first gets 9, the other two 10 (with the 3-bit head, 32 in all).
    unsigned QuatComponentBits(int component, int largest) { return component == ((largest + 1) & 3) ? 9 : 10; }
}

// Expects unit quaternions: the component of largest magnitude is dropped and later worked out
// from the other three, which fails to restore any other length.
void PackedQuatVector::PackQuats(const Quaternionf* quaternions, int count)
{
    m_NumItems = uint32_t(count > 0 ? count : 0);
    m_Data.clear();
    m_Data.resize_initialized(size_t(m_NumItems) * 4, uint8_t(0));
    BitWriter writer(m_Data.data());
    for (uint32_t i = 0; i < m_NumItems; ++i)
    {
        const float v[4] = {quaternions[i].x, quaternions[i].y, quaternions[i].z, quaternions[i].w};
        int largest = 0;
        for (int k = 1; k < 4; ++k)
            if (std::fabs(v[k]) > std::fabs(v[largest]))
                largest = k;
        // The head holds the dropped component's number in its low two bits and its sign in the
        // third: a largest w of -0.9 writes 3 + 4 = 7.
        writer.Write(uint32_t(largest + (v[largest] < 0.0f ? 4 : 0)), 3);
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const unsigned bits = QuatComponentBits(k, largest);
            const float levels = float((1u << bits) - 1);
            // Maps -1..1 to 0..1 and truncates, so zero does not survive exactly: in 10 bits,
            // 511.5 becomes 511 and unpacks as about -0.001.
            writer.Write(uint32_t(levels * PackedUnitOrZero((v[k] + 1.0f) * 0.5f)), bits);
        }
    }
}

void PackedQuatVector::UnpackQuats(Quaternionf* quaternions) const
{
    // One reader runs through all items, so each has to consume exactly the 32 bits written for
    // it. The destination needs room for m_NumItems quaternions.
    BitReader reader(m_Data.data(), m_Data.size(), 0);
    for (uint32_t i = 0; i < m_NumItems; ++i)
    {
        const uint32_t head = reader.Read(3);
        const int largest = int(head & 3);
        float v[4];
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const unsigned bits = QuatComponentBits(k, largest);
            v[k] = float(double(reader.Read(bits)) / (double((1u << bits) - 1) * 0.5) - 1.0);
            sum += v[k] * v[k];
        }
        // A damaged item may exceed unit length; the root then reads 0, never NaN.
        const float rest = 1.0f - sum;
        v[largest] = rest > 0.0f ? std::sqrt(rest) : 0.0f;
        // The root is not negative, so the sign comes from the head.
        if (head & 4)
            v[largest] = -v[largest];
        quaternions[i] = Quaternionf(v[0], v[1], v[2], v[3]);
    }
}

// No bit size is transferred, because each item takes four bytes.
template<class TransferFunction>
void PackedQuatVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
}

// The Transfer templates are defined in this source file, so the instantiations have to be here,
// below the definitions.
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(PackedFloatVector)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(PackedIntVector)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(PackedQuatVector)
