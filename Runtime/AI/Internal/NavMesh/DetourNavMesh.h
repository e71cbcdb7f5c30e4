#pragma once

// The tiled navigation mesh. Tile blocks are linked in place (the mesh reads the
// arrays where they lie), found through a fixed hash of their grid cells, and joined
// by links built here: inside a tile, across the borders of neighbouring tiles of the
// same layer, and to the off-mesh connections whose ends lie in them. Every polygon
// and connection has a 64-bit reference whose salt stops old references resolving
// once their tile or connection is gone.
//
// Not locked: it changes on the main thread only, and readers run while it does not.

#include <cstdint>
#include "Runtime/AI/Internal/NavMesh/DetourStatus.h"

typedef uint64_t dtPolyRef;
typedef uint64_t dtTileRef;

static const int DT_VERTS_PER_POLYGON = 6;
static const int DT_NAVMESH_MAGIC = 'D' << 24 | 'N' << 16 | 'A' << 8 | 'V';
static const int DT_NAVMESH_VERSION = 16;
// A neighbour entry with this bit is a portal to the neighbouring tile on side (entry & 0xff).
static const unsigned short DT_EXT_LINK = 0x8000;
static const unsigned int DT_NULL_LINK = 0xffffffff;
static const unsigned char DT_LINK_INTERNAL = 0xff;
static const int DT_MAX_AREAS = 32;
static const int DT_MAX_POLYS_PER_TILE = 0x7fff;

enum dtTileFlags
{
    // The mesh owns the block and frees it with the tile.
    DT_TILE_FREE_DATA = 0x01,
};

enum dtPolyKind
{
    DT_POLYTYPE_GROUND = 0,
    DT_POLYTYPE_OFFMESH_CONNECTION = 1,
};

enum dtStraightPathFlags
{
    DT_STRAIGHTPATH_START = 0x01,
    DT_STRAIGHTPATH_END = 0x02,
    DT_STRAIGHTPATH_OFFMESH_CONNECTION = 0x04,
};

struct dtNavMeshParams
{
    float tileSize;
    float walkableHeight;
    float walkableRadius;
    float walkableClimb;
    float cellSize;
};

// The 72-byte header of a tile block.
struct dtTileHeader
{
    int magic;
    int version;
    int x;
    int y;
    unsigned int opaqueWord;
    int polyCount;
    int vertCount;
    int detailMeshCount;
    int detailVertCount;
    int detailTriCount;
    int bvNodeCount;
    float bmin[3];
    float bmax[3];
    float bvQuantFactor;
};

struct dtPoly
{
    unsigned short verts[DT_VERTS_PER_POLYGON];
    unsigned short neis[DT_VERTS_PER_POLYGON];
    unsigned int flags;
    unsigned char vertCount;
    unsigned char area;
    unsigned char reserved[2];
};

struct dtTileDetailMesh
{
    unsigned int vertBase;
    unsigned int triBase;
    unsigned short vertCount;
    unsigned short triCount;
};

struct dtTileDetailTri
{
    unsigned short verts[3];
    unsigned short edgeFlags;
};

struct dtTileBVNode
{
    unsigned short bmin[3];
    unsigned short bmax[3];
    int i;
};

static_assert(sizeof(dtTileHeader) == 72, "tile header layout");
static_assert(sizeof(dtPoly) == 32, "polygon layout");
static_assert(sizeof(dtTileDetailMesh) == 12, "detail mesh layout");
static_assert(sizeof(dtTileDetailTri) == 8, "detail triangle layout");
static_assert(sizeof(dtTileBVNode) == 16, "tree node layout");

struct dtLink
{
    dtPolyRef ref;
    unsigned int next;
    // The polygon edge the link leaves from; for a connection's links 0 at its start, 1 at its end.
    unsigned char edge;
    // 0-7 across a tile border, 0xff otherwise.
    unsigned char side;
    unsigned char bmin;
    unsigned char bmax;
};

struct dtMeshTile
{
    int layer;
    unsigned int salt;
    dtTileHeader* header;
    unsigned int* polyLinks;
    dtPoly* polys;
    float* verts;
    dtTileDetailMesh* detailMeshes;
    float* detailVerts;
    dtTileDetailTri* detailTris;
    dtTileBVNode* bvTree;
    unsigned char* data;
    int dataSize;
    int flags;
    int next;
};

struct dtOffMeshConnectionEnd
{
    float pos[3];
    // The closest point on the polygon the end is attached to.
    float mappedPos[3];
    int tileX;
    int tileY;
    unsigned char attached;
};

struct dtOffMeshConnection
{
    // 0 the start, 1 the end.
    dtOffMeshConnectionEnd ends[2];
    float width;
    float costModifier;
    unsigned char direction;
    unsigned int flags;
    unsigned char area;
    unsigned short linkType;
    unsigned int userId;
    unsigned int firstLink;
    unsigned int salt;
    int next;
    bool active;
};

struct dtOffMeshConnectionParams
{
    float startPos[3];
    float endPos[3];
    float width;
    float costModifier;
    unsigned char direction;
    unsigned int flags;
    unsigned char area;
    unsigned short linkType;
    unsigned int userId;
};

class dtQueryCallback
{
public:
    virtual ~dtQueryCallback() {}
    virtual void processPolygons(const dtMeshTile* tile, const dtPoly** polys, const dtPolyRef* refs, int count) = 0;
};

class dtNavMesh
{
public:
    dtNavMesh();
    ~dtNavMesh();
    dtNavMesh(const dtNavMesh&) = delete;
    dtNavMesh& operator=(const dtNavMesh&) = delete;

    dtStatus init(const dtNavMeshParams* params);
    const dtNavMeshParams* getParams() const { return &m_params; }

    // Tiles.
    dtStatus addTile(unsigned char* data, int dataSize, int flags, int layer, dtTileRef* result);
    dtStatus removeTile(dtTileRef ref, unsigned char** data, int* dataSize);
    const dtMeshTile* getTileAt(int layer, int x, int y) const;
    dtTileRef getTileRefAt(int layer, int x, int y) const;
    int getTilesAt(int x, int y, const dtMeshTile** tiles, int maxTiles) const;
    int getNeighbourTilesAt(int x, int y, int side, const dtMeshTile** tiles, int maxTiles) const;
    void calcTileLoc(const float* pos, int* tx, int* ty) const;
    dtTileRef getTileRef(const dtMeshTile* tile) const;
    dtPolyRef getPolyRefBase(const dtMeshTile* tile) const;
    const dtMeshTile* getTileByRef(dtTileRef ref) const;
    int getMaxTiles() const { return m_maxTiles; }
    int getTileCount() const { return m_tileCount; }
    const dtMeshTile* getTile(int i) const { return &m_tiles[i]; }

    // Polygons.
    dtStatus getTileAndPolyByRef(dtPolyRef ref, const dtMeshTile** tile, const dtPoly** poly) const;
    void getTileAndPolyByRefUnsafe(dtPolyRef ref, const dtMeshTile** tile, const dtPoly** poly) const;
    bool isValidPolyRef(dtPolyRef ref) const;
    unsigned int getPolyFlags(dtPolyRef ref) const;
    unsigned char getPolyArea(dtPolyRef ref) const;
    void getPolyFlagsAndArea(dtPolyRef ref, unsigned int* flags, unsigned char* area) const;
    // The vertex count (0 when invalid or a connection); the vertices and, per edge,
    // up to maxPerEdge ground neighbours in link order, zero-filled.
    int getPolyGeometry(dtPolyRef ref, float* verts, dtPolyRef* neighbours, int maxPerEdge) const;
    const dtLink* getFirstLink(dtPolyRef ref) const;
    const dtLink* getLink(unsigned int index) const { return index == DT_NULL_LINK ? nullptr : &m_links[index]; }
    const dtLink* getNextLink(const dtLink* link) const { return getLink(link->next); }

    dtStatus queryPolygons(const float* center, const float* extents, dtQueryCallback* callback) const;
    void queryPolygonsInTile(const dtMeshTile* tile, const float* center, const float* extents, dtQueryCallback* callback) const;
    dtPolyRef findNearestPoly(const float* center, const float* extents, float* nearest) const;
    // The closest point on the polygon's detail surface; false without detail triangles.
    bool closestPointOnPolyInTile(const dtMeshTile* tile, unsigned int polyIndex, const float* pos, float* closest) const;

    // Off-mesh connections.
    dtPolyRef addOffMeshConnection(const dtOffMeshConnectionParams* params);
    dtStatus removeOffMeshConnection(dtPolyRef ref);
    const dtOffMeshConnection* getOffMeshConnection(dtPolyRef ref) const;
    dtOffMeshConnection* getOffMeshConnectionUnsafe(dtPolyRef ref);
    dtStatus getOffMeshConnectionEndPoints(dtPolyRef prevRef, dtPolyRef connectionRef, float* startPos, float* endPos) const;
    dtStatus setOffMeshConnectionCostModifier(dtPolyRef ref, float costModifier);
    dtStatus setOffMeshConnectionFlags(dtPolyRef ref, unsigned int flags);
    dtStatus getOffMeshConnectionUserId(dtPolyRef ref, unsigned int* userId) const;
    const dtOffMeshConnection* getFirstOffMeshConnection() const;
    const dtOffMeshConnection* getNextOffMeshConnection(const dtOffMeshConnection* connection) const;
    void clearAllOffMeshConnection();
    void connectOffMeshConnection(unsigned int index);
    void unconnectOffMeshConnection(unsigned int index);
    void connectOffMeshConnectionsToTile(const dtMeshTile* tile);
    void unconnectOffMeshConnectionsToTile(const dtMeshTile* tile);

    // Advanced by every off-mesh connection change; never 0. Path corridors compare
    // against it; tiles coming and going leave it alone.
    unsigned int getChangeStamp() const { return m_changeStamp; }
    // Advanced by every change of tiles and connections: what caches of polygon
    // references (the crowd's corners) compare against.
    unsigned int getLayoutRevision() const { return m_layoutRevision; }

    static dtPolyRef encodePolyId(unsigned int salt, unsigned int tileIndex, unsigned int polyIndex)
    {
        return (dtPolyRef(salt) << 48) | (dtPolyRef(tileIndex) << 20) | dtPolyRef(polyIndex);
    }
    static dtPolyRef encodeOffMeshId(unsigned int salt, unsigned int index)
    {
        return (dtPolyRef(salt) << 48) | (dtPolyRef(DT_POLYTYPE_OFFMESH_CONNECTION) << 16) | dtPolyRef(index);
    }
    static unsigned int decodePolyIdSalt(dtPolyRef ref) { return unsigned(ref >> 48) & 0xffff; }
    static unsigned int decodePolyIdTile(dtPolyRef ref) { return unsigned(ref >> 20) & 0xfffffff; }
    static unsigned int decodePolyIdPoly(dtPolyRef ref) { return unsigned(ref) & 0xffff; }
    static unsigned int decodePolyIdKind(dtPolyRef ref) { return unsigned(ref >> 16) & 0xf; }
    static bool isOffMeshRef(dtPolyRef ref) { return decodePolyIdKind(ref) == DT_POLYTYPE_OFFMESH_CONNECTION; }

private:
    dtMeshTile* getTileByRefInternal(dtTileRef ref);
    int tileIndex(const dtMeshTile* tile) const { return int(tile - m_tiles); }
    bool growTiles();
    bool growConnections();
    unsigned int allocLink();
    void freeLink(unsigned int index);
    unsigned int* firstLinkSlot(dtPolyRef ref);
    void pushLink(unsigned int* head, dtPolyRef target, unsigned char edge, unsigned char side, unsigned char bmin, unsigned char bmax,
                  bool& made);
    // Removes from's first link to `to` (of that edge when edge >= 0); a connection's end becomes unattached.
    bool removeLinkBetween(dtPolyRef from, dtPolyRef to, int edge);
    void removeConnectionEndLinks(unsigned int index, int end);
    void connectIntLinks(dtMeshTile* tile);
    void connectExtLinks(dtMeshTile* tile, const dtMeshTile* target, int side);
    int findConnectingPolys(const float* pts, int npts, const dtMeshTile* tile, int side, dtPolyRef* con, float* conarea,
                            int maxcon) const;
    int getEdgeDetailPoints(const dtMeshTile* tile, int polyIndex, int edge, float* pts, int maxPoints) const;
    void attachConnectionEnd(unsigned int index, int end);
    void advanceChangeStamp();
    // Unlinks a connection and frees its slot; the change stamp is the caller's business.
    void freeOffMeshConnection(unsigned int index);
    bool isValidOffMeshRef(dtPolyRef ref) const;
    const dtOffMeshConnection* offMeshByRef(dtPolyRef ref) const;

    dtNavMeshParams m_params;
    int m_lookupSize;
    int m_lookupMask;
    int* m_lookup;

    int m_nextFreeTile;
    int m_maxTiles;
    dtMeshTile* m_tiles;
    int m_tileCount;

    unsigned int m_nextFreeLink;
    unsigned int m_maxLinks;
    dtLink* m_links;

    int m_nextFreeConnection;
    int m_maxConnections;
    dtOffMeshConnection* m_connections;
    int m_firstConnection;

    unsigned int m_changeStamp;
    unsigned int m_layoutRevision;
    int m_tileMinX, m_tileMinY, m_tileMaxX, m_tileMaxY;
};

// The searches ask these for every polygon they touch: inline.
inline dtStatus dtNavMesh::getTileAndPolyByRef(dtPolyRef ref, const dtMeshTile** tile, const dtPoly** poly) const
{
    if (ref == 0)
        return DT_FAILURE;
    if (isOffMeshRef(ref))
    {
        *tile = nullptr;
        *poly = nullptr;
        return DT_SUCCESS;
    }
    const unsigned int index = decodePolyIdTile(ref);
    const unsigned int ip = decodePolyIdPoly(ref);
    if (index >= unsigned(m_maxTiles))
        return DT_FAILURE | DT_INVALID_PARAM;
    const dtMeshTile& slot = m_tiles[index];
    if (slot.salt != decodePolyIdSalt(ref) || slot.header == nullptr || ip >= unsigned(slot.header->polyCount))
        return DT_FAILURE | DT_INVALID_PARAM;
    *tile = &slot;
    *poly = &slot.polys[ip];
    return DT_SUCCESS;
}

inline bool dtNavMesh::isValidPolyRef(dtPolyRef ref) const
{
    if (ref == 0)
        return false;
    if (isOffMeshRef(ref))
        return isValidOffMeshRef(ref);
    const unsigned int index = decodePolyIdTile(ref);
    if (index >= unsigned(m_maxTiles))
        return false;
    const dtMeshTile& slot = m_tiles[index];
    return slot.salt == decodePolyIdSalt(ref) && slot.header != nullptr && decodePolyIdPoly(ref) < unsigned(slot.header->polyCount);
}

inline unsigned int dtNavMesh::getPolyFlags(dtPolyRef ref) const
{
    if (isOffMeshRef(ref))
    {
        unsigned int flags;
        unsigned char area;
        getPolyFlagsAndArea(ref, &flags, &area);
        return flags;
    }
    const dtMeshTile* tile;
    const dtPoly* poly;
    return dtStatusFailed(getTileAndPolyByRef(ref, &tile, &poly)) ? 0u : poly->flags;
}

dtNavMesh* dtAllocNavMesh();
void dtFreeNavMesh(dtNavMesh* navmesh);

// Byte-order conversion of tile blocks: a block arriving in the foreign order goes
// through the header routine first, a block leaving through the data routine first.
bool dtNavMeshHeaderSwapEndian(unsigned char* data);
bool dtNavMeshDataSwapEndian(unsigned char* data, int dataSize);
// The block size the header's counts give; -1 for negative counts.
int64_t dtNavMeshDataSize(const dtTileHeader* header);
