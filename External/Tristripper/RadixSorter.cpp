/*
 * Sorts 32-bit integers and floats by rearranging indices, one byte per pass from the lowest to
 * the highest. A single sweep counts the histograms of all four bytes and checks whether the
 * current ranks already give ascending order, in which case they are left alone. Otherwise a pass
 * reads m_Ranks, writes m_Ranks2 and swaps the two, so m_Ranks holds the newest order between
 * passes.
 */
#include "External/Tristripper/RadixSorter.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"

RadixSorter::RadixSorter() : m_CurrentSize(0), m_Ranks(nullptr), m_Ranks2(nullptr)
{
    memset(m_Histogram, 0, sizeof(m_Histogram));
    memset(m_Offset, 0, sizeof(m_Offset));
}

RadixSorter::~RadixSorter()
{
    ORLIM_FREE(kMemGeometry, m_Ranks);
    ORLIM_FREE(kMemGeometry, m_Ranks2);
}

RadixSorter& RadixSorter::ResetIndices()
{
    for (uint32_t i = 0; i < m_CurrentSize; ++i)
        m_Ranks[i] = i;
    return *this;
}

void RadixSorter::Prepare(uint32_t count)
{
    // Ranks of another count would name indices the new input does not have.
    if (count == m_CurrentSize)
        return;
    ORLIM_FREE(kMemGeometry, m_Ranks);
    ORLIM_FREE(kMemGeometry, m_Ranks2);
    m_Ranks = static_cast<uint32_t*>(ORLIM_MALLOC(kMemGeometry, sizeof(uint32_t) * (count + 1)));
    m_Ranks2 = static_cast<uint32_t*>(ORLIM_MALLOC(kMemGeometry, sizeof(uint32_t) * (count + 1)));
    m_CurrentSize = count;
    // The histogram sweep reads the input through the ranks, so fresh arrays must start as the
    // identity.
    ResetIndices();
}

// Counts do not depend on the order of the values, so one sweep serves all four passes. less(k)
// tells whether the value at rank k is below the one at rank k - 1. Counting goes on after the
// first such pair, because the passes need complete histograms.
template<class Less>
bool RadixSorter::BuildHistograms(const uint32_t* bits, uint32_t count, Less less)
{
    memset(m_Histogram, 0, sizeof(m_Histogram));
    bool sorted = true;
    for (uint32_t k = 0; k < count; ++k)
    {
        const uint32_t value = bits[m_Ranks[k]];
        if (k > 0 && sorted && less(k))
            sorted = false;
        m_Histogram[value & 0xFF]++;
        m_Histogram[256 + ((value >> 8) & 0xFF)]++;
        m_Histogram[512 + ((value >> 16) & 0xFF)]++;
        m_Histogram[768 + (value >> 24)]++;
    }
    return !sorted;
}

RadixSorter& RadixSorter::Sort(const uint32_t* input, uint32_t count, bool signedValues)
{
    Prepare(count);
    if (count == 0)
        return *this;
    const bool unsorted = BuildHistograms(input, count, [&](uint32_t k) {
        return signedValues ? int32_t(input[m_Ranks[k]]) < int32_t(input[m_Ranks[k - 1]]) : input[m_Ranks[k]] < input[m_Ranks[k - 1]];
    });
    if (!unsorted)
        return *this;
    for (int pass = 0; pass < 4; ++pass)
    {
        const uint32_t* histogram = m_Histogram + pass * 256;
        const int shift = pass * 8;
        // If the first value's byte accounts for the whole count, the pass would change nothing,
        // so both the scatter and the swap are left out.
        if (histogram[(input[0] >> shift) & 0xFF] == count)
            continue;
        // Top bytes 128 to 255 are negative and must come before 0 to 127. For 5, -1, -2 there are
        // two negatives, so bucket 0 starts at 2 and bucket 255 at 0, and the result is -2, -1, 5.
        if (pass == 3 && signedValues)
        {
            uint32_t negatives = 0;
            for (int b = 128; b < 256; ++b)
                negatives += histogram[b];
            m_Offset[0] = negatives;
            for (int b = 1; b < 128; ++b)
                m_Offset[b] = m_Offset[b - 1] + histogram[b - 1];
            m_Offset[128] = 0;
            for (int b = 129; b < 256; ++b)
                m_Offset[b] = m_Offset[b - 1] + histogram[b - 1];
            ScatterWithOffsets(input, count, shift);
        }
        else
            ScatterByByte(input, count, histogram, shift);
        std::swap(m_Ranks, m_Ranks2);
    }
    return *this;
}

void RadixSorter::ScatterWithOffsets(const uint32_t* input, uint32_t count, int shift)
{
    for (uint32_t k = 0; k < count; ++k)
    {
        // Reading in rank order and filling buckets upwards keeps equal bytes in their previous
        // order, which later passes depend on. The offsets are advanced on the way, so they must
        // be rebuilt for the next pass.
        const uint32_t id = m_Ranks[k];
        m_Ranks2[m_Offset[(input[id] >> shift) & 0xFF]++] = id;
    }
}

void RadixSorter::ScatterByByte(const uint32_t* input, uint32_t count, const uint32_t* histogram, int shift)
{
    m_Offset[0] = 0;
    for (int b = 1; b < 256; ++b)
        m_Offset[b] = m_Offset[b - 1] + histogram[b - 1];
    ScatterWithOffsets(input, count, shift);
}

RadixSorter& RadixSorter::Sort(const float* input, uint32_t count)
{
    Prepare(count);
    if (count == 0)
        return *this;
    // As unsigned numbers, the bits of non-negative floats rise with the value and those of
    // negative floats fall, so only the pass over the sign byte needs different handling.
    const uint32_t* bits = reinterpret_cast<const uint32_t*>(input);
    const bool unsorted = BuildHistograms(bits, count, [&](uint32_t k) { return input[m_Ranks[k]] < input[m_Ranks[k - 1]]; });
    if (!unsorted)
        return *this;
    for (int pass = 0; pass < 4; ++pass)
    {
        const uint32_t* histogram = m_Histogram + pass * 256;
        const int shift = pass * 8;
        const uint32_t firstByte = (bits[0] >> shift) & 0xFF;
        if (histogram[firstByte] == count)
        {
            // All share the sign byte; negatives alone still need the order reversed.
            if (pass == 3 && firstByte >= 128)
                std::reverse(m_Ranks, m_Ranks + count);
            continue;
        }
        if (pass < 3)
            ScatterByByte(bits, count, histogram, shift);
        else
        {
            // Negative buckets from the largest magnitude, each filled from its end: a larger
            // magnitude is a smaller value.
            uint32_t negatives = 0;
            for (int b = 128; b < 256; ++b)
                negatives += histogram[b];
            m_Offset[0] = negatives;
            for (int b = 1; b < 128; ++b)
                m_Offset[b] = m_Offset[b - 1] + histogram[b - 1];
            // These offsets are bucket ends, not starts. For 1.0, -1.0, -2.0 the top bytes are 63,
            // 191 and 192: bucket 192 ends at 1, bucket 191 at 2, and bucket 63 starts at 2, which
            // gives -2.0, -1.0, 1.0.
            uint32_t end = 0;
            for (int b = 255; b >= 128; --b)
            {
                end += histogram[b];
                m_Offset[b] = end;
            }
            for (uint32_t k = 0; k < count; ++k)
            {
                const uint32_t id = m_Ranks[k];
                const uint32_t bucket = bits[id] >> 24;
                if (bucket < 128)
                    m_Ranks2[m_Offset[bucket]++] = id;
                else
                    m_Ranks2[--m_Offset[bucket]] = id;
            }
        }
        std::swap(m_Ranks, m_Ranks2);
    }
    return *this;
}
