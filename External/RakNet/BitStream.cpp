/*
 * Packs values into a growing byte buffer bit by bit and reads them back. Writers reserve room,
 * place bits at m_NumberOfBitsUsed and advance it; readers check what is left, take bits at
 * m_ReadOffset and advance that, so one stream has separate write and read positions over the same
 * bytes. Multi-bit fields go through WriteBits and ReadBits, which shift the data when the
 * position is not on a byte boundary. The buffer is the inline array, borrowed memory or a heap
 * block, and m_OwnsData marks the heap block.
 */
#include "External/RakNet/BitStream.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace RakNet
{
    BitStream::BitStream()
        : m_Data(m_StackData), m_NumberOfBitsUsed(0), m_NumberOfBitsAllocated(BytesToBits(kStackBytes)), m_ReadOffset(0), m_OwnsData(false)
    {
        m_StackData[0] = 0;
    }

    BitStream::BitStream(const unsigned char* data, unsigned int lengthInBytes, bool copyData)
        : m_Data(m_StackData), m_NumberOfBitsUsed(BytesToBits(lengthInBytes)), m_NumberOfBitsAllocated(BytesToBits(kStackBytes)),
          m_ReadOffset(0), m_OwnsData(false)
    {
        if (!copyData)
        {
            // m_OwnsData stays false, so the destructor leaves the caller's bytes alone.
            m_Data = const_cast<unsigned char*>(data);
            m_NumberOfBitsAllocated = BytesToBits(lengthInBytes);
            return;
        }
        // Up to 256 bytes stay in m_StackData; a longer copy needs the heap.
        if (lengthInBytes > kStackBytes)
        {
            m_Data = static_cast<unsigned char*>(ORLIM_MALLOC(kMemNetwork, lengthInBytes));
            m_NumberOfBitsAllocated = BytesToBits(lengthInBytes);
            m_OwnsData = true;
        }
        // Skipping an empty copy keeps a null data pointer away from memcpy.
        if (lengthInBytes > 0)
            memcpy(m_Data, data, lengthInBytes);
    }

    BitStream::~BitStream()
    {
        if (m_OwnsData)
            ORLIM_FREE(kMemNetwork, m_Data);
    }

    // Keeps the current buffer for reuse. Old bytes need no clearing, because a write that starts
    // a byte assigns it instead of ORing into it.
    void BitStream::Reset()
    {
        m_NumberOfBitsUsed = 0;
        m_ReadOffset = 0;
    }

    // A stream with its 256 stack bytes full that needs one more bit asks for 257 bytes; half
    // again gives 385, so the minimum of 512 applies.
    void BitStream::AddBitsAndReallocate(BitSize_t bits)
    {
        const uint64_t needed = uint64_t(m_NumberOfBitsUsed) + bits;
        if (needed <= m_NumberOfBitsAllocated)
            return;
        // Grows by half again, so a stream written bit by bit reallocates rarely.
        const unsigned int bytes = unsigned(std::max<uint64_t>(BitsToBytes(BitSize_t(needed)) * 3 / 2, kStackBytes * 2));
        if (m_OwnsData)
            m_Data = static_cast<unsigned char*>(ORLIM_REALLOC(kMemNetwork, m_Data, bytes));
        else
        {
            // The inline array and borrowed bytes cannot be passed to a realloc, so the first
            // growth allocates and copies. Later ones take the branch above.
            unsigned char* data = static_cast<unsigned char*>(ORLIM_MALLOC(kMemNetwork, bytes));
            memcpy(data, m_Data, BitsToBytes(m_NumberOfBitsUsed));
            m_Data = data;
            m_OwnsData = true;
        }
        m_NumberOfBitsAllocated = BytesToBits(bytes);
    }

    void BitStream::Write0()
    {
        Reserve(1);
        const BitSize_t bit = m_NumberOfBitsUsed & 7;
        // Within a started byte the bit is already 0, so advancing the offset is enough.
        if (bit == 0)
            m_Data[m_NumberOfBitsUsed >> 3] = 0;
        ++m_NumberOfBitsUsed;
    }

    void BitStream::Write1()
    {
        Reserve(1);
        const BitSize_t bit = m_NumberOfBitsUsed & 7;
        // Taken after Reserve, which may move m_Data.
        unsigned char& byte = m_Data[m_NumberOfBitsUsed >> 3];
        // At bit 0 the byte may hold old data and is overwritten; later bits are ORed in, so bit 3
        // adds 0x10.
        byte = bit == 0 ? 0x80 : byte | (0x80 >> bit);
        ++m_NumberOfBitsUsed;
    }

    // The bits of the partly written last byte beyond the write offset are always 0,
    // so a write may OR into it.
    void BitStream::WriteBits(const unsigned char* input, BitSize_t numberOfBitsToWrite, bool rightAlignedBits)
    {
        if (numberOfBitsToWrite == 0)
            return;
        Reserve(numberOfBitsToWrite);
        const BitSize_t shift = m_NumberOfBitsUsed & 7;
        unsigned char* out = m_Data + (m_NumberOfBitsUsed >> 3);
        const BitSize_t whole = numberOfBitsToWrite >> 3;
        const BitSize_t rest = numberOfBitsToWrite & 7;
        if (shift == 0)
            memcpy(out, input, whole);
        else
        {
            // carry starts as the bits already in the current byte, then holds the low bits of
            // each input byte that spill into the next. With shift 3, an input of 0xFF gives 0x1F
            // here and carries 0xE0.
            unsigned char carry = *out;
            for (BitSize_t i = 0; i < whole; ++i)
            {
                const unsigned char byte = input[i];
                out[i] = static_cast<unsigned char>(carry | (byte >> shift));
                carry = static_cast<unsigned char>(byte << (8 - shift));
            }
            out[whole] = carry;
        }
        if (rest != 0)
        {
            unsigned char byte = input[whole];
            if (rightAlignedBits)
                byte = static_cast<unsigned char>(byte << (8 - rest));
            // Clears everything below the field, since later writes OR into those bits. Four
            // right-aligned bits 0x05 have become 0x50 by now.
            byte &= static_cast<unsigned char>(0xFF << (8 - rest));
            unsigned char* last = out + whole;
            if (shift == 0)
                *last = byte;
            else
            {
                *last |= byte >> shift;
                // The bits that do not fit open a new byte, assigned because it may hold old data.
                // With shift 6, 0x50 adds 0x01 to the current byte and makes the next one 0x40.
                if (rest > 8 - shift)
                    last[1] = static_cast<unsigned char>(byte << (8 - shift));
            }
        }
        m_NumberOfBitsUsed += numberOfBitsToWrite;
    }

    void BitStream::Write(const char* input, unsigned int numberOfBytes)
    {
        WriteBits(reinterpret_cast<const unsigned char*>(input), BytesToBits(numberOfBytes), true);
    }

    void BitStream::Write(const BitStream* other, BitSize_t numberOfBits)
    {
        numberOfBits = std::min(numberOfBits, other->GetNumberOfUnreadBits());
        const BitSize_t start = other->GetReadOffset();
        if ((start & 7) == 0)
        {
            WriteBits(other->GetData() + (start >> 3), numberOfBits, false);
            return;
        }
        // WriteBits needs input that starts on a byte boundary, so a borrowed view of the same
        // bytes realigns them through chunk.
        BitStream source(other->GetData(), other->GetNumberOfBytesUsed(), false);
        source.SetReadOffset(start);
        unsigned char chunk[64];
        while (numberOfBits > 0)
        {
            // Chunks before the last are a full 512 bits, so only the last can end in a partial
            // byte. Passing false to both calls keeps that byte left-aligned on each side.
            const BitSize_t take = std::min<BitSize_t>(numberOfBits, BytesToBits(sizeof(chunk)));
            source.ReadBits(chunk, take, false);
            WriteBits(chunk, take, false);
            numberOfBits -= take;
        }
    }

    void BitStream::WriteNetworkOrder(const unsigned char* native, unsigned int size)
    {
        // Reversal puts the most significant byte of a little-endian value first: 0x1234, stored
        // as 34 12, is sent as 12 34.
        unsigned char bytes[8];
        for (unsigned int i = 0; i < size; ++i)
            bytes[i] = native[size - 1 - i];
        WriteBits(bytes, BytesToBits(size), true);
    }

    bool BitStream::ReadNetworkOrder(unsigned char* native, unsigned int size)
    {
        unsigned char bytes[8];
        if (!ReadBits(bytes, BytesToBits(size), true))
            return false;
        for (unsigned int i = 0; i < size; ++i)
            native[i] = bytes[size - 1 - i];
        return true;
    }

    // The value 0x1234 writes bits 1, 1, 0 and two bytes, 19 bits in all. The value 5 writes four
    // 1 bits and its low half, 8 bits. A nonzero top byte costs 33 bits.
    void BitStream::WriteCompressed(uint32_t value)
    {
        // From the top byte down: a 1 bit stands for a zero byte; the first nonzero
        // byte is preceded by a 0 and followed by everything below it. The last byte
        // saves its high half when that is zero.
        for (int byte = 3; byte > 0; --byte)
        {
            const unsigned char current = static_cast<unsigned char>(value >> (byte * 8));
            if (current != 0)
            {
                Write0();
                for (int rest = byte; rest >= 0; --rest)
                {
                    const unsigned char b = static_cast<unsigned char>(value >> (rest * 8));
                    WriteBits(&b, 8, true);
                }
                return;
            }
            Write1();
        }
        const unsigned char last = static_cast<unsigned char>(value);
        if ((last & 0xF0) == 0)
        {
            Write1();
            WriteBits(&last, 4, true);
        }
        else
        {
            Write0();
            WriteBits(&last, 8, true);
        }
    }

    bool BitStream::ReadCompressed(uint32_t& value)
    {
        // The number takes several reads that each advance the offset, so a failure part way
        // returns to this point and leaves value unchanged.
        const BitSize_t start = m_ReadOffset;
        uint32_t result = 0;
        for (int byte = 3; byte > 0; --byte)
        {
            bool zero;
            if (!ReadBit(zero))
                return m_ReadOffset = start, false;
            if (!zero)
            {
                for (int rest = byte; rest >= 0; --rest)
                {
                    unsigned char b;
                    if (!ReadBits(&b, 8, true))
                        return m_ReadOffset = start, false;
                    result |= uint32_t(b) << (rest * 8);
                }
                value = result;
                return true;
            }
        }
        bool half;
        unsigned char last = 0;
        // The || runs left to right, so half is set before it selects the width.
        if (!ReadBit(half) || !ReadBits(&last, half ? 4 : 8, true))
            return m_ReadOffset = start, false;
        value = last;
        return true;
    }

    bool BitStream::ReadBit(bool& bit)
    {
        if (m_ReadOffset >= m_NumberOfBitsUsed)
            return false;
        bit = (m_Data[m_ReadOffset >> 3] & (0x80 >> (m_ReadOffset & 7))) != 0;
        ++m_ReadOffset;
        return true;
    }

    bool BitStream::ReadBits(unsigned char* output, BitSize_t numberOfBitsToRead, bool alignBitsToRight)
    {
        if (numberOfBitsToRead == 0)
            return true;
        // Checked before any copying, so a failed read leaves output and the offset as they were.
        if (numberOfBitsToRead > GetNumberOfUnreadBits())
            return false;
        const BitSize_t shift = m_ReadOffset & 7;
        const unsigned char* in = m_Data + (m_ReadOffset >> 3);
        const BitSize_t whole = numberOfBitsToRead >> 3;
        const BitSize_t rest = numberOfBitsToRead & 7;
        if (shift == 0)
            memcpy(output, in, whole);
        else
        {
            // With a nonzero shift each output byte ends inside in[i + 1], so that byte belongs to
            // the requested bits.
            for (BitSize_t i = 0; i < whole; ++i)
                output[i] = static_cast<unsigned char>((in[i] << shift) | (in[i + 1] >> (8 - shift)));
        }
        if (rest != 0)
        {
            // Only the bytes that hold the wanted bits are touched.
            unsigned char byte = static_cast<unsigned char>(in[whole] << shift);
            // With shift 6 and rest 4, two bits come from each byte. With shift 2 the field ends
            // in the first byte, and the next one may lie past the buffer.
            if (shift + rest > 8)
                byte |= in[whole + 1] >> (8 - shift);
            byte &= static_cast<unsigned char>(0xFF << (8 - rest));
            output[whole] = alignBitsToRight ? byte >> (8 - rest) : byte;
        }
        m_ReadOffset += numberOfBitsToRead;
        return true;
    }

    bool BitStream::Read(char* output, unsigned int numberOfBytes)
    {
        return ReadBits(reinterpret_cast<unsigned char*>(output), BytesToBits(numberOfBytes), true);
    }

    bool BitStream::IgnoreBits(BitSize_t bits)
    {
        // Compares with what is left, because m_ReadOffset + bits could wrap around.
        if (bits > GetNumberOfUnreadBits())
            return false;
        m_ReadOffset += bits;
        return true;
    }
}
