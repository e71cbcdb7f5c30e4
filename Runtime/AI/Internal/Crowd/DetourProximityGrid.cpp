/*
 * Sorts rectangles into square or oblong cells and finds the ids near a given area. Each covered
 * cell gets an entry from a fixed pool, and entries are chained by index from hashed buckets. Call
 * init first, then resetCellSize or clear before each new filling, then addItem, and after that
 * the queries.
 */
#include "Runtime/AI/Internal/Crowd/DetourProximityGrid.h"
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"

namespace
{
    // Ends a chain. The pool is capped at 65535 entries, so the highest index is 65534 and never
    // collides with it.
    const unsigned short kEmpty = 0xffff;

    // floor() into a cell index; a value beyond the 32-bit range counts as the smallest one.
    int CellIndex(float v)
    {
        const float f = std::floor(v);
        // Written as a negation so that NaN, which fails every comparison, also takes this branch.
        // The floor matters below zero: -0.5 belongs to cell -1, where a bare cast gives 0.
        if (!(f >= float(INT_MIN) && f < float(INT_MAX)))
            return INT_MIN;
        return int(f);
    }
}

dtProximityGrid* dtAllocProximityGrid()
{
    void* memory = dtAlloc(int(sizeof(dtProximityGrid)));
    return memory != nullptr ? new (memory) dtProximityGrid() : nullptr;
}

void dtFreeProximityGrid(dtProximityGrid* grid)
{
    if (grid == nullptr)
        return;
    grid->~dtProximityGrid();
    dtFree(grid);
}

dtProximityGrid::dtProximityGrid()
    : m_invCellSizeX(1.0f), m_invCellSizeZ(1.0f), m_pool(nullptr), m_poolHead(0), m_poolSize(0), m_buckets(nullptr), m_bucketsSize(0)
{
    m_bounds[0] = m_bounds[1] = 65535;
    m_bounds[2] = m_bounds[3] = -65535;
}

dtProximityGrid::~dtProximityGrid()
{
    dtFree(m_buckets);
    dtFree(m_pool);
}

bool dtProximityGrid::init(int maxItems)
{
    dtFree(m_buckets);
    dtFree(m_pool);
    m_buckets = nullptr;
    m_pool = nullptr;
    m_poolSize = 0;
    m_bucketsSize = 0;
    m_invCellSizeX = m_invCellSizeZ = 1.0f;
    const int poolSize = dtMax(1, dtMin(maxItems, 65535));
    // bucketOf masks with the size minus one, which needs a power of two: 1000 items give 1024
    // buckets.
    const int buckets = int(dtNextPow2(unsigned(poolSize)));
    m_buckets = static_cast<unsigned short*>(dtAlloc(int(sizeof(unsigned short)) * buckets));
    m_pool = static_cast<Item*>(dtAlloc(int(sizeof(Item)) * poolSize));
    if (m_buckets == nullptr || m_pool == nullptr)
        return false;
    m_bucketsSize = buckets;
    m_poolSize = poolSize;
    clear();
    return true;
}

void dtProximityGrid::resetCellSize(float cellSizeX, float cellSizeZ)
{
    // Stored entries were placed with the old cell size, so they can't stay. Both sizes must be
    // nonzero.
    clear();
    m_invCellSizeX = 1.0f / cellSizeX;
    m_invCellSizeZ = 1.0f / cellSizeZ;
}

void dtProximityGrid::clear()
{
    // Bytes of 0xff make each 16-bit bucket equal to kEmpty.
    if (m_buckets != nullptr)
        std::memset(m_buckets, 0xff, sizeof(unsigned short) * size_t(m_bucketsSize));
    m_poolHead = 0;
    // The bounds start inverted, so the first item sets them and a query on an empty grid finds
    // nothing.
    m_bounds[0] = m_bounds[1] = 65535;
    m_bounds[2] = m_bounds[3] = -65535;
}

// Different cells can share a bucket, so readers must compare the cell stored in each entry. The
// unsigned casts make negative cells wrap in a defined way.
int dtProximityGrid::bucketOf(int x, int y) const
{
    const unsigned int h = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u);
    return int(h & unsigned(m_bucketsSize - 1));
}

// An item takes one entry for each cell it covers: a 3 by 2 rectangle uses six. The pool size must
// allow for that, since cells left over when it is full get no entry.
void dtProximityGrid::addItem(unsigned short id, float minx, float minz, float maxx, float maxz)
{
    if (m_pool == nullptr)
        return;
    const int iminx = CellIndex(minx * m_invCellSizeX);
    const int iminy = CellIndex(minz * m_invCellSizeZ);
    const int imaxx = CellIndex(maxx * m_invCellSizeX);
    const int imaxy = CellIndex(maxz * m_invCellSizeZ);
    m_bounds[0] = dtMin(m_bounds[0], iminx);
    m_bounds[1] = dtMin(m_bounds[1], iminy);
    m_bounds[2] = dtMax(m_bounds[2], imaxx);
    m_bounds[3] = dtMax(m_bounds[3], imaxy);
    for (int y = iminy; y <= imaxy; ++y)
    {
        for (int x = iminx; x <= imaxx; ++x)
        {
            if (m_poolHead >= m_poolSize)
                return;
            const int h = bucketOf(x, y);
            const unsigned short index = static_cast<unsigned short>(m_poolHead++);
            Item& item = m_pool[index];
            item.id = id;
            item.x = static_cast<short>(x);
            item.y = static_cast<short>(y);
            item.next = m_buckets[h];
            m_buckets[h] = index;
        }
    }
}

bool dtProximityGrid::SeenIds::insert(unsigned short id)
{
    // Slots hold id + 1, 0 when empty; at most a quarter of them are ever taken.
    const unsigned int key = unsigned(id) + 1;
    // The top eight bits of the product choose a start slot from 0 to 255. On a collision the
    // search goes on to the next slot and wraps at the end; a free slot ends it.
    for (unsigned int slot = (key * 2654435761u) >> 24;; slot = (slot + 1) & (kSlots - 1))
    {
        if (slots[slot] == key)
            return false;
        if (slots[slot] == 0)
        {
            slots[slot] = key;
            return true;
        }
    }
}

// Adds to the ids already found and returns the new count. The set, when given, finds duplicates;
// otherwise unique asks for a scan of the list.
int dtProximityGrid::appendCellItems(int x, int y, unsigned short* ids, int n, int maxIds, bool unique, SeenIds* seen) const
{
    const short sx = static_cast<short>(x), sy = static_cast<short>(y);
    for (unsigned short i = m_buckets[bucketOf(x, y)]; i != kEmpty && n < maxIds; i = m_pool[i].next)
    {
        const Item& item = m_pool[i];
        if (item.x != sx || item.y != sy)
            continue;
        bool taken = false;
        if (seen != nullptr)
            taken = !seen->insert(item.id);
        else
            for (int k = 0; unique && k < n && !taken; ++k)
                taken = ids[k] == item.id;
        if (!taken)
            ids[n++] = item.id;
    }
    return n;
}

int dtProximityGrid::queryItems(float minx, float minz, float maxx, float maxz, unsigned short* ids, int maxIds) const
{
    if (m_pool == nullptr || maxIds <= 0)
        return 0;
    // Limiting the area to cells in use keeps a huge query from walking empty space.
    const int iminx = dtMax(CellIndex(minx * m_invCellSizeX), m_bounds[0]);
    const int iminy = dtMax(CellIndex(minz * m_invCellSizeZ), m_bounds[1]);
    const int imaxx = dtMin(CellIndex(maxx * m_invCellSizeX), m_bounds[2]);
    const int imaxy = dtMin(CellIndex(maxz * m_invCellSizeZ), m_bounds[3]);
    if (iminx > imaxx || iminy > imaxy)
        return 0;
    // One cell needs no duplicate check, as addItem enters an item once per cell.
    if (iminx == imaxx && iminy == imaxy)
        return appendCellItems(iminx, iminy, ids, 0, maxIds, false, nullptr);
    SeenIds seenIds;
    SeenIds* seen = nullptr;
    if (maxIds <= SeenIds::kMaxSetIds)
    {
        std::memset(seenIds.slots, 0, sizeof(seenIds.slots));
        seen = &seenIds;
    }

    // A square spiral from the middle cell, so that a capped result keeps the nearest items.
    const long long width = (long long)imaxx - iminx + 1, height = (long long)imaxy - iminy + 1;
    // An odd side centres the square on the middle cell and still covers even extents. Cells 0 to
    // 3 have width 4, so side 5 around cell 1 spans -1 to 3.
    const long long side = dtMax(width | 1, height | 1);
    const int cx = int(((long long)iminx + imaxx) / 2), cy = int(((long long)iminy + imaxy) / 2);
    int n = 0;
    int dx = 0, dy = 0, sx = 0, sy = -1;
    for (long long step = 0; step < side * side && n < maxIds; ++step)
    {
        const long long x = (long long)cx + dx, y = (long long)cy + dy;
        if (x >= iminx && x <= imaxx && y >= iminy && y <= imaxy)
            n = appendCellItems(int(x), int(y), ids, n, maxIds, true, seen);
        // Turns the direction at the corners of the spiral. The offsets run (0,0), (1,0), (1,1),
        // (0,1), (-1,1), (-1,0), (-1,-1), (0,-1), (1,-1), and then (2,-1) opens the next ring.
        if (dx == dy || (dx < 0 && dy == -dx) || (dx > 0 && dx + dy == 1))
        {
            const int t = sx;
            sx = -sy;
            sy = t;
        }
        dx += sx;
        dy += sy;
    }
    return n;
}

// Counts entries, passing over those of other cells in the same bucket.
int dtProximityGrid::getItemCountAt(int x, int y) const
{
    if (m_pool == nullptr)
        return 0;
    int n = 0;
    for (unsigned short i = m_buckets[bucketOf(x, y)]; i != kEmpty; i = m_pool[i].next)
        if (m_pool[i].x == x && m_pool[i].y == y)
            ++n;
    return n;
}

void dtProximityGrid::getCellSize(float* out) const
{
    out[0] = 1.0f / m_invCellSizeX;
    out[1] = 1.0f / m_invCellSizeZ;
}

// Order is least x, least z, greatest x, greatest z, in cells; an empty grid gives 65535 and
// -65535.
void dtProximityGrid::getBounds(int* out) const
{
    out[0] = m_bounds[0];
    out[1] = m_bounds[1];
    out[2] = m_bounds[2];
    out[3] = m_bounds[3];
}
