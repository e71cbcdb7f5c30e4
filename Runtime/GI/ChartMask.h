#pragma once

// The UV chart of every texel of a system's albedo image, so that dilation fills a hole
// only from its own chart. File: int32 width, int32 height, width x height int32 IDs.

#include <cstdint>

namespace Geo { class IGeoStream; }

class ChartMask
{
public:
    // Larger masks are refused: a file may come from a bundle.
    enum { kMaxSize = 4096 };

    // An ID block of width x height when both are positive; null when it cannot be had.
    static ChartMask* Create(int width, int height);
    // False when the header or the IDs end early or the size is out of range; a mask of
    // zero texels loads as an empty mask.
    bool Load(Geo::IGeoStream& stream);
    bool Save(Geo::IGeoStream& stream) const;
    void Release();

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    const int32_t* GetChartIds() const { return m_ChartIds; }
    int32_t* GetChartIds() { return m_ChartIds; }

private:
    ChartMask() : m_ChartIds(nullptr), m_Width(0), m_Height(0) {}
    ~ChartMask() {}

    int32_t* m_ChartIds;
    int32_t m_Width;
    int32_t m_Height;
};
