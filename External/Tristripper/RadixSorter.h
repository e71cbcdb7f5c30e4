#pragma once

// A linear-time sort that produces ranks (the input indices in ascending order) rather
// than moving the values. Successive sorts of the same count start from the previous
// ranks, so sorting by several keys in turn is stable with respect to each other.

#include <cstdint>

class RadixSorter
{
public:
    RadixSorter();
    ~RadixSorter();

    RadixSorter& Sort(const uint32_t* input, uint32_t count, bool signedValues = false);
    RadixSorter& Sort(const float* input, uint32_t count);
    RadixSorter& ResetIndices();
    const uint32_t* GetRanks() const { return m_Ranks; }

private:
    RadixSorter(const RadixSorter&) = delete;
    RadixSorter& operator=(const RadixSorter&) = delete;

    // False when the values are already in order in the current ranks.
    template<class Less> bool BuildHistograms(const uint32_t* bits, uint32_t count, Less less);
    void Prepare(uint32_t count);
    // One pass: the ranks into the second array by the byte at shift, from the offsets
    // (ScatterByByte computes them as running sums of the histogram first).
    void ScatterWithOffsets(const uint32_t* input, uint32_t count, int shift);
    void ScatterByByte(const uint32_t* input, uint32_t count, const uint32_t* histogram, int shift);

    uint32_t m_Histogram[4 * 256];
    uint32_t m_Offset[256];
    uint32_t m_CurrentSize;
    uint32_t* m_Ranks;
    uint32_t* m_Ranks2;
};
