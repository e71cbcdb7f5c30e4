#pragma once

// A stream of bits, most significant bit of each byte first. Fields of fewer than
// eight bits go in right-aligned (the low bits of the last byte); numbers go in
// network byte order. Every read checks the bits that are left: a stream read
// from the network is outside input.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace RakNet
{
    typedef uint32_t BitSize_t;

    inline constexpr BitSize_t BitsToBytes(BitSize_t bits) { return (bits + 7) >> 3; }
    inline constexpr BitSize_t BytesToBits(BitSize_t bytes) { return bytes << 3; }

    class BitStream
    {
    public:
        BitStream();
        // A stream over existing bytes: copied when asked, otherwise only read
        // (the bytes must outlive the stream and it must not be written).
        BitStream(const unsigned char* data, unsigned int lengthInBytes, bool copyData);
        ~BitStream();

        void Reset();

        void Write0();
        void Write1();
        void WriteBits(const unsigned char* input, BitSize_t numberOfBitsToWrite, bool rightAlignedBits = true);
        void Write(const char* input, unsigned int numberOfBytes);
        // Appends bits of another stream from its read offset on; that stream is not changed.
        void Write(const BitStream* other, BitSize_t numberOfBits);
        void Write(const BitStream* other) { Write(other, other->GetNumberOfUnreadBits()); }
        // Integers and floats in network byte order, bools as one bit.
        template<class T> requires std::is_arithmetic_v<T> void Write(const T& value);
        // An unsigned 32-bit number in as few bits as its leading zero bytes allow.
        void WriteCompressed(uint32_t value);

        bool ReadBit(bool& bit);
        // False, with nothing consumed, when fewer bits are left.
        bool ReadBits(unsigned char* output, BitSize_t numberOfBitsToRead, bool alignBitsToRight = true);
        bool Read(char* output, unsigned int numberOfBytes);
        template<class T> requires std::is_arithmetic_v<T> bool Read(T& value);
        bool ReadCompressed(uint32_t& value);

        void AlignWriteToByteBoundary() { m_NumberOfBitsUsed = BytesToBits(BitsToBytes(m_NumberOfBitsUsed)); }
        void AlignReadToByteBoundary() { m_ReadOffset = BytesToBits(BitsToBytes(m_ReadOffset)); }
        bool IgnoreBits(BitSize_t bits);
        bool IgnoreBytes(unsigned int bytes) { return IgnoreBits(BytesToBits(bytes)); }

        BitSize_t GetNumberOfBitsUsed() const { return m_NumberOfBitsUsed; }
        BitSize_t GetWriteOffset() const { return m_NumberOfBitsUsed; }
        unsigned int GetNumberOfBytesUsed() const { return BitsToBytes(m_NumberOfBitsUsed); }
        BitSize_t GetReadOffset() const { return m_ReadOffset; }
        void SetReadOffset(BitSize_t offset) { m_ReadOffset = offset <= m_NumberOfBitsUsed ? offset : m_NumberOfBitsUsed; }
        void ResetReadPointer() { m_ReadOffset = 0; }
        BitSize_t GetNumberOfUnreadBits() const { return m_NumberOfBitsUsed - m_ReadOffset; }
        unsigned char* GetData() const { return m_Data; }

    private:
        BitStream(const BitStream&) = delete;
        BitStream& operator=(const BitStream&) = delete;

        void AddBitsAndReallocate(BitSize_t bits);
        void Reserve(BitSize_t bits)
        {
            if (uint64_t(m_NumberOfBitsUsed) + bits > m_NumberOfBitsAllocated)
                AddBitsAndReallocate(bits);
        }
        void WriteNetworkOrder(const unsigned char* native, unsigned int size);
        bool ReadNetworkOrder(unsigned char* native, unsigned int size);

        // Small streams (most messages) never touch the heap.
        enum { kStackBytes = 256 };
        unsigned char* m_Data;
        BitSize_t m_NumberOfBitsUsed;
        BitSize_t m_NumberOfBitsAllocated;
        BitSize_t m_ReadOffset;
        bool m_OwnsData;
        unsigned char m_StackData[kStackBytes];
    };

    template<class T> requires std::is_arithmetic_v<T> inline void BitStream::Write(const T& value)
    {
        if constexpr (std::is_same_v<T, bool>)
            value ? Write1() : Write0();
        else
            WriteNetworkOrder(reinterpret_cast<const unsigned char*>(&value), sizeof(T));
    }

    template<class T> requires std::is_arithmetic_v<T> inline bool BitStream::Read(T& value)
    {
        if constexpr (std::is_same_v<T, bool>)
            return ReadBit(value);
        else
            return ReadNetworkOrder(reinterpret_cast<unsigned char*>(&value), sizeof(T));
    }
}
