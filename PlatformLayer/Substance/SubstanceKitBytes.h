/*
 * Values are copied in the host's byte order, so the little-endian layout holds on little-endian
 * machines. A reader walks a borrowed buffer front to back and remembers its first failure, so a
 * parser can read a whole record and check once afterwards. A writer grows its own byte vector,
 * where a field whose value is known late can be patched in place.
 */
#pragma once

// Little-endian reading and writing of the kit's packages and linked data. The reader
// never reads past its end: a short read fails and leaves the value zero.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace SubstanceKitBytes
{
    class Reader
    {
    public:
        Reader(const unsigned char* data, size_t size) : m_Data(data), m_Size(size), m_Position(0), m_Failed(false) {}

        bool Read(void* out, size_t count)
        {
            // The position never passes the size, so the subtraction cannot wrap. After one
            // failure even reads that would fit fail: with 2 bytes left, a U32 fails and a
            // following U8 gives 0.
            if (m_Failed || count > m_Size - m_Position)
            {
                m_Failed = true;
                memset(out, 0, count);
                return false;
            }
            memcpy(out, m_Data + m_Position, count);
            m_Position += count;
            return true;
        }
        uint8_t U8() { uint8_t v; Read(&v, 1); return v; }
        uint16_t U16() { uint16_t v; Read(&v, 2); return v; }
        uint32_t U32() { uint32_t v; Read(&v, 4); return v; }
        int32_t I32() { int32_t v; Read(&v, 4); return v; }
        float F32() { float v; Read(&v, 4); return v; }
        std::string String()
        {
            const uint16_t count = U16();
            if (m_Failed || count > m_Size - m_Position)
            {
                m_Failed = true;
                return std::string();
            }
            std::string text(reinterpret_cast<const char*>(m_Data + m_Position), count);
            m_Position += count;
            return text;
        }
        bool Failed() const { return m_Failed; }
        // Also true for empty data after a failed read, so Failed has to be checked as well.
        bool AtEnd() const { return m_Position == m_Size; }

    private:
        const unsigned char* m_Data;
        size_t m_Size;
        size_t m_Position;
        bool m_Failed;
    };

    class Writer
    {
    public:
        void Write(const void* data, size_t count)
        {
            const unsigned char* bytes = static_cast<const unsigned char*>(data);
            m_Bytes.insert(m_Bytes.end(), bytes, bytes + count);
        }
        void U8(uint8_t v) { Write(&v, 1); }
        void U16(uint16_t v) { Write(&v, 2); }
        void U32(uint32_t v) { Write(&v, 4); }
        void I32(int32_t v) { Write(&v, 4); }
        void F32(float v) { Write(&v, 4); }
        void String(const std::string& text)
        {
            // The length prefix has 16 bits, so longer text is cut to its first 65535 bytes.
            const uint16_t count = uint16_t(text.size() > 0xFFFF ? 0xFFFF : text.size());
            U16(count);
            Write(text.data(), count);
        }
        // The four bytes must have been written already: offset + 4 may not exceed Size().
        void PatchU32(size_t offset, uint32_t v) { memcpy(m_Bytes.data() + offset, &v, 4); }
        size_t Size() const { return m_Bytes.size(); }
        std::vector<unsigned char>& Bytes() { return m_Bytes; }

    private:
        std::vector<unsigned char> m_Bytes;
    };
}
