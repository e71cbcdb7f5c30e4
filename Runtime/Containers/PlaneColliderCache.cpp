/*
 * Turns a position and a velocity into one 64-bit key and stores or looks up a collision plane
 * under it. Replace and Find both go through ComputeKey, so they meet only when given the same
 * cell size. The key that marks empty table slots is diverted to a separate entry on both paths.
 */
#include "Runtime/Containers/PlaneColliderCache.h"
#include <climits>
#include <cmath>
#include <cstring>
#include "External/MurmurHash/MurmurHash2.h"

static const uint64_t kCellHashSeed = 0xDEADBEEF186726FEull;

// The conversion the processor makes: values out of range and NaN give INT_MIN.
static int FloorToCell(float value)
{
    float floored = std::floor(value);
    // The test is negated so that NaN, which fails every ordered comparison, also takes this
    // branch; casting such values to int would be undefined.
    if (!(floored >= -2147483648.0f && floored < 2147483648.0f))
        return INT_MIN;
    return static_cast<int>(floored);
}

uint64_t PlaneColliderCache_dense_hashmap::HashCell(int x, int y, int z)
{
    uint8_t bytes[12];
    const int cell[3] = { x, y, z };
    for (int axis = 0; axis < 3; ++axis)
    {
        // Going through unsigned gives negative cells defined shifts, low byte first: -2 becomes
        // FE FF FF FF.
        uint32_t value = static_cast<uint32_t>(cell[axis]);
        for (int b = 0; b < 4; ++b)
            bytes[axis * 4 + b] = static_cast<uint8_t>(value >> (8 * b));
    }
    return MurmurHash64A(bytes, sizeof(bytes), kCellHashSeed);
}

uint64_t PlaneColliderCache_dense_hashmap::ComputeKey(const Vector3f& position, const Vector3f& velocity, float cellSize)
{
    uint64_t hash = HashCell(FloorToCell(position.x / cellSize), FloorToCell(position.y / (4.0f * cellSize)),
                             FloorToCell(position.z / cellSize));
    float ax = std::fabs(velocity.x), ay = std::fabs(velocity.y), az = std::fabs(velocity.z);
    uint64_t face;
    // Ties go to x before y and y before z, so (1, 1, 1) is face 0. A zero velocity also lands
    // here and, not being above 0, gets face 1.
    if (ax >= ay && ax >= az)
        face = velocity.x > 0.0f ? 0 : 1;
    else if (ay >= az)
        face = velocity.y > 0.0f ? 2 : 3;
    else
        face = velocity.z > 0.0f ? 4 : 5;
    // The face changes only the low three bits, which gives the six directions of a cell six
    // different keys.
    return hash ^ face;
}

// The table needs its empty key before the first insertion. The one chosen is the lowest cell's
// key with face 0, that is, moving mostly along +x.
PlaneColliderCache_dense_hashmap::PlaneColliderCache_dense_hashmap()
    : m_HasEmptyKeyEntry(false)
    , m_EmptyKeyEntry()
{
    // No deleted-slot key: nothing is erased, and a deleted key would be a key that
    // can never be stored.
    m_Map.set_empty_key(HashCell(INT_MIN, INT_MIN, INT_MIN));
}

void PlaneColliderCache_dense_hashmap::Replace(const Vector3f& position, const Vector3f& velocity, const Plane& plane,
                                               int colliderInstanceID, int rigidbodyOrColliderInstanceID, float cellSize)
{
    const PlaneData data = { plane, colliderInstanceID, rigidbodyOrColliderInstanceID };
    uint64_t key = ComputeKey(position, velocity, cellSize);
    if (key == m_Map.empty_key())
    {
        m_EmptyKeyEntry = data;
        m_HasEmptyKeyEntry = true;
        return;
    }
    // A key already present has its plane overwritten, so the latest ray cast wins.
    m_Map[key] = data;
}

bool PlaneColliderCache_dense_hashmap::Find(const Vector3f& position, const Vector3f& velocity, Plane& plane,
                                            int& colliderInstanceID, int& rigidbodyOrColliderInstanceID, float cellSize) const
{
    // An empty cache answers without hashing, but the separate entry must be checked too, since
    // the table does not count it.
    if (m_Map.empty() && !m_HasEmptyKeyEntry)
        return false;
    uint64_t key = ComputeKey(position, velocity, cellSize);
    const PlaneData* found = nullptr;
    if (key == m_Map.empty_key())
        found = m_HasEmptyKeyEntry ? &m_EmptyKeyEntry : nullptr;
    else
    {
        Map::const_iterator it = m_Map.find(key);
        if (it != m_Map.end())
            found = &it->second;
    }
    // On a miss the three outputs keep their old values.
    if (found == nullptr)
        return false;
    plane = found->m_Plane;
    colliderInstanceID = found->m_ColliderInstanceID;
    rigidbodyOrColliderInstanceID = found->m_RigidbodyOrColliderInstanceID;
    return true;
}
