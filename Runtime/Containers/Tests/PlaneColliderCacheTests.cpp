/*
 * Checks the key's exact make-up, then the cache's behaviour through Replace and Find: which
 * positions and directions share an entry, what a second store does, and whether the key set aside
 * for empty slots can still hold a plane. Expected hashes are computed straight from
 * MurmurHash64A, so a change to the seed, the byte order or the face numbers fails here.
 */
#include "Runtime/Containers/PlaneColliderCache.h"
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include "External/MurmurHash/MurmurHash2.h"

TEST(PlaneColliderCacheTest, KeyIsTheCellHashXorTheFace)
{
    // The cell (1, -2, 3) as three 32-bit values, low byte first.
    uint8_t bytes[12] = { 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0 };
    uint64_t cellHash = MurmurHash64A(bytes, 12, 0xDEADBEEF186726FEull);
    EXPECT_EQ(PlaneColliderCache_dense_hashmap::HashCell(1, -2, 3), cellHash);
    // Cell size 2: x 2.5 -> 1, y -9 / 8 -> -2, z 7.9 -> 3.
    const Vector3f position(2.5f, -9.0f, 7.9f);
    // The last three cases pin the ties: x wins over y and z, y wins over z, and a zero velocity
    // falls to face 1.
    struct Case { Vector3f velocity; uint64_t face; };
    const Case kCases[] = {
        { Vector3f(1, 0, 0), 0 }, { Vector3f(-1, 0.5f, 0), 1 }, { Vector3f(0, 2, 1), 2 },
        { Vector3f(0.5f, -2, 0), 3 }, { Vector3f(0, 1, 3), 4 }, { Vector3f(0, 0, -1), 5 },
        { Vector3f(1, 1, 1), 0 }, { Vector3f(0, 1, 1), 2 }, { Vector3f(0, 0, 0), 1 },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(PlaneColliderCache_dense_hashmap::ComputeKey(position, c.velocity, 2.0f), cellHash ^ c.face)
            << c.velocity.x << " " << c.velocity.y << " " << c.velocity.z;
}

TEST(PlaneColliderCacheTest, StoresByCellAndDirection)
{
    PlaneColliderCache_dense_hashmap cache;
    Plane plane;
    int a = 0, b = 0;
    EXPECT_FALSE(cache.Find(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1, 0, 0), plane, a, b, 1.0f));

    cache.Replace(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0, 1, 0), Plane(0, 1, 0, -2), 11, 12, 1.0f);
    // Same cell (cells are four times taller), mostly +y: the same key.
    ASSERT_TRUE(cache.Find(Vector3f(0.9f, 3.5f, 0.1f), Vector3f(0.3f, 1, 0), plane, a, b, 1.0f));
    EXPECT_EQ(plane.distance, -2.0f);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(b, 12);
    // The opposite direction is face 3 instead of 2, so the same cell misses.
    EXPECT_FALSE(cache.Find(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0, -1, 0), plane, a, b, 1.0f));
    // Height 4.5 / 4 floors to cell 1, whereas 3.5 / 4 above still gave cell 0.
    EXPECT_FALSE(cache.Find(Vector3f(0.5f, 4.5f, 0.5f), Vector3f(0, 1, 0), plane, a, b, 1.0f));

    // Cell and face match the first store and speed plays no part in the key, so this replaces
    // that entry.
    cache.Replace(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(0, 5, 0), Plane(1, 0, 0, 3), 21, 22, 1.0f);
    ASSERT_TRUE(cache.Find(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0, 1, 0), plane, a, b, 1.0f));
    EXPECT_EQ(plane.distance, 3.0f);
    EXPECT_EQ(a, 21);
}

TEST(PlaneColliderCacheTest, PlusAndMinusXInOneCellAreDifferentEntries)
{
    PlaneColliderCache_dense_hashmap cache;
    // Both x positions floor to cell 0, so only the face, 0 against 1, keeps the entries apart.
    cache.Replace(Vector3f(0.2f, 0, 0), Vector3f(1, 0, 0), Plane(1, 0, 0, 1), 1, 1, 1.0f);
    cache.Replace(Vector3f(0.7f, 0, 0), Vector3f(-1, 0, 0), Plane(-1, 0, 0, 2), 2, 2, 1.0f);
    Plane plane;
    int a = 0, b = 0;
    ASSERT_TRUE(cache.Find(Vector3f(0.5f, 0, 0), Vector3f(1, 0, 0), plane, a, b, 1.0f));
    EXPECT_EQ(a, 1);
    ASSERT_TRUE(cache.Find(Vector3f(0.5f, 0, 0), Vector3f(-1, 0, 0), plane, a, b, 1.0f));
    EXPECT_EQ(a, 2);
}

// The origin cell moving +x and the far-out (or NaN) cell moving +x have the keys
// the table reserves for its own bookkeeping; both must still be stored.
TEST(PlaneColliderCacheTest, CellsWhoseKeysTheTableReservesAreStored)
{
    PlaneColliderCache_dense_hashmap cache;
    // NaN and -1e30 both become INT_MIN on each axis. With +x as face 0, their key is the table's
    // empty key, which sends them to the separate entry.
    const Vector3f kPositions[] = { Vector3f(0.5f, 0.5f, 0.5f), Vector3f(NAN, NAN, NAN), Vector3f(-1e30f, -1e30f, -1e30f) };
    int id = 100;
    for (const Vector3f& p : kPositions)
        cache.Replace(p, Vector3f(1, 0, 0), Plane(0, 0, 1, (float)id), id, id, 1.0f), ++id;
    Plane plane;
    int a = 0, b = 0;
    ASSERT_TRUE(cache.Find(kPositions[0], Vector3f(1, 0, 0), plane, a, b, 1.0f));
    EXPECT_EQ(a, 100);
    ASSERT_TRUE(cache.Find(kPositions[1], Vector3f(1, 0, 0), plane, a, b, 1.0f));
    // The third store, id 102, overwrote the second, id 101, under the shared key.
    EXPECT_EQ(a, 102) << "NaN and far-out positions share the lowest cell";
    // A thousand more cells make the table grow, and an entry from the middle must still be found:
    // 500.5 floors to cell 500.
    for (int i = 0; i < 1000; ++i)
        cache.Replace(Vector3f((float)i, 0, 0), Vector3f(0, 0, 1), Plane(0, 0, 1, 0), i, i, 1.0f);
    ASSERT_TRUE(cache.Find(Vector3f(500.5f, 0, 0), Vector3f(0, 0, 1), plane, a, b, 1.0f));
    EXPECT_EQ(a, 500);
}
