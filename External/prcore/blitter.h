#pragma once

// The integer blitter: built for one pair of pixel formats and one set of
// operations, it picks the routine that writes one destination row.

#include <cstdint>
#include "External/prcore/pixelformat.h"

// One row of work.
struct InnerInfo
{
    uint8_t* dest;
    const uint8_t* src;
    const uint8_t* src2;    // the source row below, for bilinear filtering
    uint64_t count;         // destination pixels to write
    uint32_t ustart;        // 16.16 source column of the first pixel
    uint32_t ustep;         // 16.16 source columns per pixel
    uint32_t vfrac;         // low 16 bits: weight of the row below
    uint64_t srcWidth;      // pixels in a source row; neighbours are clamped to it
};

namespace prcore
{
    // 16.16 steps along one axis, S source pixels onto D destination pixels: nearest
    // sampling and bilinear shrinking map pixel centres, bilinear growing maps corners.
    void ComputeBlitStep(uint64_t sourceSize, uint64_t destSize, bool bilinear, uint32_t& step, uint32_t& start);
}

class Blitter;
typedef void (*BlitterInnerFunc)(const Blitter& blitter, const InnerInfo& info);

class Blitter
{
public:
    enum Type
    {
        BLIT_SCALE = 1,
        BLIT_CONVERT = 2,
        BLIT_BILINEAR = 4,
    };

    struct Channel
    {
        uint32_t left, right, repl, mask, outMask;
    };
    enum { kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3, kIntensity = 4 };

    Blitter(const prcore::PixelFormat& dest, const prcore::PixelFormat& source, int type);

    int GetType() const { return m_Type; }
    BlitterInnerFunc GetInner() const { return m_Inner; }

    Channel m_Channels[5];
    uint32_t m_Fill;
    prcore::PixelFormat m_Dest;
    prcore::PixelFormat m_Source;
    int m_Type;
    BlitterInnerFunc m_Inner;

private:
    void ComputeConvertRecords();
    void ComputeBilinearRecords();
};
