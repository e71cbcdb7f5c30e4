/*
 * Builds the triangle indices of one terrain patch for an edge mask and caches a strip form of
 * them. GetIndexBuffer writes a single list through a TriangleSink: stitched borders first, then
 * the corners those borders leave out, then the regular grid, which stops one cell short of each
 * stitched edge so the parts tile without overlap. GetOptimizedIndexStrip turns such a list into
 * 16-bit strip indices on the first request for a mask and keeps them in gCachedStrips until
 * DestroyCachedStrip runs.
 */
#include "Runtime/Terrain/TerrainIndexGenerator.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/TriStripper.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    enum { kEdgeLeft = 1, kEdgeRight = 2, kEdgeTop = 4, kEdgeBottom = 8 };

    struct CachedStrip
    {
        unsigned int count;
        uint16_t* indices;
    };
    CachedStrip* gCachedStrips = nullptr;

    void InitializeCachedStrip(void*)
    {
        gCachedStrips = static_cast<CachedStrip*>(ORLIM_MALLOC(kMemDefault, sizeof(CachedStrip) * 16));
        // Zeroing matters: a null indices pointer is how GetOptimizedIndexStrip recognises a mask
        // that has not been built yet.
        memset(gCachedStrips, 0, sizeof(CachedStrip) * 16);
    }

    void DestroyCachedStrip(void*)
    {
        if (gCachedStrips == nullptr)
            return;
        for (int i = 0; i < 16; ++i)
            ORLIM_FREE(kMemVertexData, gCachedStrips[i].indices);
        ORLIM_FREE(kMemDefault, gCachedStrips);
        gCachedStrips = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_CachedStripCallbacks(&InitializeCachedStrip, &DestroyCachedStrip, 0);

    // One step in c moves the index by 17 and one in r by 1, so V(1, 3) is 20 and the last vertex,
    // V(16, 16), is 288.
    inline unsigned int V(int c, int r) { return unsigned(r + 17 * c); }

    class TriangleSink
    {
    public:
        explicit TriangleSink(unsigned int* indices) : m_Indices(indices), m_Count(0) {}
        void Add(unsigned int a, unsigned int b, unsigned int c, bool flip = false)
        {
            m_Indices[m_Count++] = flip ? b : a;
            m_Indices[m_Count++] = flip ? a : b;
            m_Indices[m_Count++] = c;
        }
        unsigned int Count() const { return m_Count; }

    private:
        unsigned int* m_Indices;
        unsigned int m_Count;
    };

    // Three triangles per pair of edge cells fan around the inner vertex opposite the
    // skipped odd edge vertex; edge cells 0, 1, 14 and 15 belong to the corners.
    void AddSlivers(TriangleSink& out, int edge)
    {
        for (int k = 0; k < 6; ++k)
        {
            // a takes the even values 2 to 12, so the last span ends at 14, where the far corner's
            // cells begin.
            const int a = 2 + 2 * k;
            switch (edge)
            {
                case kEdgeLeft:
                    // For a = 2 the triangles are (19, 2, 20), (2, 4, 20) and (4, 21, 20): vertex
                    // 3, the odd one on the edge, is not used.
                    out.Add(V(1, a), V(0, a), V(1, a + 1));
                    out.Add(V(0, a), V(0, a + 2), V(1, a + 1));
                    out.Add(V(0, a + 2), V(1, a + 2), V(1, a + 1));
                    break;
                case kEdgeRight:
                    out.Add(V(15, a), V(15, a + 1), V(16, a));
                    out.Add(V(16, a), V(15, a + 1), V(16, a + 2));
                    out.Add(V(16, a + 2), V(15, a + 1), V(15, a + 2));
                    break;
                case kEdgeTop:
                    out.Add(V(a, 16), V(a + 1, 15), V(a, 15));
                    out.Add(V(a + 1, 15), V(a, 16), V(a + 2, 16));
                    out.Add(V(a + 2, 16), V(a + 2, 15), V(a + 1, 15));
                    break;
                case kEdgeBottom:
                    out.Add(V(a, 0), V(a, 1), V(a + 1, 1));
                    out.Add(V(a + 1, 1), V(a + 2, 0), V(a, 0));
                    out.Add(V(a + 2, 0), V(a + 1, 1), V(a + 2, 1));
                    break;
            }
        }
    }

    // (x, y) is the grid vertex one cell in from the patch corner, and dx, dy step from it towards
    // the interior. flip is set where dx and dy differ in sign: that mirrors the layout, so the
    // winding has to be reversed to match.
    struct Corner
    {
        int x, y, dx, dy, xEdge, zEdge;
        bool flip;
    };
    const Corner kCorners[4] = {
        { 1, 15, +1, -1, kEdgeLeft, kEdgeTop, true },
        { 15, 15, -1, -1, kEdgeRight, kEdgeTop, false },
        { 1, 1, +1, +1, kEdgeLeft, kEdgeBottom, false },
        { 15, 1, -1, +1, kEdgeRight, kEdgeBottom, true },
    };

    // The two cells along each edge of one patch corner; called with at least one of
    // its edges stitched.
    void AddCorner(TriangleSink& out, const Corner& k, int mask)
    {
        const int X = k.x, Y = k.y, dx = k.dx, dy = k.dy;
        const bool f = k.flip;
        const unsigned int C = V(X, Y), K = V(X - dx, Y - dy);
        const bool xFull = (mask & k.xEdge) != 0;
        const bool zFull = (mask & k.zEdge) != 0;
        // With the x edge at full resolution the grid already reaches it, so just the two cells
        // along the z edge are filled, bypassing the odd vertex V(X, Y - dy).
        if (xFull)
        {
            out.Add(C, K, V(X - dx, Y), f);
            out.Add(V(X + dx, Y - dy), C, V(X + dx, Y), f);
            out.Add(C, V(X + dx, Y - dy), K, f);
        }
        else if (zFull)
        {
            out.Add(V(X, Y + dy), C, V(X - dx, Y + dy), f);
            out.Add(C, K, V(X - dx, Y + dy), f);
            out.Add(K, C, V(X, Y - dy), f);
        }
        else
        {
            // Both edges are stitched: the three cells around the corner become four triangles,
            // without the odd vertices V(X - dx, Y) and V(X, Y - dy).
            out.Add(C, V(X - dx, Y + dy), V(X, Y + dy), f);
            out.Add(V(X + dx, Y - dy), C, V(X + dx, Y), f);
            out.Add(C, K, V(X - dx, Y + dy), f);
            out.Add(C, V(X + dx, Y - dy), K, f);
        }
    }
}

unsigned int* TerrainIndexGenerator::GetIndexBuffer(int edgeMask, unsigned int& count)
{
    const int mask = edgeMask & 15;
    unsigned int* indices = static_cast<unsigned int*>(ORLIM_MALLOC(kMemVertexData, sizeof(unsigned int) * kMaxIndexCount));
    TriangleSink out(indices);

    const int kEdgeOrder[4] = { kEdgeLeft, kEdgeRight, kEdgeTop, kEdgeBottom };
    for (int edge : kEdgeOrder)
        if ((mask & edge) == 0)
            AddSlivers(out, edge);

    for (const Corner& corner : kCorners)
    {
        const int both = corner.xEdge | corner.zEdge;
        // A corner whose two edges are both at full resolution is ordinary grid, covered by the
        // loops below.
        if ((mask & both) != both)
            AddCorner(out, corner, mask);
    }

    // Mask 15 gives 16 x 16 cells, 1536 indices. Mask 0 gives 14 x 14 cells plus 72 sliver and 16
    // corner triangles, 1440 indices. Both fit in kMaxIndexCount.
    const int c0 = (mask & kEdgeLeft) ? 0 : 1, c1 = (mask & kEdgeRight) ? 16 : 15;
    const int r0 = (mask & kEdgeBottom) ? 0 : 1, r1 = (mask & kEdgeTop) ? 16 : 15;
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c)
        {
            out.Add(V(c, r), V(c, r + 1), V(c + 1, r + 1));
            out.Add(V(c, r), V(c + 1, r + 1), V(c + 1, r));
        }

    count = out.Count();
    return indices;
}

const uint16_t* TerrainIndexGenerator::GetOptimizedIndexStrip(int edgeMask, unsigned int& count)
{
    const int mask = edgeMask & 15;
    if (gCachedStrips == nullptr)
        InitializeCachedStrip(nullptr);
    CachedStrip& entry = gCachedStrips[mask];
    if (entry.indices == nullptr)
    {
        unsigned int listCount = 0;
        unsigned int* list = GetIndexBuffer(mask, listCount);
        dynamic_array<uint32_t> strip(kMemTempAlloc);
        if (!Stripify(list, int(listCount), strip))
        {
            // The patch keeps its triangles: joined into one strip, longer but whole.
            ErrorString("Terrain patch triangles could not be converted to one strip");
            TrianglesToJoinedStrip(list, int(listCount), strip);
        }
        ORLIM_FREE(kMemVertexData, list);
        // Every index of a patch is below 289.
        uint16_t* indices = static_cast<uint16_t*>(ORLIM_MALLOC(kMemVertexData, sizeof(uint16_t) * (strip.size() > 0 ? strip.size() : 1)));
        for (size_t i = 0; i < strip.size(); ++i)
            indices[i] = uint16_t(strip[i]);
        // Stored even if the strip came out empty: the block has room for at least one element, so
        // the pointer still marks the mask as built for later calls.
        entry.indices = indices;
        entry.count = unsigned(strip.size());
    }
    count = entry.count;
    return entry.indices;
}
