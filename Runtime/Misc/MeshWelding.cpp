#include "Runtime/Misc/MeshWelding.h"

#include <cstring>

namespace
{
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t BucketOf(const Vector3f& v, uint32_t mask)
{
    const uint32_t h = (Bits(v.x) + 11u * Bits(v.y) - 17u * Bits(v.z)) & 0x7FFFFFFFu;
    return (h ^ (h >> 12) ^ (h >> 22)) & mask;
}
}

bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& triangles, dynamic_array<uint16_t>& remap)
{
    const size_t count = positions.size();
    uint32_t size = 1;
    while (size < count)
        size <<= 1;
    dynamic_array<int> heads(kMemTempAlloc);
    heads.resize_initialized(size, -1);
    dynamic_array<int> next(kMemTempAlloc);
    next.resize_uninitialized(count);
    remap.resize_uninitialized(count);
    size_t kept = 0;
    for (size_t j = 0; j < count; ++j)
    {
        const Vector3f v = positions[j];
        const uint32_t bucket = BucketOf(v, size - 1);
        int match = -1;
        for (int k = heads[bucket]; k != -1; k = next[k])
        {
            const Vector3f& w = positions[k];
            if (w.x == v.x && w.y == v.y && w.z == v.z)
            {
                match = k;
                break;
            }
        }
        if (match != -1)
        {
            remap[j] = static_cast<uint16_t>(match);
            continue;
        }
        positions[kept] = v;
        next[kept] = heads[bucket];
        heads[bucket] = static_cast<int>(kept);
        remap[j] = static_cast<uint16_t>(kept);
        ++kept;
    }
    if (kept == count)
        return false;
    positions.resize_uninitialized(kept);
    for (uint16_t& index : triangles)
        index = index < count ? remap[index] : index;
    return true;
}
