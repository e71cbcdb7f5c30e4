/*
 * Packs flags into one heap array that resize allocates, grows and shrinks; copying and clear both
 * go through it. The single-bit methods work on the words directly and check no range, so n must
 * be below size(). Because resize masks the tail of the last word after each change, count can add
 * up whole words, and a later growth finds zeros where its new bits appear.
 */
#pragma once

// A growable bit set in 32-bit words under a memory label. Bit n is bit (n % 32)
// of word n / 32; the bits past the size in the last word are always clear, so
// whole-word readers (the class test reads the words directly) see only real bits.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"

class dynamic_bitset
{
public:
    typedef uint32_t block_type;
    enum { bits_per_block = 32 };

    explicit dynamic_bitset(MemLabelId label = kMemDefault) : m_Words(nullptr), m_Size(0), m_WordCount(0), m_Label(label) {}
    ~dynamic_bitset() { ORLIM_FREE(m_Label, m_Words); }

    // The members are set first because operator= resizes this object and reads them. The copy
    // takes the other's label, whereas plain assignment keeps the target's own.
    dynamic_bitset(const dynamic_bitset& other) : m_Words(nullptr), m_Size(0), m_WordCount(0), m_Label(other.m_Label) { *this = other; }
    dynamic_bitset& operator=(const dynamic_bitset& other)
    {
        if (this == &other)
            return *this;
        resize(0);
        resize(other.m_Size);
        if (m_WordCount != 0)
            memcpy(m_Words, other.m_Words, m_WordCount * sizeof(block_type));
        return *this;
    }

    size_t size() const { return m_Size; }
    size_t num_blocks() const { return m_WordCount; }
    bool empty() const { return m_Size == 0; }

    // Keeps the existing bits; new bits take the fill value.
    void resize(size_t bitCount, bool fill = false)
    {
        const size_t oldSize = m_Size;
        // Rounds up: 40 bits give (40 + 31) / 32 = 2 words, and 0 bits give none.
        const size_t wordCount = (bitCount + bits_per_block - 1) / bits_per_block;
        if (wordCount != m_WordCount)
        {
            if (wordCount == 0)
            {
                ORLIM_FREE(m_Label, m_Words);
                m_Words = nullptr;
            }
            else
            {
                m_Words = static_cast<block_type*>(ORLIM_REALLOC(m_Label, m_Words, wordCount * sizeof(block_type)));
                // Reallocation leaves the added words undefined, so they are zeroed here.
                if (wordCount > m_WordCount)
                    memset(m_Words + m_WordCount, 0, (wordCount - m_WordCount) * sizeof(block_type));
            }
            m_WordCount = wordCount;
        }
        m_Size = bitCount;
        if (fill)
            for (size_t i = oldSize; i < bitCount; ++i)
                set(i);
        ClearUnusedBits();
    }

    void clear() { resize(0); }

    bool test(size_t n) const { return (m_Words[n / bits_per_block] >> (n % bits_per_block)) & 1u; }
    bool operator[](size_t n) const { return test(n); }
    void set(size_t n) { m_Words[n / bits_per_block] |= block_type(1) << (n % bits_per_block); }
    void set(size_t n, bool value) { if (value) set(n); else reset(n); }
    void reset(size_t n) { m_Words[n / bits_per_block] &= ~(block_type(1) << (n % bits_per_block)); }

    size_t count() const
    {
        size_t n = 0;
        for (size_t i = 0; i < m_WordCount; ++i)
            n += __builtin_popcount(m_Words[i]);
        return n;
    }

    const block_type* data() const { return m_Words; }
    // A caller writing through this pointer must leave the bits past the size clear, and must
    // fetch it again after a resize.
    block_type* data() { return m_Words; }

private:
    void ClearUnusedBits()
    {
        const size_t used = m_Size % bits_per_block;
        // With 40 bits, used is 8 and the mask is 0xFF. A multiple of 32 fills its last word; size
        // 0 is also skipped, so a null m_Words is not touched.
        if (used != 0)
            m_Words[m_WordCount - 1] &= (block_type(1) << used) - 1;
    }

    block_type* m_Words;
    size_t m_Size;
    size_t m_WordCount;
    MemLabelId m_Label;
};
