#pragma once

// A greedy builder of triangle strips over the adjacency of a triangle list: faces
// with fewer neighbours start strips first, each start tries its three edges forwards
// and backwards and keeps the longest, and all strips are finally joined into one by
// degenerate bridges.

#include <cstdint>
#include "External/Tristripper/Adjacency.h"
#include "External/Tristripper/CustomArray.h"

struct STRIPERCREATE
{
    uint32_t faceCount = 0;
    const uint32_t* faces32 = nullptr;
    // Used instead of the 32-bit faces when given.
    const uint16_t* faces16 = nullptr;
};

// The arrays belong to the striper until it is destroyed or initialised again.
struct STRIPERRESULT
{
    uint32_t stripCount = 0;
    const uint32_t* stripLengths = nullptr;
    const uint32_t* stripRuns = nullptr;
};

class Striper
{
public:
    Striper() = default;
    ~Striper() { FreeUsedRam(); }

    bool Init(const STRIPERCREATE& create);
    bool Compute(STRIPERRESULT& result);
    void FreeUsedRam();

private:
    Striper(const Striper&) = delete;
    Striper& operator=(const Striper&) = delete;

    uint32_t ComputeBestStrip(uint32_t face);
    uint32_t TrackStrip(uint32_t face, uint32_t oldest, uint32_t middle, uint32_t* strip, uint32_t* faces, bool* tags, bool parity) const;
    void ConnectAllStrips(STRIPERRESULT& result);

    Orlim::Adjacencies* m_Adjacencies = nullptr;
    bool* m_Tags = nullptr;
    uint32_t m_StripCount = 0;
    CustomArray* m_StripLengths = nullptr;
    CustomArray* m_StripRuns = nullptr;
    uint32_t m_ConnectedLength = 0;
    CustomArray* m_ConnectedStrip = nullptr;
    // Scratch of the three candidates of one best-strip search, kept across searches.
    uint32_t* m_Candidates = nullptr;
};
