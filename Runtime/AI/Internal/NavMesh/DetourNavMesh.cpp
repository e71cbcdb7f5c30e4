/*
 * Keeps navigation polygons in tiles on a grid and links polygons that can be walked between, so
 * that searches can move from one to the next. After init, addTile checks a data block, points a
 * slot into it and builds links inside the tile and to its neighbours; removeTile undoes this and
 * changes the slot's salt so that old references stop matching. Links share one pool and are
 * chained by index, because the pool can move when it grows. Spatial queries go from a box to grid
 * cells, then tiles, then polygons, which reach a callback in batches.
 */
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"
#include <cfloat>
#include <cstring>
#include <new>
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"

namespace
{
    // Must stay a power of two, because init uses this size minus one as the bit mask that picks a
    // bucket.
    const int kLookupSize = 1024;
    const int kMaxTileSlots = 1 << 28;
    const int kMaxTilesPerCell = 32;
    const int kMaxDetailEdgePoints = 16;
    const int kMaxEdgePointCandidates = 64;
    const int kMaxConnectingPolys = 4;
    const int kPolygonBatch = 32;
    // This is 2^24, up to which a float can hold every whole number. Clamping to it also keeps the
    // conversion to int in range.
    const float kTileLocLimit = 16777216.0f;
    // Serves two tests: the widest gap allowed between two border planes, and the amount cut from
    // each end of a shared span before heights are compared.
    const float kPortalPlaneTolerance = 0.01f;

    int ComputeTileHash(int x, int y, int mask)
    {
        const unsigned int h1 = 0x8da6b343u;
        const unsigned int h2 = 0xd8163841u;
        // Unsigned arithmetic wraps, so negative cell coordinates are fine. Different cells can
        // land in the same bucket, which is why lookups compare x and y again.
        const unsigned int n = h1 * unsigned(x) + h2 * unsigned(y);
        return int(n & unsigned(mask));
    }

    // Sides are numbered round the cell in eight steps, so the facing side is four steps on: 1
    // gives 5, and 6 gives 2.
    int OppositeSide(int side) { return (side + 4) & 0x7; }

    // False when the neighbour's cell lies outside the cells an int can name: a tile stored
    // at the edge of that range has no neighbour there.
    bool NeighbourCell(int x, int y, int side, int& nx, int& ny)
    {
        // Side 0 is +x and the numbers turn towards +y, with odd sides diagonal. Side 3 of cell
        // (5, 5) leads to (4, 6).
        static const int kDx[8] = { 1, 1, 0, -1, -1, -1, 0, 1 };
        static const int kDy[8] = { 0, 1, 1, 1, 0, -1, -1, -1 };
        // The sum is done in 64 bits because adding 1 to the largest int would overflow before it
        // could be checked.
        const int64_t wx = int64_t(x) + kDx[side & 7];
        const int64_t wy = int64_t(y) + kDy[side & 7];
        if (wx < INT32_MIN || wx > INT32_MAX || wy < INT32_MIN || wy > INT32_MAX)
            return false;
        nx = int(wx);
        ny = int(wy);
        return true;
    }

    // The section sizes must add up exactly; counts read from outside can be anything.
    struct TileSections
    {
        int64_t verts, polys, detailMeshes, detailVerts, detailTris, bvTree, end;
    };

    bool ComputeSections(const dtTileHeader* h, TileSections& s)
    {
        // A negative count could cancel out another section's size and still give a believable
        // total, so it is refused before anything is added.
        if (h->vertCount < 0 || h->polyCount < 0 || h->detailMeshCount < 0 || h->detailVertCount < 0 || h->detailTriCount < 0 ||
            h->bvNodeCount < 0)
            return false;
        // The sections lie back to back in this order, each starting where the one before ends. A
        // vertex takes 12 bytes, three floats. With 64-bit sums, large counts cannot wrap round to
        // a small total.
        s.verts = int64_t(sizeof(dtTileHeader));
        s.polys = s.verts + int64_t(12) * h->vertCount;
        s.detailMeshes = s.polys + int64_t(sizeof(dtPoly)) * h->polyCount;
        s.detailVerts = s.detailMeshes + int64_t(sizeof(dtTileDetailMesh)) * h->detailMeshCount;
        s.detailTris = s.detailVerts + int64_t(12) * h->detailVertCount;
        s.bvTree = s.detailTris + int64_t(sizeof(dtTileDetailTri)) * h->detailTriCount;
        s.end = s.bvTree + int64_t(sizeof(dtTileBVNode)) * h->bvNodeCount;
        return true;
    }

    // Every index the queries follow must stay inside its array: a damaged block is refused whole.
    bool ValidateTileData(const dtTileHeader* h, const unsigned char* data, const TileSections& s)
    {
        // Queries use the polygon number to index the detail meshes too, so there has to be
        // exactly one mesh per polygon.
        if (h->polyCount > DT_MAX_POLYS_PER_TILE || h->detailMeshCount != h->polyCount)
            return false;
        for (int axis = 0; axis < 3; ++axis)
            if (!std::isfinite(h->bmin[axis]) || !std::isfinite(h->bmax[axis]))
                return false;
        if (!std::isfinite(h->bvQuantFactor) || h->bvQuantFactor < 0.0f)
            return false;
        // Positions that compare with nothing would break every geometric decision.
        const float* verts = reinterpret_cast<const float*>(data + s.verts);
        for (int i = 0; i < h->vertCount * 3; ++i)
            if (!std::isfinite(verts[i]))
                return false;
        const float* detailVerts = reinterpret_cast<const float*>(data + s.detailVerts);
        for (int i = 0; i < h->detailVertCount * 3; ++i)
            if (!std::isfinite(detailVerts[i]))
                return false;
        const dtPoly* polys = reinterpret_cast<const dtPoly*>(data + s.polys);
        const dtTileDetailMesh* meshes = reinterpret_cast<const dtTileDetailMesh*>(data + s.detailMeshes);
        const dtTileDetailTri* tris = reinterpret_cast<const dtTileDetailTri*>(data + s.detailTris);
        const dtTileBVNode* nodes = reinterpret_cast<const dtTileBVNode*>(data + s.bvTree);
        for (int i = 0; i < h->polyCount; ++i)
        {
            const dtPoly& poly = polys[i];
            if (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON || poly.area >= DT_MAX_AREAS)
                return false;
            for (int k = 0; k < poly.vertCount; ++k)
            {
                if (poly.verts[k] >= h->vertCount)
                    return false;
                // A neighbour entry is 0 for none, or the neighbour's index plus one, or the
                // external flag with a side from 0 to 7. Because of the plus one, a value equal to
                // polyCount is still valid and names the last polygon.
                const unsigned short nei = poly.neis[k];
                if (nei & DT_EXT_LINK)
                {
                    if ((nei & ~DT_EXT_LINK) > 7)
                        return false;
                }
                else if (nei != 0 && nei > h->polyCount)
                    return false;
            }
            const dtTileDetailMesh& mesh = meshes[i];
            // The sums are made in 64 bits so that a large base cannot wrap past the check.
            if (int64_t(mesh.vertBase) + mesh.vertCount > h->detailVertCount || int64_t(mesh.triBase) + mesh.triCount > h->detailTriCount)
                return false;
            for (int t = 0; t < mesh.triCount; ++t)
            {
                const dtTileDetailTri& tri = tris[mesh.triBase + t];
                // Triangle indices below the polygon's corner count mean its corners; higher ones
                // continue into its detail vertices. With 4 corners and 2 detail vertices, 0 to 5
                // are valid, and 6 fails because 6 - 4 is not below 2.
                for (int k = 0; k < 3; ++k)
                    if (tri.verts[k] >= poly.vertCount && tri.verts[k] - poly.vertCount >= mesh.vertCount)
                        return false;
            }
        }
        for (int i = 0; i < h->bvNodeCount; ++i)
        {
            // A leaf holds a polygon index; an inner node holds the negated number of nodes to
            // skip. A skip may land exactly on the end but not past it: in a tree of 5, node 2 may
            // hold -3. The lower limit is tested first so that the negation cannot overflow.
            const int index = nodes[i].i;
            if (index >= 0 ? index >= h->polyCount : (index < -h->bvNodeCount || i + int64_t(-index) > h->bvNodeCount))
                return false;
        }
        return true;
    }

    int QuantizeClamped(float v)
    {
        // Written as a negated comparison so that a value which is not a number also becomes 0
        // instead of reaching the int conversion.
        if (!(v > 0.0f))
            return 0;
        return v >= 65535.0f ? 65535 : int(v);
    }

    unsigned char EdgeFractionToByte(float t)
    {
        if (t < 0.0f)
            return 0;
        if (t > 1.0f)
            return 255;
        // Link spans are stored as bytes along the edge, cut down rather than rounded: 0.5 becomes
        // 127.
        return (unsigned char)(t * 255.0f);
    }

    // Polyline points on the border slab: (z, y) for sides 0 and 4, (x, y) for 2 and 6,
    // ordered by increasing first coordinate. Diagonal sides project to a point.
    void ProjectToSlab(const float* pts, int npts, int side, float* out)
    {
        for (int i = 0; i < npts; ++i)
        {
            const float* p = &pts[i * 3];
            if (side == 0 || side == 4)
            {
                out[i * 2 + 0] = p[2];
                out[i * 2 + 1] = p[1];
            }
            else if (side == 2 || side == 6)
            {
                out[i * 2 + 0] = p[0];
                out[i * 2 + 1] = p[1];
            }
            else
            {
                out[i * 2 + 0] = 0.0f;
                out[i * 2 + 1] = 0.0f;
            }
        }
        // Edges that face each other across a border usually run in opposite directions. Reversing
        // the falling ones lets both be compared as rising spans.
        if (npts >= 2 && !(out[(npts - 1) * 2] > out[0]))
            for (int i = 0, j = npts - 1; i < j; ++i, --j)
            {
                dtSwap(out[i * 2 + 0], out[j * 2 + 0]);
                dtSwap(out[i * 2 + 1], out[j * 2 + 1]);
            }
    }

    // The coordinate that stays constant along the border: x for sides 0 and 4, z for sides 2 and
    // 6.
    float BorderCoordinate(const float* p, int side)
    {
        if (side == 0 || side == 4)
            return p[0];
        if (side == 2 || side == 6)
            return p[2];
        return 0.0f;
    }

    float LineHeightAt(const float* a0, const float* a1, float u)
    {
        return a0[1] + (a1[1] - a0[1]) * (u - a0[0]) / (a1[0] - a0[0]);
    }

    bool SegmentsTouch(const float* a0, const float* a1, const float* b0, const float* b1, float cellSize)
    {
        // Shrinking the shared span drops edges that meet only at an end. Spans 0 to 4 and 4 to 8
        // give lo 4.01 and hi 3.99, so they do not touch.
        const float lo = dtMax(a0[0], b0[0]) + kPortalPlaneTolerance;
        const float hi = dtMin(a1[0], b1[0]) - kPortalPlaneTolerance;
        if (lo > hi)
            return false;
        // Height gaps at the two ends of the shared span. Opposite signs mean the lines cross in
        // between; otherwise one end must be within a cell size. With cellSize 0.2, gaps of 0.5
        // and 0.1 touch because 0.01 is below 0.04.
        const float dmin = LineHeightAt(a0, a1, lo) - LineHeightAt(b0, b1, lo);
        const float dmax = LineHeightAt(a0, a1, hi) - LineHeightAt(b0, b1, hi);
        const float threshold = dtSqr(cellSize);
        return dmin * dmax < 0.0f || dmin * dmin <= threshold || dmax * dmax <= threshold;
    }

    // Collects polygons of one tile so that the callback is called once per group instead of once
    // per polygon. Nothing is sent on destruction, so the user has to call Flush after the last
    // Add.
    class PolygonBatch
    {
    public:
        PolygonBatch(const dtMeshTile* tile, dtQueryCallback* callback) : m_Tile(tile), m_Callback(callback), m_Count(0) {}
        void Add(const dtPoly* poly, dtPolyRef ref)
        {
            // A full batch is sent before the new entry is stored, which keeps the index inside
            // the arrays.
            if (m_Count == kPolygonBatch)
                Flush();
            m_Polys[m_Count] = poly;
            m_Refs[m_Count] = ref;
            ++m_Count;
        }
        void Flush()
        {
            if (m_Count > 0)
                m_Callback->processPolygons(m_Tile, m_Polys, m_Refs, m_Count);
            m_Count = 0;
        }

    private:
        const dtMeshTile* m_Tile;
        dtQueryCallback* m_Callback;
        const dtPoly* m_Polys[kPolygonBatch];
        dtPolyRef m_Refs[kPolygonBatch];
        int m_Count;
    };

    // Keeps the polygon whose detail surface comes closest to the centre, across all batches and
    // tiles of one query. The centre is held by pointer, so it must outlive the query, and
    // m_BestPoint means something only once m_Best is not 0.
    class NearestPolyCallback : public dtQueryCallback
    {
    public:
        NearestPolyCallback(const dtNavMesh& mesh, const float* center) : m_Mesh(mesh), m_Center(center), m_BestDistance(FLT_MAX), m_Best(0)
        {
            dtVset(m_BestPoint, 0.0f, 0.0f, 0.0f);
        }
        void processPolygons(const dtMeshTile* tile, const dtPoly** polys, const dtPolyRef* refs, int count) override
        {
            for (int i = 0; i < count; ++i)
            {
                float closest[3];
                // The polygon's index is recovered from its position in the tile's array. A
                // polygon without detail triangles has no surface to measure and is passed over.
                if (!m_Mesh.closestPointOnPolyInTile(tile, unsigned(polys[i] - tile->polys), m_Center, closest))
                    continue;
                const float d = dtVdistSqr(m_Center, closest);
                // The strict comparison keeps the first polygon found when two are equally near,
                // as on a shared edge.
                if (d < m_BestDistance)
                {
                    m_BestDistance = d;
                    m_Best = refs[i];
                    dtVcopy(m_BestPoint, closest);
                }
            }
        }

        const dtNavMesh& m_Mesh;
        const float* m_Center;
        float m_BestDistance;
        dtPolyRef m_Best;
        float m_BestPoint[3];
    };
}

int64_t dtNavMeshDataSize(const dtTileHeader* header)
{
    // Only the counts in the header are read, so the total can be worked out before the rest of
    // the block is present. A negative count gives -1.
    TileSections sections;
    return ComputeSections(header, sections) ? sections.end : -1;
}

dtNavMesh* dtAllocNavMesh()
{
    void* memory = dtAlloc(int(sizeof(dtNavMesh)));
    return memory != nullptr ? new (memory) dtNavMesh() : nullptr;
}

void dtFreeNavMesh(dtNavMesh* navmesh)
{
    if (navmesh == nullptr)
        return;
    // The object was built by placement new in memory from dtAlloc, so the destructor is called by
    // hand and the memory goes back through the matching hook.
    navmesh->~dtNavMesh();
    dtFree(navmesh);
}

// The tile bounds start inside out, the minimum at the largest int and the maximum at the
// smallest, so the first tile added sets all four. Free lists start empty, and the first request
// for a tile or link makes its array grow.
dtNavMesh::dtNavMesh()
    : m_lookupSize(0), m_lookupMask(0), m_lookup(nullptr), m_nextFreeTile(-1), m_maxTiles(0), m_tiles(nullptr), m_tileCount(0),
      m_nextFreeLink(DT_NULL_LINK), m_maxLinks(0), m_links(nullptr), m_nextFreeConnection(-1), m_maxConnections(0),
      m_connections(nullptr), m_firstConnection(-1), m_changeStamp(1), m_layoutRevision(0), m_tileMinX(INT32_MAX), m_tileMinY(INT32_MAX),
      m_tileMaxX(INT32_MIN), m_tileMaxY(INT32_MIN)
{
    std::memset(&m_params, 0, sizeof(m_params));
}

dtNavMesh::~dtNavMesh()
{
    for (int i = 0; i < m_maxTiles; ++i)
    {
        dtMeshTile& tile = m_tiles[i];
        // Slots without a header are free and own nothing. Links are not undone one by one, since
        // the whole pool goes away below.
        if (tile.header == nullptr)
            continue;
        // Without this flag the data block belongs to the caller and has to be left alone.
        if (tile.flags & DT_TILE_FREE_DATA)
            dtFree(tile.data);
        dtFree(tile.polyLinks);
    }
    dtFree(m_lookup);
    dtFree(m_connections);
    dtFree(m_links);
    dtFree(m_tiles);
}

dtStatus dtNavMesh::init(const dtNavMeshParams* params)
{
    m_params = *params;
    dtFree(m_lookup);
    m_lookupSize = kLookupSize;
    m_lookupMask = kLookupSize - 1;
    // If this fails, m_lookup stays null, which the lookups treat as an empty mesh and addTile as
    // a reason to fail.
    m_lookup = static_cast<int*>(dtAlloc(int(sizeof(int)) * m_lookupSize));
    if (m_lookup == nullptr)
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    // Chains end in -1 because 0 is a real slot index.
    for (int i = 0; i < m_lookupSize; ++i)
        m_lookup[i] = -1;
    return DT_SUCCESS;
}

// Doubles the slot array, from 4 to 8 to 16. It may be called only when the free list is empty,
// because the list head is overwritten, and it can move the array, so earlier dtMeshTile pointers
// become invalid.
bool dtNavMesh::growTiles()
{
    if (m_maxTiles >= kMaxTileSlots)
        return false;
    const int capacity = m_maxTiles == 0 ? 4 : m_maxTiles * 2;
    if (int64_t(capacity) * int64_t(sizeof(dtMeshTile)) > INT32_MAX)
        return false;
    // The result goes into a local first, so a failed growth leaves the old array and its size in
    // use.
    dtMeshTile* tiles = static_cast<dtMeshTile*>(dtRealloc(m_tiles, capacity * int(sizeof(dtMeshTile))));
    if (tiles == nullptr)
        return false;
    std::memset(tiles + m_maxTiles, 0, sizeof(dtMeshTile) * size_t(capacity - m_maxTiles));
    for (int i = m_maxTiles; i < capacity; ++i)
    {
        // Salts begin at 1 so that a reference to slot 0 differs from 0, the value that means no
        // tile.
        tiles[i].salt = 1;
        tiles[i].next = i + 1 < capacity ? i + 1 : -1;
    }
    // The new slots form the whole free list: growing from 4 to 8 chains 4, 5, 6, 7 and then -1.
    m_nextFreeTile = m_maxTiles;
    m_tiles = tiles;
    m_maxTiles = capacity;
    return true;
}

// Takes the first link off the free list and doubles the pool when the list is empty. Growth can
// move the pool, so a dtLink pointer must not be held across this call, while indices stay good.
unsigned int dtNavMesh::allocLink()
{
    if (m_nextFreeLink == DT_NULL_LINK)
    {
        // Indices stay below the null marker, and the byte count fits the hooks' int.
        const unsigned int capacity = m_maxLinks == 0 ? 4 : m_maxLinks * 2;
        if (m_maxLinks >= 0x40000000u || uint64_t(capacity) * sizeof(dtLink) > uint64_t(INT32_MAX))
            return DT_NULL_LINK;
        dtLink* links = static_cast<dtLink*>(dtRealloc(m_links, int(capacity * sizeof(dtLink))));
        if (links == nullptr)
            return DT_NULL_LINK;
        for (unsigned int i = m_maxLinks; i < capacity; ++i)
            links[i].next = i + 1 < capacity ? i + 1 : DT_NULL_LINK;
        m_nextFreeLink = m_maxLinks;
        m_links = links;
        m_maxLinks = capacity;
    }
    const unsigned int index = m_nextFreeLink;
    m_nextFreeLink = m_links[index].next;
    return index;
}

void dtNavMesh::freeLink(unsigned int index)
{
    // A link uses the same field for its owner's list and for the free list. It therefore has to
    // be out of the owner's list, with its old next already read, before it comes here.
    m_links[index].next = m_nextFreeLink;
    m_nextFreeLink = index;
}

// Finds where the list head of a polygon or an off-mesh connection is stored, so that the same
// code can edit both kinds of list. A stale or unknown reference gives null.
unsigned int* dtNavMesh::firstLinkSlot(dtPolyRef ref)
{
    if (isOffMeshRef(ref))
    {
        if (!isValidOffMeshRef(ref))
            return nullptr;
        return &m_connections[decodePolyIdPoly(ref)].firstLink;
    }
    const dtMeshTile* tile;
    const dtPoly* poly;
    if (dtStatusFailed(getTileAndPolyByRef(ref, &tile, &poly)))
        return nullptr;
    // The lookup hands back a const tile, so the slot is reached again by index to get a writable
    // head.
    return &m_tiles[tileIndex(tile)].polyLinks[poly - tile->polys];
}

void dtNavMesh::pushLink(unsigned int* head, dtPolyRef target, unsigned char edge, unsigned char side, unsigned char bmin,
                         unsigned char bmax, bool& made)
{
    // The head points into a tile or a connection, not into the link pool, so growth leaves it valid.
    const unsigned int index = allocLink();
    // With no link to be had, the list stays as it was and made tells the caller.
    made = index != DT_NULL_LINK;
    if (!made)
        return;
    // Fetched only after allocLink, which may have moved the pool.
    dtLink& link = m_links[index];
    link.ref = target;
    link.edge = edge;
    link.side = side;
    link.bmin = bmin;
    link.bmax = bmax;
    link.next = *head;
    *head = index;
}

// Removes the first link in from's list that leads to to, and reports whether there was one. A
// negative edge accepts any edge; otherwise the edge has to match too.
bool dtNavMesh::removeLinkBetween(dtPolyRef from, dtPolyRef to, int edge)
{
    unsigned int* head = firstLinkSlot(from);
    if (head == nullptr)
        return false;
    // prev points at whichever index names the current link, the head or another link's next, so
    // removing the first link needs no special case. Nothing in the loop allocates, so the pointer
    // stays valid.
    unsigned int* prev = head;
    for (unsigned int i = *head; i != DT_NULL_LINK; i = m_links[i].next)
    {
        if (m_links[i].ref == to && (edge < 0 || m_links[i].edge == edge))
        {
            *prev = m_links[i].next;
            // A connection's link keeps its end number in edge, so losing the link also marks that
            // end as unattached.
            if (isOffMeshRef(from))
                m_connections[decodePolyIdPoly(from)].ends[m_links[i].edge & 1].attached = 0;
            freeLink(i);
            return true;
        }
        prev = &m_links[i].next;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Tiles

void dtNavMesh::calcTileLoc(const float* pos, int* tx, int* ty) const
{
    *tx = int(std::floor(dtClamp(pos[0] / m_params.tileSize, -kTileLocLimit, kTileLocLimit)));
    *ty = int(std::floor(dtClamp(pos[2] / m_params.tileSize, -kTileLocLimit, kTileLocLimit)));
}

const dtMeshTile* dtNavMesh::getTileAt(int layer, int x, int y) const
{
    if (m_lookup == nullptr)
        return nullptr;
    // In use, next chains the slots of one bucket; in a free slot it chains the free list. The
    // bucket can hold other cells and layers, so all three values are compared.
    for (int i = m_lookup[ComputeTileHash(x, y, m_lookupMask)]; i != -1; i = m_tiles[i].next)
    {
        const dtMeshTile& tile = m_tiles[i];
        if (tile.header != nullptr && tile.header->x == x && tile.header->y == y && tile.layer == layer)
            return &tile;
    }
    return nullptr;
}

dtTileRef dtNavMesh::getTileRefAt(int layer, int x, int y) const
{
    return getTileRef(getTileAt(layer, x, y));
}

int dtNavMesh::getTilesAt(int x, int y, const dtMeshTile** tiles, int maxTiles) const
{
    int n = 0;
    if (m_lookup == nullptr)
        return 0;
    for (int i = m_lookup[ComputeTileHash(x, y, m_lookupMask)]; i != -1; i = m_tiles[i].next)
    {
        const dtMeshTile& tile = m_tiles[i];
        // Layers are ignored here, so tiles stacked in one cell are all gathered. Tiles beyond
        // maxTiles are left out without notice.
        if (tile.header != nullptr && tile.header->x == x && tile.header->y == y && n < maxTiles)
            tiles[n++] = &tile;
    }
    return n;
}

int dtNavMesh::getNeighbourTilesAt(int x, int y, int side, const dtMeshTile** tiles, int maxTiles) const
{
    int nx, ny;
    if (!NeighbourCell(x, y, side, nx, ny))
        return 0;
    return getTilesAt(nx, ny, tiles, maxTiles);
}

dtTileRef dtNavMesh::getTileRef(const dtMeshTile* tile) const
{
    if (tile == nullptr)
        return 0;
    return encodePolyId(tile->salt, unsigned(tileIndex(tile)), 0);
}

dtPolyRef dtNavMesh::getPolyRefBase(const dtMeshTile* tile) const
{
    // A tile's reference carries polygon number 0, so combining it with an index by bitwise or
    // gives the reference of that polygon.
    return getTileRef(tile);
}

const dtMeshTile* dtNavMesh::getTileByRef(dtTileRef ref) const
{
    if (ref == 0)
        return nullptr;
    // The index picks the slot, and the salt shows whether it still holds the tile the reference
    // was made for. The header is not looked at here; removeTile checks it for itself.
    const unsigned int index = decodePolyIdTile(ref);
    if (index >= unsigned(m_maxTiles) || m_tiles[index].salt != decodePolyIdSalt(ref))
        return nullptr;
    return &m_tiles[index];
}

dtMeshTile* dtNavMesh::getTileByRefInternal(dtTileRef ref)
{
    return const_cast<dtMeshTile*>(getTileByRef(ref));
}

// Everything that can make the call fail comes before a slot is taken, so a failure leaves the
// tiles and lookup chains unchanged and the block with the caller. On success the slot points into
// data without copying it, so the block must stay where it is until removeTile. With
// DT_TILE_FREE_DATA the mesh also frees it.
dtStatus dtNavMesh::addTile(unsigned char* data, int dataSize, int flags, int layer, dtTileRef* result)
{
    // The size check comes after the header checks, yet a block shorter than the header has no header to check.
    if (data == nullptr || dataSize < int(sizeof(dtTileHeader)) || m_lookup == nullptr)
    {
        if (data != nullptr && dataSize >= 4 && reinterpret_cast<const dtTileHeader*>(data)->magic != DT_NAVMESH_MAGIC)
            return DT_FAILURE | DT_WRONG_MAGIC;
        return DT_FAILURE;
    }
    dtTileHeader* header = reinterpret_cast<dtTileHeader*>(data);
    if (header->magic != DT_NAVMESH_MAGIC)
        return DT_FAILURE | DT_WRONG_MAGIC;
    if (header->version != DT_NAVMESH_VERSION)
        return DT_FAILURE | DT_WRONG_VERSION;
    // A cell holds at most one tile per layer. The old tile has to be removed before its
    // replacement is added.
    if (getTileAt(layer, header->x, header->y) != nullptr)
        return DT_FAILURE;
    TileSections sections;
    // The total must equal dataSize exactly. This comes before the content check, which already
    // reads through the section offsets.
    if (!ComputeSections(header, sections) || sections.end != dataSize)
        return DT_FAILURE;
    if (!ValidateTileData(header, data, sections))
        return DT_FAILURE | DT_INVALID_PARAM;

    // List heads live outside the data block, one per polygon, and are allocated before a slot is
    // taken so that a failure has no slot to give back.
    unsigned int* polyLinks = nullptr;
    if (header->polyCount > 0)
    {
        polyLinks = static_cast<unsigned int*>(dtAlloc(int(sizeof(unsigned int)) * header->polyCount));
        if (polyLinks == nullptr)
            return DT_FAILURE | DT_OUT_OF_MEMORY;
    }
    if (m_nextFreeTile == -1 && !growTiles())
    {
        dtFree(polyLinks);
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    }
    const int index = m_nextFreeTile;
    dtMeshTile* tile = &m_tiles[index];
    // The free list moves on before next is reused for the bucket chain below; the other way
    // round, the remaining free slots would be lost.
    m_nextFreeTile = tile->next;

    const int bucket = ComputeTileHash(header->x, header->y, m_lookupMask);
    tile->next = m_lookup[bucket];
    m_lookup[bucket] = index;

    tile->layer = layer;
    tile->header = header;
    tile->verts = reinterpret_cast<float*>(data + sections.verts);
    tile->polys = reinterpret_cast<dtPoly*>(data + sections.polys);
    tile->detailMeshes = reinterpret_cast<dtTileDetailMesh*>(data + sections.detailMeshes);
    tile->detailVerts = reinterpret_cast<float*>(data + sections.detailVerts);
    tile->detailTris = reinterpret_cast<dtTileDetailTri*>(data + sections.detailTris);
    // A null tree tells queryPolygonsInTile to test each polygon's bounds itself.
    tile->bvTree = header->bvNodeCount != 0 ? reinterpret_cast<dtTileBVNode*>(data + sections.bvTree) : nullptr;
    tile->data = data;
    tile->dataSize = dataSize;
    tile->flags = flags;
    tile->polyLinks = polyLinks;
    for (int i = 0; i < header->polyCount; ++i)
        polyLinks[i] = DT_NULL_LINK;

    // Internal links are pushed first, so later links to neighbours stand ahead of them in each
    // list.
    connectIntLinks(tile);
    for (int side = 0; side < 8; ++side)
    {
        const dtMeshTile* neighbours[kMaxTilesPerCell];
        const int count = getNeighbourTilesAt(header->x, header->y, side, neighbours, kMaxTilesPerCell);
        for (int k = 0; k < count; ++k)
        {
            // Links run one way, so each pair of tiles is joined twice: this tile through its
            // side, the neighbour through the facing one. Across side 0 the neighbour uses side 4.
            dtMeshTile* neighbour = &m_tiles[tileIndex(neighbours[k])];
            connectExtLinks(tile, neighbour, side);
            connectExtLinks(neighbour, tile, OppositeSide(side));
        }
    }
    // Counted and inside the bounds before the connections look for its polygons.
    ++m_tileCount;
    m_tileMinX = dtMin(m_tileMinX, header->x);
    m_tileMinY = dtMin(m_tileMinY, header->y);
    m_tileMaxX = dtMax(m_tileMaxX, header->x);
    m_tileMaxY = dtMax(m_tileMaxY, header->y);
    connectOffMeshConnectionsToTile(tile);

    if (result != nullptr)
        *result = getTileRef(tile);
    // Each tile added or removed moves this on, so a layout seen earlier can be told from the
    // present one.
    ++m_layoutRevision;
    return DT_SUCCESS;
}

void dtNavMesh::connectIntLinks(dtMeshTile* tile)
{
    const dtPolyRef base = getPolyRefBase(tile);
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        const dtPoly& poly = tile->polys[i];
        // Pushed at the head from the last edge down, so the list runs in edge order.
        for (int j = poly.vertCount - 1; j >= 0; --j)
        {
            const unsigned short nei = poly.neis[j];
            // Border edges are left for connectExtLinks. The stored neighbour is one more than its
            // index, hence the minus one when the reference is made.
            if (nei == 0 || (nei & DT_EXT_LINK))
                continue;
            bool made;
            pushLink(&tile->polyLinks[i], base | dtPolyRef(nei - 1), (unsigned char)j, DT_LINK_INTERNAL, 0, 0, made);
        }
    }
}

// Writes the edge as a polyline from its first corner to its second, with the detail vertices
// lying on it in between, and returns the number of points. maxPoints has to be at least 2, since
// the two corners are always kept.
int dtNavMesh::getEdgeDetailPoints(const dtMeshTile* tile, int polyIndex, int edge, float* pts, int maxPoints) const
{
    const dtPoly& poly = tile->polys[polyIndex];
    const float* va = &tile->verts[poly.verts[edge] * 3];
    const float* vb = &tile->verts[poly.verts[(edge + 1) % poly.vertCount] * 3];
    const float length = dtVdist2D(va, vb);
    // An edge without length gives 0 here, which puts each candidate at t = 0, where it is dropped
    // as a copy of the corner.
    const float invLength = length > 0.0f ? 1.0f / length : 0.0f;

    float points[kMaxEdgePointCandidates * 3];
    float ts[kMaxEdgePointCandidates];
    int n = 2;
    dtVcopy(&points[0], va);
    ts[0] = 0.0f;
    dtVcopy(&points[3], vb);
    ts[1] = 1.0f;

    const dtTileDetailMesh& mesh = tile->detailMeshes[polyIndex];
    for (int k = 0; k < mesh.vertCount; ++k)
    {
        const float* v = &tile->detailVerts[(mesh.vertBase + k) * 3];
        float segT;
        // The limit is a squared distance, so a vertex may be up to 0.01 off the edge on x/z.
        // Height is ignored, because a different height is what a detail vertex adds.
        if (!(dtDistancePtSegSqr2D(v, va, vb, segT) < 0.0001f))
            continue;
        const float t = dtVdist2D(va, v) * invLength;
        // Vertices practically on a corner would repeat it. Candidates beyond the local arrays'
        // room are skipped as well.
        if (t < 0.0001f || t > 0.9999f || n >= kMaxEdgePointCandidates)
            continue;
        // Insertion keeps the points in order along the edge: 0.3 put into 0, 0.5, 1 gives 0, 0.3,
        // 0.5, 1. The second corner, with t = 1, always stays last.
        int at = 0;
        while (at < n && ts[at] < t)
            ++at;
        for (int m = n; m > at; --m)
        {
            ts[m] = ts[m - 1];
            dtVcopy(&points[m * 3], &points[(m - 1) * 3]);
        }
        ts[at] = t;
        dtVcopy(&points[at * 3], v);
        ++n;
    }
    // Thin out to the points that shape the edge most.
    while (n > maxPoints)
    {
        // The weakest point is the one nearest the straight line between its neighbours, so
        // dropping it changes the shape least. The loop covers inner points only, which keeps both
        // corners.
        int weakest = 1;
        float weakestDistance = FLT_MAX;
        for (int m = 1; m < n - 1; ++m)
        {
            float t;
            const float d = dtDistancePtSegSqr(&points[m * 3], &points[(m - 1) * 3], &points[(m + 1) * 3], t);
            if (d < weakestDistance)
            {
                weakestDistance = d;
                weakest = m;
            }
        }
        for (int m = weakest; m < n - 1; ++m)
            dtVcopy(&points[m * 3], &points[(m + 1) * 3]);
        --n;
    }
    std::memcpy(pts, points, sizeof(float) * 3 * size_t(n));
    return n;
}

// Finds the polygons of tile whose edges on the given side touch the polyline pts. For each one it
// writes a reference to con and the shared span along the border, low then high, to conarea.
// Matches beyond maxcon are not counted.
int dtNavMesh::findConnectingPolys(const float* pts, int npts, const dtMeshTile* tile, int side, dtPolyRef* con, float* conarea,
                                   int maxcon) const
{
    float a[kMaxDetailEdgePoints * 2];
    ProjectToSlab(pts, npts, side, a);
    const float borderCoord = BorderCoordinate(pts, side);
    const unsigned short wanted = (unsigned short)(DT_EXT_LINK | side);
    const dtPolyRef base = getPolyRefBase(tile);
    int n = 0;
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        const dtPoly& poly = tile->polys[i];
        for (int j = 0; j < poly.vertCount; ++j)
        {
            if (poly.neis[j] != wanted)
                continue;
            const float* vc = &tile->verts[poly.verts[j] * 3];
            // Edges on facing sides are joined only if they lie in nearly the same border plane.
            if (std::fabs(BorderCoordinate(vc, side) - borderCoord) > kPortalPlaneTolerance)
                continue;
            float edgePoints[kMaxDetailEdgePoints * 3];
            const int nb = getEdgeDetailPoints(tile, i, j, edgePoints, kMaxDetailEdgePoints);
            float b[kMaxDetailEdgePoints * 2];
            ProjectToSlab(edgePoints, nb, side, b);
            bool touches = false;
            // Both edges may bend in height, so each piece of one is tried against each piece of
            // the other until a pair touches.
            for (int sa = 0; sa + 1 < npts && !touches; ++sa)
                for (int sb = 0; sb + 1 < nb && !touches; ++sb)
                    touches = SegmentsTouch(&a[sa * 2], &a[(sa + 1) * 2], &b[sb * 2], &b[(sb + 1) * 2], m_params.cellSize);
            if (!touches)
                continue;
            if (n < maxcon)
            {
                // The shared span runs from the later start to the earlier end: 0 to 4 against 3
                // to 8 gives 3 to 4.
                conarea[n * 2 + 0] = dtMax(a[0], b[0]);
                conarea[n * 2 + 1] = dtMin(a[(npts - 1) * 2], b[(nb - 1) * 2]);
                con[n] = base | dtPolyRef(i);
                ++n;
            }
            // One touching edge is enough, so a polygon appears at most once in the result.
            break;
        }
    }
    return n;
}

// Adds links from tile's border edges to target's polygons and none the other way, so the caller
// runs it again with the tiles swapped. A side of -1 takes the border edges of all sides.
void dtNavMesh::connectExtLinks(dtMeshTile* tile, const dtMeshTile* target, int side)
{
    if (tile->layer != target->layer)
        return;
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        const dtPoly& poly = tile->polys[i];
        for (int j = 0; j < poly.vertCount; ++j)
        {
            const unsigned short nei = poly.neis[j];
            if ((nei & DT_EXT_LINK) == 0)
                continue;
            const int edgeSide = nei & 0xff;
            if (side != -1 && edgeSide != side)
                continue;
            float pts[kMaxDetailEdgePoints * 3];
            const int npts = getEdgeDetailPoints(tile, i, j, pts, kMaxDetailEdgePoints);
            dtPolyRef connected[kMaxConnectingPolys];
            float area[kMaxConnectingPolys * 2];
            // Seen from the target, the shared border is its opposite side: an edge on side 0
            // looks for edges marked with side 4.
            const int count = findConnectingPolys(pts, npts, target, OppositeSide(edgeSide), connected, area, kMaxConnectingPolys);
            const float* va = &tile->verts[poly.verts[j] * 3];
            const float* vb = &tile->verts[poly.verts[(j + 1) % poly.vertCount] * 3];
            for (int k = 0; k < count; ++k)
            {
                // By default the link covers the whole edge. A neighbour touching only part of it
                // narrows the span below.
                unsigned char bmin = 0, bmax = 255;
                const int axis = (edgeSide == 0 || edgeSide == 4) ? 2 : ((edgeSide == 2 || edgeSide == 6) ? 0 : -1);
                // An edge without extent along the border covers its whole length.
                if (axis >= 0 && vb[axis] != va[axis])
                {
                    // Border positions become fractions from va to vb. An edge may run against the
                    // axis, so the two are sorted afterwards: with va at 8, vb at 0 and a span of
                    // 2 to 4, they are 0.75 and 0.5, stored as 127 to 191.
                    const float t1 = (area[k * 2 + 0] - va[axis]) / (vb[axis] - va[axis]);
                    const float t2 = (area[k * 2 + 1] - va[axis]) / (vb[axis] - va[axis]);
                    bmin = EdgeFractionToByte(dtMin(t1, t2));
                    bmax = EdgeFractionToByte(dtMax(t1, t2));
                }
                else if (axis < 0)
                    bmax = 0;
                bool made;
                pushLink(&tile->polyLinks[i], connected[k], (unsigned char)j, (unsigned char)edgeSide, bmin, bmax, made);
            }
        }
    }
}

// Takes the tile out and settles who owns its block. If the mesh was to free the data, it does so
// and the caller gets null and size 0; otherwise the block is handed back. Either output may be
// null.
dtStatus dtNavMesh::removeTile(dtTileRef ref, unsigned char** data, int* dataSize)
{
    if (ref == 0)
        return DT_FAILURE | DT_INVALID_PARAM;
    const unsigned int index = decodePolyIdTile(ref);
    // A freed slot can still match on index and salt, so the header is checked as well before the
    // slot is touched.
    if (index >= unsigned(m_maxTiles) || m_tiles[index].salt != decodePolyIdSalt(ref) || m_tiles[index].header == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;
    dtMeshTile* tile = &m_tiles[index];

    const int bucket = ComputeTileHash(tile->header->x, tile->header->y, m_lookupMask);
    // The slot leaves its bucket chain while next still belongs to that chain; further down next
    // joins the free list.
    for (int* slot = &m_lookup[bucket]; *slot != -1; slot = &m_tiles[*slot].next)
        if (*slot == int(index))
        {
            *slot = tile->next;
            break;
        }

    const dtPolyRef base = getPolyRefBase(tile);
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        // Detached first, so that no removal below walks the list being freed.
        unsigned int link = tile->polyLinks[i];
        tile->polyLinks[i] = DT_NULL_LINK;
        while (link != DT_NULL_LINK)
        {
            // The link is copied because freeLink overwrites its next, which is still needed to go
            // on.
            const dtLink current = m_links[link];
            // Links inside the tile need no search for their counterpart, as both polygons' lists
            // are freed by this loop. Links to another tile or a connection have one in a list
            // that survives, and it would point at a removed polygon.
            const bool elsewhere = isOffMeshRef(current.ref) || decodePolyIdTile(current.ref) != index;
            if (current.ref != 0 && elsewhere)
                removeLinkBetween(current.ref, base | dtPolyRef(i), isOffMeshRef(current.ref) ? current.edge : -1);
            freeLink(link);
            link = current.next;
        }
    }
    unconnectOffMeshConnectionsToTile(tile);

    if (tile->flags & DT_TILE_FREE_DATA)
    {
        dtFree(tile->data);
        if (data != nullptr)
            *data = nullptr;
        if (dataSize != nullptr)
            *dataSize = 0;
    }
    else
    {
        if (data != nullptr)
            *data = tile->data;
        if (dataSize != nullptr)
            *dataSize = tile->dataSize;
    }

    dtFree(tile->polyLinks);
    tile->polyLinks = nullptr;
    tile->header = nullptr;
    tile->flags = 0;
    tile->data = nullptr;
    tile->dataSize = 0;
    tile->polys = nullptr;
    tile->verts = nullptr;
    tile->detailMeshes = nullptr;
    tile->detailVerts = nullptr;
    tile->detailTris = nullptr;
    tile->bvTree = nullptr;
    // The new salt makes every reference to the old tile fail its check. It is kept to 16 bits and
    // skips 0, so 65535 is followed by 1.
    tile->salt = (tile->salt + 1) & 0xffff;
    if (tile->salt == 0)
        tile->salt = 1;
    tile->next = m_nextFreeTile;
    m_nextFreeTile = int(index);
    // The bounds of used cells are not narrowed. queryPolygons only clips to them, so bounds that
    // are too wide cost empty lookups but lose no tile.
    --m_tileCount;
    ++m_layoutRevision;
    return DT_SUCCESS;
}

// ---------------------------------------------------------------------------
// Polygons

void dtNavMesh::getTileAndPolyByRefUnsafe(dtPolyRef ref, const dtMeshTile** tile, const dtPoly** poly) const
{
    // Neither index nor salt is checked, so the reference must already be known to be valid. A
    // connection has no tile or polygon and gives two nulls.
    if (isOffMeshRef(ref))
    {
        *tile = nullptr;
        *poly = nullptr;
        return;
    }
    const dtMeshTile& slot = m_tiles[decodePolyIdTile(ref)];
    *tile = &slot;
    *poly = &slot.polys[decodePolyIdPoly(ref)];
}

void dtNavMesh::getPolyFlagsAndArea(dtPolyRef ref, unsigned int* flags, unsigned char* area) const
{
    *flags = 0;
    *area = 0;
    // Connections keep their flags and area in their own record. A reference that matches nothing
    // leaves both results at 0.
    if (isOffMeshRef(ref))
    {
        if (const dtOffMeshConnection* connection = offMeshByRef(ref))
        {
            *flags = connection->flags;
            *area = connection->area;
        }
        return;
    }
    const dtMeshTile* tile;
    const dtPoly* poly;
    if (dtStatusFailed(getTileAndPolyByRef(ref, &tile, &poly)))
        return;
    *flags = poly->flags;
    *area = poly->area;
}

unsigned char dtNavMesh::getPolyArea(dtPolyRef ref) const
{
    unsigned int flags;
    unsigned char area;
    getPolyFlagsAndArea(ref, &flags, &area);
    return area;
}

// Returns the corner count, or 0 for a connection or a stale reference. Either output may be null;
// otherwise verts needs three floats per corner and neighbours needs maxPerEdge entries per edge.
int dtNavMesh::getPolyGeometry(dtPolyRef ref, float* verts, dtPolyRef* neighbours, int maxPerEdge) const
{
    if (isOffMeshRef(ref))
        return 0;
    const dtMeshTile* tile;
    const dtPoly* poly;
    if (dtStatusFailed(getTileAndPolyByRef(ref, &tile, &poly)))
        return 0;
    const int nv = poly->vertCount;
    if (verts != nullptr)
        for (int i = 0; i < nv; ++i)
            dtVcopy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
    if (neighbours != nullptr)
    {
        // Each edge has its own group, with 0 marking a free place: at 4 per edge, edge 2 uses
        // entries 8 to 11. Neighbours that no longer fit in their group are dropped.
        for (int i = 0; i < nv * maxPerEdge; ++i)
            neighbours[i] = 0;
        for (unsigned int l = tile->polyLinks[poly - tile->polys]; l != DT_NULL_LINK; l = m_links[l].next)
        {
            const dtLink& link = m_links[l];
            if (link.ref == 0 || isOffMeshRef(link.ref) || link.edge >= nv)
                continue;
            dtPolyRef* group = &neighbours[link.edge * maxPerEdge];
            for (int k = 0; k < maxPerEdge; ++k)
                if (group[k] == 0)
                {
                    group[k] = link.ref;
                    break;
                }
        }
    }
    return nv;
}

const dtLink* dtNavMesh::getFirstLink(dtPolyRef ref) const
{
    // The cast only allows the shared helper to be used; the head is read and not changed.
    unsigned int* head = const_cast<dtNavMesh*>(this)->firstLinkSlot(ref);
    return head != nullptr ? getLink(*head) : nullptr;
}

// ---------------------------------------------------------------------------
// Spatial queries

void dtNavMesh::queryPolygonsInTile(const dtMeshTile* tile, const float* center, const float* extents, dtQueryCallback* callback) const
{
    // extents is half the size of the box, measured from the centre along each axis.
    float qmin[3], qmax[3];
    dtVsub(qmin, center, extents);
    dtVadd(qmax, center, extents);
    PolygonBatch batch(tile, callback);
    const dtPolyRef base = getPolyRefBase(tile);
    if (tile->bvTree != nullptr)
    {
        const float* tbmin = tile->header->bmin;
        const float* tbmax = tile->header->bmax;
        const float qfac = tile->header->bvQuantFactor;
        int bmin[3], bmax[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            // Node bounds are stored as whole numbers counted from the tile's lower corner, so the
            // box is cut to the tile and moved to the same origin.
            const float lo = dtClamp(qmin[axis], tbmin[axis], tbmax[axis]) - tbmin[axis];
            const float hi = dtClamp(qmax[axis], tbmin[axis], tbmax[axis]) - tbmin[axis];
            // The lower bound is rounded down to even and the upper one up to odd, so rounding can
            // add polygons but not lose them. With a factor of 1, a range of 3.5 to 5.2 becomes 2
            // to 7.
            bmin[axis] = QuantizeClamped(qfac * lo) & 0xfffe;
            bmax[axis] = QuantizeClamped(qfac * hi + 1.0f) | 1;
        }
        const dtTileBVNode* nodes = tile->bvTree;
        int i = 0;
        while (i < tile->header->bvNodeCount)
        {
            const dtTileBVNode& node = nodes[i];
            const bool overlap = bmin[0] <= node.bmax[0] && bmax[0] >= node.bmin[0] && bmin[1] <= node.bmax[1] &&
                                 bmax[1] >= node.bmin[1] && bmin[2] <= node.bmax[2] && bmax[2] >= node.bmin[2];
            const bool isLeaf = node.i >= 0;
            if (isLeaf && overlap)
                batch.Add(&tile->polys[node.i], base | dtPolyRef(node.i));
            // Nodes are stored parent first, so stepping by one enters a subtree. When an inner
            // node misses the box, its negated count jumps over everything below it: node 2
            // holding -3 goes on at node 5.
            if (overlap || isLeaf)
                ++i;
            else
                i += -node.i;
        }
    }
    else
    {
        for (int i = 0; i < tile->header->polyCount; ++i)
        {
            const dtPoly& poly = tile->polys[i];
            float pmin[3], pmax[3];
            // Without a tree the bounds come from the polygon's corners alone; detail vertices are
            // not included.
            dtVcopy(pmin, &tile->verts[poly.verts[0] * 3]);
            dtVcopy(pmax, pmin);
            for (int k = 1; k < poly.vertCount; ++k)
            {
                dtVmin(pmin, &tile->verts[poly.verts[k] * 3]);
                dtVmax(pmax, &tile->verts[poly.verts[k] * 3]);
            }
            if (dtOverlapBounds(qmin, qmax, pmin, pmax))
                batch.Add(&poly, base | dtPolyRef(i));
        }
    }
    // Sends the last, partly filled batch, which would otherwise be lost.
    batch.Flush();
}

dtStatus dtNavMesh::queryPolygons(const float* center, const float* extents, dtQueryCallback* callback) const
{
    if (m_tileCount == 0)
        return DT_SUCCESS;
    float qmin[3], qmax[3];
    dtVsub(qmin, center, extents);
    dtVadd(qmax, center, extents);
    int minx, miny, maxx, maxy;
    calcTileLoc(qmin, &minx, &miny);
    calcTileLoc(qmax, &maxx, &maxy);
    // Cutting the range to cells that have held tiles keeps a huge box from walking the empty grid
    // around them.
    minx = dtMax(minx, m_tileMinX);
    miny = dtMax(miny, m_tileMinY);
    maxx = dtMin(maxx, m_tileMaxX);
    maxy = dtMin(maxy, m_tileMaxY);
    if (minx > maxx || miny > maxy)
        return DT_SUCCESS;
    // Tiles far apart make a rectangle of mostly empty cells; past the tile slots walk the tiles instead.
    const int64_t cellCount = (int64_t(maxx) - minx + 1) * (int64_t(maxy) - miny + 1);
    // The count is made in 64 bits, since a range can span millions of cells on each axis and the
    // product would not fit an int.
    if (cellCount > int64_t(m_maxTiles))
    {
        for (int i = 0; i < m_maxTiles; ++i)
        {
            const dtMeshTile& tile = m_tiles[i];
            if (tile.header != nullptr && tile.header->x >= minx && tile.header->x <= maxx && tile.header->y >= miny &&
                tile.header->y <= maxy)
                queryPolygonsInTile(&tile, center, extents, callback);
        }
        return DT_SUCCESS;
    }
    const dtMeshTile* tiles[kMaxTilesPerCell];
    for (int y = miny; y <= maxy; ++y)
        for (int x = minx; x <= maxx; ++x)
        {
            const int count = getTilesAt(x, y, tiles, kMaxTilesPerCell);
            for (int k = 0; k < count; ++k)
                queryPolygonsInTile(tiles[k], center, extents, callback);
        }
    return DT_SUCCESS;
}

// Measures against the polygon's detail triangles, so the result follows the real height of the
// surface. A polygon without triangles returns false and leaves closest as it was.
bool dtNavMesh::closestPointOnPolyInTile(const dtMeshTile* tile, unsigned int polyIndex, const float* pos, float* closest) const
{
    const dtPoly& poly = tile->polys[polyIndex];
    const dtTileDetailMesh& mesh = tile->detailMeshes[polyIndex];
    float best = FLT_MAX;
    bool found = false;
    for (int j = 0; j < mesh.triCount; ++j)
    {
        const dtTileDetailTri& tri = tile->detailTris[mesh.triBase + j];
        const float* v[3];
        for (int k = 0; k < 3; ++k)
        {
            // Small indices name the polygon's corners. The rest, less the corner count, are
            // offsets into the polygon's own part of the detail vertices.
            if (tri.verts[k] < poly.vertCount)
                v[k] = &tile->verts[poly.verts[tri.verts[k]] * 3];
            else
                v[k] = &tile->detailVerts[(mesh.vertBase + (tri.verts[k] - poly.vertCount)) * 3];
        }
        float pt[3];
        dtClosestPtPointTriangle(pt, pos, v[0], v[1], v[2]);
        const float d = dtVdistSqr(pos, pt);
        // The first triangle is taken whatever its distance, so a polygon with triangles always
        // yields a point even if the distance is too large to compare below FLT_MAX.
        if (!found || d < best)
        {
            dtVcopy(closest, pt);
            best = d;
            found = true;
        }
    }
    return found;
}

// Returns 0 and leaves nearest alone when the query offers nothing. The box only selects polygons
// by their bounds, so the point found can lie outside it.
dtPolyRef dtNavMesh::findNearestPoly(const float* center, const float* extents, float* nearest) const
{
    NearestPolyCallback callback(*this, center);
    queryPolygons(center, extents, &callback);
    if (nearest != nullptr && callback.m_Best != 0)
        dtVcopy(nearest, callback.m_BestPoint);
    return callback.m_Best;
}

void dtNavMesh::advanceChangeStamp()
{
    ++m_layoutRevision;
    ++m_changeStamp;
    // The stamp starts at 1 and skips 0 when it wraps, so 0 can never be a current stamp.
    if (m_changeStamp == 0)
        m_changeStamp = 1;
}
