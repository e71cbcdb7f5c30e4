#pragma once

// The spatial hash in which the crowd finds agents and obstacles near a point: items
// are 16-bit ids entered into every cell their rectangle covers. Written on the main
// thread, read by any number of jobs while it does not change.

class dtProximityGrid
{
public:
    dtProximityGrid();
    ~dtProximityGrid();
    dtProximityGrid(const dtProximityGrid&) = delete;
    dtProximityGrid& operator=(const dtProximityGrid&) = delete;

    bool init(int maxItems);
    void resetCellSize(float cellSizeX, float cellSizeZ);
    void clear();
    void addItem(unsigned short id, float minx, float minz, float maxx, float maxz);
    // Over one cell every entry of the cell; over several each id once, nearest cells first.
    int queryItems(float minx, float minz, float maxx, float maxz, unsigned short* ids, int maxIds) const;
    int getItemCountAt(int x, int y) const;
    void getCellSize(float* out) const;
    void getBounds(int* out) const;
    int getMaxItems() const { return m_poolSize; }

private:
    struct Item
    {
        unsigned short id;
        unsigned short next;
        short x;
        short y;
    };

    // The ids a query has taken, for a result of at most kMaxSetIds; larger ones scan what they took.
    struct SeenIds
    {
        enum { kSlots = 256, kMaxSetIds = 64 };
        unsigned int slots[kSlots];
        // True when the id was not yet in the set; it is now.
        bool insert(unsigned short id);
    };

    int bucketOf(int x, int y) const;
    int appendCellItems(int x, int y, unsigned short* ids, int n, int maxIds, bool unique, SeenIds* seen) const;

    float m_invCellSizeX;
    float m_invCellSizeZ;
    Item* m_pool;
    int m_poolHead;
    int m_poolSize;
    unsigned short* m_buckets;
    int m_bucketsSize;
    int m_bounds[4];
};

dtProximityGrid* dtAllocProximityGrid();
void dtFreeProximityGrid(dtProximityGrid* grid);
