/*
 * Cuts obstacles out of one navigation mesh tile and writes the result as a new tile block.
 * CarveNavMeshTile checks the source block, intersects each obstacle's hull with the tile's detail
 * triangles and flattens the contact points into one convex outline per connected group of
 * polygons. DynamicMesh then clips the polygons against those outlines. New corners take their
 * heights from the source detail surface, and each resulting polygon gets a copied, clipped or
 * fanned detail mesh. The geometry is worked on relative to the tile's centre and moved back to
 * world space for the output.
 */
#include "Runtime/AI/Internal/Obstacles/NavMeshTileCarving.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"
#include "Runtime/AI/Internal/Obstacles/CarveHulls.h"
#include "Runtime/AI/Internal/Obstacles/CarvingDetailMesh.h"
#include "Runtime/AI/Internal/Obstacles/DynamicMesh.h"
#include "Runtime/AI/Internal/Obstacles/HullAvoidance.h"
#include "Runtime/AI/Internal/Obstacles/NavMeshCarveData.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    // With a radius of 0.5 and a height of 2, an obstacle's query box grows by 0.7075 sideways and
    // by 2.83 downwards.
    const float kObstacleGrowth = 1.415f;
    const float kDetailHullWeldRadius = 0.01f;
    const float kDetailHullSimplification = 0.01f;
    // Slightly more than the simplification tolerance, 0.011 against 0.01, so pushing the outline
    // out makes up for a side that simplifying moved inwards by up to that tolerance.
    const float kDetailHullOffset = 0.011f;
    const float kHeightPickWindow = 0.1f;
    const float kBorderTolerance = 0.01f;
    // Far more than any tile's vertices reach, far less than the welder's cells can count.
    const float kCarvedVertexReachInTiles = 1024.0f;

    // Pointers into the source block, not copies: they are good only as long as the block is.
    struct TileSections
    {
        const dtTileHeader* header;
        const float* verts;
        const dtPoly* polys;
        const dtTileDetailMesh* details;
        const float* detailVerts;
        const dtTileDetailTri* detailTris;
    };

    // The sections by the header's counts; false when they do not fit the block or a
    // polygon names vertices or detail ranges outside them.
    bool ReadSections(TileSections& tile, const unsigned char* data, int size)
    {
        if (size < int(sizeof(dtTileHeader)))
            return false;
        const dtTileHeader& h = *reinterpret_cast<const dtTileHeader*>(data);
        // A negative count would turn into a huge size in the sum below. Details are looked up by
        // polygon number, so there must be exactly one for each polygon.
        if (h.polyCount < 0 || h.vertCount < 0 || h.detailVertCount < 0 || h.detailTriCount < 0 || h.detailMeshCount != h.polyCount)
            return false;
        const size_t bytes = sizeof(dtTileHeader) + 12 * size_t(h.vertCount) + sizeof(dtPoly) * size_t(h.polyCount) +
                             sizeof(dtTileDetailMesh) * size_t(h.detailMeshCount) + 12 * size_t(h.detailVertCount) +
                             sizeof(dtTileDetailTri) * size_t(h.detailTriCount);
        if (bytes > size_t(size))
            return false;
        const unsigned char* at = data + sizeof(dtTileHeader);
        tile.header = &h;
        tile.verts = reinterpret_cast<const float*>(at);
        at += 12 * size_t(h.vertCount);
        tile.polys = reinterpret_cast<const dtPoly*>(at);
        at += sizeof(dtPoly) * size_t(h.polyCount);
        tile.details = reinterpret_cast<const dtTileDetailMesh*>(at);
        at += sizeof(dtTileDetailMesh) * size_t(h.detailMeshCount);
        tile.detailVerts = reinterpret_cast<const float*>(at);
        at += 12 * size_t(h.detailVertCount);
        tile.detailTris = reinterpret_cast<const dtTileDetailTri*>(at);
        for (int p = 0; p < h.polyCount; ++p)
        {
            const dtPoly& poly = tile.polys[p];
            const dtTileDetailMesh& detail = tile.details[p];
            if (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON)
                return false;
            for (int k = 0; k < poly.vertCount; ++k)
                if (poly.verts[k] >= h.vertCount)
                    return false;
            if (size_t(detail.vertBase) + detail.vertCount > size_t(h.detailVertCount) ||
                size_t(detail.triBase) + detail.triCount > size_t(h.detailTriCount))
                return false;
            // Detail triangles number the polygon's own corners first and its extra detail
            // vertices after them. With 4 corners and 2 extra vertices, 0 to 5 are accepted and 6
            // is refused.
            for (int t = 0; t < detail.triCount; ++t)
                for (int k = 0; k < 3; ++k)
                    if (tile.detailTris[detail.triBase + unsigned(t)].verts[k] >= poly.vertCount + detail.vertCount)
                        return false;
        }
        return true;
    }

    // A triangle takes four entries in tris, so triangle 5 starts at entry 20. The first three are
    // corner indices counted from the polygon's vertBase; the fourth is not needed here.
    void Triangle(dynamic_array<Vector3f>& out, const DetailMesh& mesh, const DetailMeshPoly& poly, int tri)
    {
        const uint16_t* t = &mesh.tris[size_t(tri) * 4];
        out.resize_uninitialized(3);
        for (int k = 0; k < 3; ++k)
            out[size_t(k)] = mesh.verts[size_t(poly.vertBase + t[k])];
    }

    // Welds where the obstacle's hull meets the polygons' detail triangles.
    class BuildDetailHulls : public QueryDetailBVTreeCallback
    {
    public:
        BuildDetailHulls(const dynamic_array<Plane>& planes, VertexWelder<64>& welder) : m_Planes(planes), m_Welder(welder), m_Polygon(kMemTempAlloc), m_Scratch(kMemTempAlloc) {}
        void process(const DetailMesh& mesh, const DetailMeshPoly& poly, const int* tris, int count) override
        {
            for (int i = 0; i < count; ++i)
            {
                Triangle(m_Polygon, mesh, poly, tris[i]);
                HullPolygonIntersection(m_Polygon, m_Planes, m_Scratch);
                for (const Vector3f& p : m_Polygon)
                    m_Welder.AddUnique(p);
                welded += int(m_Polygon.size());
            }
        }
        // Counts the clipped points before welding. A polygon whose points all coincide with those
        // of an earlier one adds nothing new to the welder but still touches the obstacle, and the
        // caller drops polygons by this count.
        int welded = 0;

    private:
        const dynamic_array<Plane>& m_Planes;
        VertexWelder<64>& m_Welder;
        dynamic_array<Vector3f> m_Polygon;
        dynamic_array<Vector3f> m_Scratch;
    };

    // The surface height under or nearest to a vertex.
    class PickDetailPolyHeight : public QueryDetailBVTreeCallback
    {
    public:
        // The vertex's own height is the starting value and stays if the query hands over no
        // triangles.
        explicit PickDetailPolyHeight(const Vector3f& v) : m_Point(v), height(v.y) {}
        void process(const DetailMesh& mesh, const DetailMeshPoly& poly, const int* tris, int count) override
        {
            for (int i = 0; i < count; ++i)
            {
                const uint16_t* t = &mesh.tris[size_t(tris[i]) * 4];
                const Vector3f* corners[3] = { &mesh.verts[size_t(poly.vertBase + t[0])], &mesh.verts[size_t(poly.vertBase + t[1])],
                                               &mesh.verts[size_t(poly.vertBase + t[2])] };
                float h = 0.0f;
                // The point lies over this triangle, so the height is read from its surface. A
                // best distance of zero then keeps the edges of later triangles from replacing it.
                if (dtClosestHeightPointTriangle(&m_Point.x, &corners[0]->x, &corners[1]->x, &corners[2]->x, h))
                {
                    height = h;
                    m_Best = 0.0f;
                    continue;
                }
                if (m_Best <= 0.0f)
                    continue;
                // Off the triangle, the nearest point on its three edges is found in the xz plane
                // and the height is interpolated there. On an edge rising from 1 to 3, with along
                // at 0.25, that gives 1.5.
                float nearest = FLT_MAX, nearestHeight = height;
                for (int e = 0; e < 3; ++e)
                {
                    const Vector3f& a = *corners[e];
                    const Vector3f& b = *corners[(e + 1) % 3];
                    float along = 0.0f;
                    const float d = dtDistancePtSegSqr2D(&m_Point.x, &a.x, &b.x, along);
                    if (d < nearest)
                    {
                        nearest = d;
                        nearestHeight = a.y + (b.y - a.y) * along;
                    }
                }
                if (nearest < m_Best)
                {
                    m_Best = nearest;
                    height = nearestHeight;
                }
            }
        }

    private:
        Vector3f m_Point;
        // Squared xz distance belonging to the height held so far.
        float m_Best = FLT_MAX;

    public:
        float height;
    };

    // Replacement detail mesh for one cut polygon. Its tris hold three indices per triangle,
    // counted from its own first vertex; they are shifted past the polygon's corners only when the
    // tile is written.
    struct ClippedDetailMesh
    {
        int polygon;
        dynamic_array<Vector3f> verts{ kMemTempAlloc };
        dynamic_array<uint16_t> tris{ kMemTempAlloc };
    };

    // Clips the source detail triangles to a cut polygon and fans what is left.
    class ClipDetailMeshes : public QueryDetailBVTreeCallback
    {
    public:
        // The welder adds straight into out.verts, so the indices it returns are the ones that
        // tris needs.
        ClipDetailMeshes(const dynamic_array<Plane>& planes, ClippedDetailMesh& out, float epsilon)
            : m_Planes(planes), m_Out(out), m_Welder(out.verts, epsilon), m_Polygon(kMemTempAlloc), m_Scratch(kMemTempAlloc)
        {
            m_Welder.Clear();
        }
        void process(const DetailMesh& mesh, const DetailMeshPoly& poly, const int* tris, int count) override
        {
            for (int i = 0; i < count; ++i)
            {
                Triangle(m_Polygon, mesh, poly, tris[i]);
                HullPolygonIntersection(m_Polygon, m_Planes, m_Scratch);
                if (m_Polygon.size() < 2)
                    continue;
                const int a = m_Welder.AddUnique(m_Polygon[0]);
                int b = m_Welder.AddUnique(m_Polygon[1]);
                for (size_t k = 2; k < m_Polygon.size(); ++k)
                {
                    const int c = m_Welder.AddUnique(m_Polygon[k]);
                    // Points that weld together share an index, and a triangle naming one index
                    // twice has no area. Five clipped points fan into (0,1,2), (0,2,3) and
                    // (0,3,4); if point 2 welds onto point 1, the first is dropped and the second
                    // becomes (0,1,3).
                    if (a != b && b != c && a != c)
                    {
                        m_Out.tris.push_back(uint16_t(a));
                        m_Out.tris.push_back(uint16_t(b));
                        m_Out.tris.push_back(uint16_t(c));
                    }
                    b = c;
                }
            }
        }

    private:
        const dynamic_array<Plane>& m_Planes;
        ClippedDetailMesh& m_Out;
        VertexWelder<64> m_Welder;
        dynamic_array<Vector3f> m_Polygon;
        dynamic_array<Vector3f> m_Scratch;
    };

    // Boxes that merely touch count as overlapping.
    bool Overlaps(const Vector3f& amin, const Vector3f& amax, const Vector3f& bmin, const Vector3f& bmax)
    {
        return amin.x <= bmax.x && amax.x >= bmin.x && amin.y <= bmax.y && amax.y >= bmin.y && amin.z <= bmax.z && amax.z >= bmin.z;
    }

    void PlanesOfOutline(dynamic_array<Plane>& planes, const dynamic_array<Vector2f>& outline)
    {
        planes.resize_uninitialized(0);
        const size_t n = outline.size();
        // The modulo closes the outline: with four points, the last plane runs from point 3 back
        // to point 0.
        for (size_t i = 0; i < n; ++i)
            planes.push_back(EdgePlane(outline[i], outline[(i + 1) % n]));
    }

    // Connected groups of marked polygons through links inside the tile, each in the
    // order a depth-first walk reaches its polygons.
    void GroupMarked(dynamic_array<DynamicMesh::DetailHull>& groups, const TileSections& tile, const dynamic_array<uint8_t>& marked)
    {
        const int polyCount = tile.header->polyCount;
        dynamic_array<uint8_t> grouped(size_t(polyCount), 0, kMemTempAlloc);
        struct Step
        {
            int poly;
            int edge;
        };
        dynamic_array<Step> stack(kMemTempAlloc);
        // Grouping keeps surfaces apart that share nothing but the obstacle's box. A bridge and
        // the floor under it may both be marked, but without a link between them each forms its
        // own group and later gets an outline from its own contacts.
        for (int start = 0; start < polyCount; ++start)
        {
            if (!marked[size_t(start)] || grouped[size_t(start)])
                continue;
            DynamicMesh::DetailHull& hull = groups.emplace_back();
            hull.planes = dynamic_array<Plane>(kMemTempAlloc);
            hull.polygons = dynamic_array<int>(kMemTempAlloc);
            grouped[size_t(start)] = 1;
            hull.polygons.push_back(start);
            stack.push_back(Step{ start, 0 });
            while (!stack.empty())
            {
                // The edge counter is advanced before the push at the end of the loop, because
                // that push may move the stack and leave this reference dangling. When the walk
                // returns to a polygon it goes on with the next edge.
                Step& step = stack.back();
                const dtPoly& poly = tile.polys[step.poly];
                if (step.edge >= poly.vertCount)
                {
                    stack.pop_back();
                    continue;
                }
                const unsigned short nei = poly.neis[step.edge++];
                // Neighbour numbers are one-based: 0 means none and 5 means polygon 4. DT_EXT_LINK
                // marks an edge that leads to another tile, which cannot belong to a group here.
                if (nei == 0 || (nei & DT_EXT_LINK) != 0)
                    continue;
                const int next = nei - 1;
                if (next >= polyCount || !marked[size_t(next)] || grouped[size_t(next)])
                    continue;
                grouped[size_t(next)] = 1;
                hull.polygons.push_back(next);
                stack.push_back(Step{ next, 0 });
            }
        }
    }

    // Marks an edge on the tile's border with DT_EXT_LINK plus a side: 0 for high x, 2 for high z,
    // 4 for low x, 6 for low z. The edge must also run in the direction the polygon winding gives
    // on that side. In a tile spanning 0 to 10 in x and z, an edge from (10, 8) to (10, 3) gives
    // 0x8000, while the same edge reversed gives 0.
    unsigned short BorderMarker(const Vector3f& a, const Vector3f& b, const dtTileHeader& h)
    {
        auto near = [](float v, float edge) { return std::fabs(v - edge) < kBorderTolerance; };
        if (b.z < a.z && near(a.x, h.bmax[0]) && near(b.x, h.bmax[0]))
            return 0x8000;
        if (b.x > a.x && near(a.z, h.bmax[2]) && near(b.z, h.bmax[2]))
            return 0x8002;
        if (b.z > a.z && near(a.x, h.bmin[0]) && near(b.x, h.bmin[0]))
            return 0x8004;
        if (b.x < a.x && near(a.z, h.bmin[2]) && near(b.z, h.bmin[2]))
            return 0x8006;
        return 0;
    }

    float DistanceSqr2D(const Vector3f& p, const Vector3f& a, const Vector3f& b)
    {
        float t = 0.0f;
        return dtDistancePtSegSqr2D(&p.x, &a.x, &b.x, t);
    }

    // Bit k is set when the point lies within 0.01 of edge k in the xz plane; the threshold is
    // that distance squared. A point at a corner carries the bits of both edges meeting there:
    // corner 1 of a large square lies on edges 0 and 1, so its mask is 3.
    unsigned int EdgeMask(const Vector3f& p, const Vector3f* polygon, int n)
    {
        static const float thrSqr = 0.0001f;
        unsigned int mask = 0;
        for (int k = 0; k < n; ++k)
            if (DistanceSqr2D(p, polygon[k], polygon[(k + 1) % n]) < thrSqr)
                mask |= 1u << k;
        return mask;
    }
}

int CarveNavMeshTile(unsigned char** outData, int* outSize, const unsigned char* source, int sourceSize, size_t obstacleCount,
                     const NavMeshCarveData* obstacles, float walkableHeight, float walkableRadius, float tileSize)
{
    *outData = nullptr;
    *outSize = 0;
    // A job collected without obstacles ends here: its tile only needs the source back, so no
    // block is built.
    if (obstacleCount == 0)
        return kCarveTileUntouched;
    if (source == nullptr || sourceSize < int(sizeof(dtTileHeader)))
        return kCarveTileRefused;
    const dtTileHeader& header = *reinterpret_cast<const dtTileHeader*>(source);
    if (header.magic != DT_NAVMESH_MAGIC || header.version != DT_NAVMESH_VERSION)
        return kCarveTileRefused;
    TileSections tile;
    if (!ReadSections(tile, source, sourceSize))
        return kCarveTileRefused;
    // Floats are finer near zero: around 10000 neighbouring values are about 0.001 apart, around
    // 10 about 0.000001. Taking the centre off keeps that precision for tiles far from the origin.
    const Vector3f center = (Vector3f(header.bmin) + Vector3f(header.bmax)) * 0.5f;
    // A tile size of 16 gives an epsilon of about 0.00098.
    const float epsilon = tileSize * (1.0f / 16384.0f);
    // Welding hashes positions in cells of ten epsilons: a vertex this far from the tile
    // (a damaged tile's) would overflow the cell index, so the tile is refused.
    const float reach = tileSize * kCarvedVertexReachInTiles;
    // The negated comparisons, here and in the loop below, also refuse NaN, which fails every
    // ordered comparison. Whatever the tile size, the reach comes to about 1.68 million welding
    // cells: 1024 * 16384 / 10.
    if (!(epsilon > 0.0f) || !std::isfinite(reach))
        return kCarveTileRefused;
    for (int v = 0; v < header.vertCount * 3; ++v)
        if (!(std::fabs(tile.verts[v] - center[v % 3]) <= reach))
            return kCarveTileRefused;
    const int polyCount = header.polyCount;

    DetailMesh detail;
    BuildDetailMesh(detail, source, center);
    // Worked out once, since each obstacle with a hull tests every polygon against these boxes.
    dynamic_array<Vector3f> boxMin(size_t(polyCount), kMemTempAlloc), boxMax(size_t(polyCount), kMemTempAlloc);
    for (int p = 0; p < polyCount; ++p)
    {
        const DetailMeshPoly& poly = detail.polys[size_t(p)];
        MinMaxAABB box;
        for (int k = 0; k < poly.vertCount; ++k)
            box.Encapsulate(detail.verts[size_t(poly.vertBase + k)]);
        boxMin[size_t(p)] = box.m_Min;
        boxMax[size_t(p)] = box.m_Max;
    }

    // Every obstacle's hulls, all made from the source tile before anything is cut.
    dynamic_array<DynamicMesh::DetailHull> hulls(kMemTempAlloc);
    dynamic_array<DynamicMesh::DetailHull> groups(kMemTempAlloc);
    dynamic_array<Plane> planes(kMemTempAlloc);
    planes.reserve(32);
    dynamic_array<uint8_t> marked(size_t(polyCount), 0, kMemTempAlloc);
    dynamic_array<Vector3f> welded(kMemTempAlloc);
    welded.reserve(32);
    VertexWelder<64> welder(welded, kDetailHullWeldRadius);
    dynamic_array<Vector2f> outline(kMemTempAlloc), grown(kMemTempAlloc);
    for (size_t o = 0; o < obstacleCount; ++o)
    {
        const NavMeshCarveData& carve = obstacles[o];
        bool built = false;
        if (carve.shape == NavMeshCarveData::kCapsule)
            built = CalculateCapsuleHull(planes, carve, center, walkableHeight, walkableRadius);
        else if (carve.shape == NavMeshCarveData::kBox)
            built = CalculateBoxHull(planes, carve, center, walkableHeight, walkableRadius);
        // An obstacle of another shape, or one whose hull cannot be built, is passed over and the
        // rest are still cut.
        if (!built)
            continue;
        const Vector3f growth(kObstacleGrowth * walkableRadius, kObstacleGrowth * walkableHeight, kObstacleGrowth * walkableRadius);
        // The box grows downwards but not upwards: ground below an obstacle can lose its headroom,
        // ground above its top does not. With a height of 2, an obstacle from y 1 to 3 queries
        // from -1.83 to 3, before the centre is taken off.
        const Vector3f qmin = carve.bounds.m_Min - center - growth;
        const Vector3f qmax = carve.bounds.m_Max - center + Vector3f(growth.x, 0.0f, growth.z);
        for (int p = 0; p < polyCount; ++p)
            marked[size_t(p)] = Overlaps(boxMin[size_t(p)], boxMax[size_t(p)], qmin, qmax) ? 1 : 0;
        groups.clear();
        GroupMarked(groups, tile, marked);
        for (DynamicMesh::DetailHull& hull : groups)
        {
            // All groups share one welder, so the contacts of the previous group must go first or
            // they would widen this outline.
            welder.Clear();
            BuildDetailHulls visit(planes, welder);
            for (size_t i = 0; i < hull.polygons.size();)
            {
                const int before = visit.welded;
                QueryDetailBVTree(detail, detail.polys[size_t(hull.polygons[i])], qmin, qmax, visit);
                // No new points means the polygon met the query box but not the hull itself. The
                // last entry takes its place and i stays where it is, so that the moved entry is
                // tested too.
                if (visit.welded == before)
                {
                    hull.polygons[i] = hull.polygons.back();
                    hull.polygons.pop_back();
                }
                else
                    ++i;
            }
            if (welded.empty())
            {
                hull.polygons.resize_uninitialized(0);
            }
            else
            {
                // Heights are dropped here: the cut is made by upright planes through the xz
                // outline of the contacts, not by the obstacle's own faces.
                HullPoints flat, convex;
                for (const Vector3f& p : welded)
                    flat.push_back(Vector2f(p.x, p.z));
                CalculateConvexHull(convex, flat);
                outline.assign(convex.begin(), convex.end());
                SimplifyPolyline(outline, kDetailHullSimplification);
                // Contacts that shrink to a point or a line enclose no area, so this group is left
                // uncut.
                if (outline.size() < 3)
                    hull.polygons.resize_uninitialized(0);
                else
                {
                    OffsetPolygon(grown, outline, kDetailHullOffset);
                    // A cut that would not fit the clip buffers is refused.
                    if (grown.size() > size_t(DynamicMesh::kMaxHullPlanes))
                        hull.polygons.resize_uninitialized(0);
                    else
                        PlanesOfOutline(hull.planes, grown);
                }
            }
            // A hull emptied above goes in as well, but it names no polygon.
            hulls.push_back(hull);
        }
    }

    DynamicMesh mesh(epsilon);
    mesh.Reserve(header.vertCount, polyCount);
    for (int v = 0; v < header.vertCount; ++v)
        mesh.AddVertex(Vector3f(&tile.verts[v * 3]) - center);
    // Polygons go in by source order, because the hulls name them by source number. The same
    // number is stored with each polygon, and GetData returns it later to find the source's area
    // and detail.
    for (int p = 0; p < polyCount; ++p)
        mesh.AddPolygon(tile.polys[p].verts, p, tile.polys[p].vertCount);
    if (!mesh.ClipPolys(hulls))
        return kCarveTileUntouched;
    // Nothing of the tile is left. The carved status with null data makes ApplyCarveResults take
    // the tile out and add none.
    if (mesh.PolyCount() == 0)
        return kCarveTileCarved;

    // New corners take their heights from the source polygon's detail surface.
    dynamic_array<int> owner(size_t(mesh.VertCount()), -1, kMemTempAlloc);
    for (int i = 0; i < mesh.PolyCount(); ++i)
    {
        const DynamicMesh::Poly& poly = mesh.GetPoly(i);
        // Vertices used by uncut polygons alone keep -1 and with it their source height. Where
        // several cut polygons share a corner the last one decides, and as the vertex is shared
        // they all get the same height and no gap opens between them.
        if (poly.isNew)
            for (int k = 0; k < poly.vertCount; ++k)
                owner[poly.verts[k]] = mesh.GetData(i);
    }
    for (int v = 0; v < mesh.VertCount(); ++v)
    {
        if (owner[size_t(v)] == -1)
            continue;
        Vector3f& vertex = mesh.GetVertex(v);
        PickDetailPolyHeight pick(vertex);
        const Vector3f window(kHeightPickWindow, 0.0f, kHeightPickWindow);
        QueryDetailBVTree(detail, detail.polys[size_t(owner[size_t(v)])], vertex - window, vertex + window, pick);
        vertex.y = pick.height;
    }

    // Neighbours are worked out once the cutting is done, so the polygon numbers they hold match
    // the output order.
    mesh.FindNeighbors();
    const int P = mesh.PolyCount();
    const int V = mesh.VertCount();
    // An uncut polygon keeps its source detail mesh only while it has the source's corners:
    // a neighbour's collapse can drop one, and the source triangles would then name corners
    // it no longer has.
    auto reusesSourceDetail = [&](int i) {
        const DynamicMesh::Poly& poly = mesh.GetPoly(i);
        return !poly.isNew && poly.vertCount == tile.polys[mesh.GetData(i)].vertCount;
    };

    // Detail meshes clipped from the source for cut polygons not left to a flat fan.
    dynamic_array<int> clippedOf(size_t(P), -1, kMemTempAlloc);
    dynamic_array<ClippedDetailMesh> clipped(kMemTempAlloc);
    dynamic_array<Vector2f> edges(kMemTempAlloc);
    for (int i = 0; i < P; ++i)
    {
        const DynamicMesh::Poly& poly = mesh.GetPoly(i);
        const DetailMeshPoly& sourcePoly = detail.polys[size_t(mesh.GetData(i))];
        if (reusesSourceDetail(i) || poly.vertCount == sourcePoly.vertCount)
            continue;
        edges.resize_uninitialized(0);
        MinMaxAABB box;
        for (int k = 0; k < poly.vertCount; ++k)
        {
            const Vector3f& v = mesh.GetVertex(poly.verts[k]);
            edges.push_back(Vector2f(v.x, v.z));
            box.Encapsulate(v);
        }
        PlanesOfOutline(planes, edges);
        const Vector3f grow(2.0f * epsilon, 0.0f, 2.0f * epsilon);
        // An index is kept rather than a pointer, because clipped may move its entries as it
        // grows.
        clippedOf[size_t(i)] = int(clipped.size());
        ClippedDetailMesh& out = clipped.emplace_back();
        out.polygon = i;
        {
            ClipDetailMeshes clip(planes, out, epsilon);
            QueryDetailBVTree(detail, sourcePoly, box.m_Min - grow, box.m_Max + grow, clip);
        }
        // Back to world space: the block stores detail vertices that way, and EdgeMask compares
        // them with world corners.
        for (Vector3f& v : out.verts)
            v += center;
    }

    // This count makes the same three-way choice per polygon as the writing loop below. The totals
    // fix the section sizes, so a difference between the two would send writes into the next
    // section or past the block. A flat fan needs no vertices of its own and two triangles fewer
    // than corners: 5 corners give 3.
    int DV = 0, DT = 0;
    for (int i = 0; i < P; ++i)
    {
        const DynamicMesh::Poly& poly = mesh.GetPoly(i);
        if (reusesSourceDetail(i))
        {
            const dtTileDetailMesh& sourceDetail = tile.details[mesh.GetData(i)];
            DV += sourceDetail.vertCount;
            DT += sourceDetail.triCount;
        }
        else if (clippedOf[size_t(i)] != -1)
        {
            const ClippedDetailMesh& c = clipped[size_t(clippedOf[size_t(i)])];
            DV += int(c.verts.size());
            DT += int(c.tris.size() / 3);
        }
        else
            DT += poly.vertCount - 2;
    }
    const size_t size = sizeof(dtTileHeader) + 12 * size_t(V) + sizeof(dtPoly) * size_t(P) + sizeof(dtTileDetailMesh) * size_t(P) +
                        12 * size_t(DV) + sizeof(dtTileDetailTri) * size_t(DT);
    unsigned char* data = static_cast<unsigned char*>(dtAlloc(int(size)));
    if (data == nullptr)
        return kCarveTileCarved;
    // Corner and neighbour slots beyond a polygon's vertCount are not written below and stay zero.
    std::memset(data, 0, size);

    // The sections follow the order that ReadSections expects of a source block.
    dtTileHeader* outHeader = reinterpret_cast<dtTileHeader*>(data);
    float* outVerts = reinterpret_cast<float*>(data + sizeof(dtTileHeader));
    dtPoly* outPolys = reinterpret_cast<dtPoly*>(outVerts + 3 * V);
    dtTileDetailMesh* outDetails = reinterpret_cast<dtTileDetailMesh*>(outPolys + P);
    float* outDetailVerts = reinterpret_cast<float*>(outDetails + P);
    dtTileDetailTri* outDetailTris = reinterpret_cast<dtTileDetailTri*>(outDetailVerts + 3 * DV);

    for (int v = 0; v < V; ++v)
    {
        const Vector3f world = mesh.GetVertex(v) + center;
        outVerts[v * 3 + 0] = world.x;
        outVerts[v * 3 + 1] = world.y;
        outVerts[v * 3 + 2] = world.z;
    }
    int detailVertBase = 0, detailTriBase = 0;
    Vector3f corners[DT_VERTS_PER_POLYGON];
    for (int i = 0; i < P; ++i)
    {
        const DynamicMesh::Poly& poly = mesh.GetPoly(i);
        const int sourceIndex = mesh.GetData(i);
        const dtPoly& sourcePoly = tile.polys[sourceIndex];
        dtPoly& out = outPolys[i];
        const int n = poly.vertCount;
        for (int k = 0; k < n; ++k)
        {
            out.verts[k] = poly.verts[k];
            out.neis[k] = poly.neis[k];
            corners[k] = mesh.GetVertex(poly.verts[k]) + center;
        }
        out.vertCount = uint8_t(n);
        out.area = sourcePoly.area;
        // The flag is the bit numbered by the area, so area 3 gives 8. Shifting a 32-bit value by
        // 32 or more is undefined, hence the limit.
        out.flags = sourcePoly.area < 32 ? 1u << sourcePoly.area : 0u;
        // An edge still without a neighbour lies on the tile's border or is open, as along a cut.
        // BorderMarker tells them apart, and an open edge keeps 0.
        for (int k = 0; k < n; ++k)
            if (out.neis[k] == 0)
                out.neis[k] = BorderMarker(corners[k], corners[(k + 1) % n], header);

        dtTileDetailMesh& outDetail = outDetails[i];
        if (reusesSourceDetail(i))
        {
            // The triangles count their indices from the polygon's own corners, so they are copied
            // unchanged; only the bases differ from the source.
            const dtTileDetailMesh& sourceDetail = tile.details[sourceIndex];
            outDetail.vertBase = unsigned(detailVertBase);
            outDetail.vertCount = sourceDetail.vertCount;
            outDetail.triBase = unsigned(detailTriBase);
            outDetail.triCount = sourceDetail.triCount;
            std::memcpy(outDetailVerts + 3 * detailVertBase, tile.detailVerts + 3 * sourceDetail.vertBase, 12 * size_t(sourceDetail.vertCount));
            std::memcpy(outDetailTris + detailTriBase, tile.detailTris + sourceDetail.triBase, sizeof(dtTileDetailTri) * sourceDetail.triCount);
            detailVertBase += sourceDetail.vertCount;
            detailTriBase += sourceDetail.triCount;
        }
        else if (clippedOf[size_t(i)] == -1)
        {
            outDetail.vertBase = 0;
            outDetail.vertCount = 0;
            outDetail.triBase = unsigned(detailTriBase);
            outDetail.triCount = uint16_t(n - 2);
            for (int k = 0; k < n - 2; ++k)
            {
                dtTileDetailTri& tri = outDetailTris[detailTriBase + k];
                tri.verts[0] = 0;
                tri.verts[1] = uint16_t(k + 1);
                tri.verts[2] = uint16_t(k + 2);
                // Each side has two bits, set when it lies on the polygon's outline. The side
                // facing corner 0 always does, the first side only in the first triangle and the
                // last side only in the final one. Four corners give 0x5 and 0x14, a single
                // triangle gives 0x15.
                tri.edgeFlags = uint16_t(0x4 | (k == 0 ? 0x1 : 0) | (k == n - 3 ? 0x10 : 0));
            }
            detailTriBase += n - 2;
        }
        else
        {
            const ClippedDetailMesh& c = clipped[size_t(clippedOf[size_t(i)])];
            const int dv = int(c.verts.size()), dt = int(c.tris.size() / 3);
            outDetail.vertBase = unsigned(detailVertBase);
            outDetail.vertCount = uint16_t(dv);
            outDetail.triBase = unsigned(detailTriBase);
            outDetail.triCount = uint16_t(dt);
            dynamic_array<unsigned int> masks(size_t(dv), kMemTempAlloc);
            for (int v = 0; v < dv; ++v)
            {
                const Vector3f& p = c.verts[size_t(v)];
                outDetailVerts[3 * (detailVertBase + v) + 0] = p.x;
                outDetailVerts[3 * (detailVertBase + v) + 1] = p.y;
                outDetailVerts[3 * (detailVertBase + v) + 2] = p.z;
                // Kept per vertex, since several triangles may share one.
                masks[size_t(v)] = EdgeMask(p, corners, n);
            }
            for (int t = 0; t < dt; ++t)
            {
                const uint16_t a = c.tris[size_t(t) * 3], b = c.tris[size_t(t) * 3 + 1], d = c.tris[size_t(t) * 3 + 2];
                dtTileDetailTri& tri = outDetailTris[detailTriBase + t];
                // Indices below n stand for the polygon's own corners, so the detail vertices
                // begin at n: with 5 corners, detail vertex 2 is written as 7.
                tri.verts[0] = uint16_t(n + a);
                tri.verts[1] = uint16_t(n + b);
                tri.verts[2] = uint16_t(n + d);
                // Two vertices with a common bit lie on the same polygon edge, so the side between
                // them is outline. Masks 3, 2 and 4 for a, b and d share a bit only between a and
                // b, which gives 0x1.
                tri.edgeFlags = uint16_t(((masks[a] & masks[b]) ? 0x1 : 0) | ((masks[b] & masks[d]) ? 0x4 : 0) | ((masks[a] & masks[d]) ? 0x10 : 0));
            }
            detailVertBase += dv;
            detailTriBase += dt;
        }
    }

    // The new tile keeps the source's header, bounds included. The counts have to be replaced
    // after the copy, because the sections are found by them.
    std::memcpy(outHeader, &header, sizeof(dtTileHeader));
    outHeader->polyCount = P;
    outHeader->detailMeshCount = P;
    outHeader->vertCount = V;
    outHeader->detailVertCount = DV;
    outHeader->detailTriCount = DT;
    // The block has no room for tree nodes, so the source's count must not carry over.
    outHeader->bvNodeCount = 0;
    *outData = data;
    *outSize = int(size);
    return kCarveTileCarved;
}
