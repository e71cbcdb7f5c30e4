/*
 * Merges duplicate vertices and reports where each old vertex went. WeldVertices compares whole
 * vertices channel by channel within a tolerance: it sorts them along one direction so that only
 * near neighbours are compared, and returns a remap with the list of kept vertices, leaving the
 * vertex data alone. WeldVertexArray instead looks for exactly equal positions through a hash
 * table, and compacts the positions, weights and triangle indices in place.
 */
#include "Runtime/Misc/MeshWelding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/Mesh/MeshSkinningData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/LogAssert.h"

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
    // A sign bit affects only bit 31 of the sum, as 11 and 17 are odd, and the mask drops that
    // bit. So 0.0 and -0.0, which compare equal but differ in their bits, land in the same bucket.
    const uint32_t h = (Bits(v.x) + 11u * Bits(v.y) - 17u * Bits(v.z)) & 0x7FFFFFFFu;
    // Round floats have zeros in their low bits, so higher bits are folded down before masking.
    // For (1, 0, 0), h is 0x3F800000; folding gives 0x3F83F8FE, which is bucket 6 with a mask of 7
    // instead of bucket 0.
    return (h ^ (h >> 12) ^ (h >> 22)) & mask;
}

// A fixed direction of unit length: vertices near each other project near each other.
const float kWeldDirection[3] = {0.5546361f, 0.5866002f, 0.5901517f};

struct WeldSortKey
{
    float key;
    uint32_t vertex;
    // Equal keys are ordered by vertex index, so the result does not depend on how std::sort
    // treats ties.
    bool operator<(const WeldSortKey& other) const { return key < other.key || (key == other.key && vertex < other.vertex); }
};

float ReadWeldFloat(const uint8_t* p)
{
    // Copied with memcpy because vertex data need not be aligned for a float.
    float f;
    std::memcpy(&f, p, sizeof(f));
    return f;
}

bool ChannelValuesEqual(const WeldVerticesChannel& channel, uint32_t a, uint32_t b)
{
    const uint8_t* pa = channel.data + channel.stride * a;
    const uint8_t* pb = channel.data + channel.stride * b;
    switch (channel.format)
    {
        case kChannelFormatFloat:
        {
            float distance = 0.0f;
            for (uint64_t k = 0; k < channel.length; ++k)
            {
                const float d = ReadWeldFloat(pa + 4 * k) - ReadWeldFloat(pb + 4 * k);
                distance += d * d;
            }
            // The tolerance bounds the distance of the whole value, not of each component. With a
            // tolerance of 5, differences of 3 and 4 match (25 <= 25), but 4 and 4 do not (32 >
            // 25).
            return distance <= channel.tolerance * channel.tolerance;
        }
        case kChannelFormatColor:
        case kChannelFormatByte:
            return std::memcmp(pa, pb, size_t(channel.length)) == 0;
        // Half and 32-bit values are compared exactly: counting them equal would weld
        // vertices whose texture coordinates or indices differ.
        case kChannelFormatHalf:
            return std::memcmp(pa, pb, size_t(channel.length) * 2) == 0;
        case kChannelFormatUInt32:
            return std::memcmp(pa, pb, size_t(channel.length) * 4) == 0;
        default:
            // An unknown format is reported and does not keep the two vertices apart; the other
            // channels decide.
            ErrorString("Unsupported channel type in WeldVertices");
            return true;
    }
}

bool VerticesEqual(const WeldVerticesInput& input, uint32_t a, uint32_t b)
{
    for (const WeldVerticesChannel& channel : input.channels)
        if (!ChannelValuesEqual(channel, a, b))
            return false;
    return true;
}
}

void WeldVertices(const WeldVerticesInput& input, WeldVerticesOutput& output)
{
    // The sort key reads three floats per vertex and the search window uses this channel's
    // tolerance, so any other first channel is refused and the output stays as it was.
    if (input.channels.empty() || input.channels[0].format != kChannelFormatFloat || input.channels[0].length != 3)
    {
        ErrorString("WeldVertices expects float3 positions as first channel");
        return;
    }
    const WeldVerticesChannel& positions = input.channels[0];
    const uint32_t count = input.vertexCount;
    dynamic_array<WeldSortKey> sorted(kMemTempAlloc);
    sorted.resize_uninitialized(count);
    for (uint32_t v = 0; v < count; ++v)
    {
        const uint8_t* p = positions.data + positions.stride * v;
        sorted[v].key = ReadWeldFloat(p) * kWeldDirection[0] + ReadWeldFloat(p + 4) * kWeldDirection[1] + ReadWeldFloat(p + 8) * kWeldDirection[2];
        sorted[v].vertex = v;
    }
    std::sort(sorted.begin(), sorted.end());

    const uint32_t kUnassigned = 0xFFFFFFFFu;
    dynamic_array<uint32_t> group(kMemTempAlloc);
    group.resize_initialized(count, kUnassigned);
    dynamic_array<uint32_t> representative(kMemTempAlloc);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t reference = sorted[i].vertex;
        if (group[reference] != kUnassigned)
            continue;
        const uint32_t g = uint32_t(representative.size());
        group[reference] = g;
        uint32_t smallest = reference;
        // The direction has unit length, so two keys never differ by more than the distance
        // between their points, apart from rounding. Once the gap exceeds the tolerance, no later
        // vertex can match and the search stops.
        for (uint32_t j = i + 1; j < count && sorted[j].key - sorted[i].key <= positions.tolerance; ++j)
        {
            const uint32_t other = sorted[j].vertex;
            // Candidates are compared with the reference, not with each other, so matches do not
            // chain. For points at 0, 0.75 and 1.5 along the direction and a tolerance of 1, the
            // first takes the second, and the third starts its own group.
            if (!VerticesEqual(input, reference, other))
                continue;
            group[other] = g;
            smallest = std::min(smallest, other);
        }
        representative.push_back(smallest);
    }

    // Welded vertices in the order of their representatives.
    dynamic_array<uint32_t> order(kMemTempAlloc);
    order.resize_uninitialized(representative.size());
    for (uint32_t g = 0; g < order.size(); ++g)
        order[g] = g;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return representative[a] < representative[b]; });
    dynamic_array<uint32_t> rank(kMemTempAlloc);
    rank.resize_uninitialized(order.size());
    output.keptVertices.resize_uninitialized(order.size());
    // rank is the inverse of order and turns a group number into its output index. With
    // representatives {4, 0, 2}, order is {1, 2, 0}, keptVertices is {0, 2, 4}, and vertices of
    // group 0 are remapped to 2.
    for (uint32_t r = 0; r < order.size(); ++r)
    {
        rank[order[r]] = r;
        output.keptVertices[r] = representative[order[r]];
    }
    output.remap.resize_uninitialized(count);
    for (uint32_t v = 0; v < count; ++v)
        output.remap[v] = rank[group[v]];
}

void WeldVertices(const VertexDataInfo& vertexData, const dynamic_array<uint32_t>& extra, float tolerance, WeldVerticesOutput& output)
{
    WeldVerticesInput input;
    input.vertexCount = vertexData.GetVertexCount();
    // Channels are added in index order and absent ones are skipped, so the first one present must
    // be the float3 positions that the other overload demands.
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = vertexData.GetChannel(c);
        if (info.dimension == 0 || vertexData.GetDataPtr() == nullptr)
            continue;
        const StreamInfo& stream = vertexData.GetStream(info.stream);
        WeldVerticesChannel channel;
        channel.format = info.format;
        channel.length = info.dimension;
        channel.data = vertexData.GetDataPtr() + stream.offset + info.offset;
        channel.stride = stream.stride;
        channel.tolerance = tolerance;
        input.channels.push_back(channel);
    }
    // The extra values take part only when there is one per vertex. They are compared as four raw
    // bytes, so vertices with different values stay apart whatever the tolerance is.
    if (extra.size() == input.vertexCount)
    {
        WeldVerticesChannel channel;
        channel.format = kChannelFormatByte;
        channel.length = 4;
        channel.data = reinterpret_cast<const uint8_t*>(extra.data());
        channel.stride = 4;
        channel.tolerance = 0.0f;
        input.channels.push_back(channel);
    }
    WeldVertices(input, output);
}

bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<BoneInfluence, 16>& boneWeights, dynamic_array<uint16_t>& triangles,
                     dynamic_array<uint16_t>& remap)
{
    const size_t count = positions.size();
    // Weights that do not cover every vertex are not compared (nor moved).
    const bool withWeights = !boneWeights.empty() && boneWeights.size() == count;
    // A power of two lets size - 1 serve as the bucket mask: 5 vertices give 8 buckets, and no
    // vertices give 1.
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
        // Taken by value, as the arrays are compacted while they are read. Since kept never
        // exceeds j, a write cannot reach a vertex that is still to be read.
        const Vector3f v = positions[j];
        const uint32_t bucket = BucketOf(v, size - 1);
        int match = -1;
        for (int k = heads[bucket]; k != -1; k = next[k])
        {
            const Vector3f& w = positions[k];
            if (!(w.x == v.x && w.y == v.y && w.z == v.z))
                continue;
            if (withWeights)
            {
                const BoneInfluence& a = boneWeights[k];
                const BoneInfluence& b = boneWeights[j];
                bool same = true;
                // Influences are compared slot by slot, so the same bones in another order do not
                // match.
                for (int i = 0; i < 4 && same; ++i)
                    same = std::fabs(a.weight[i] - b.weight[i]) <= 0.000001f && a.boneIndex[i] == b.boneIndex[i];
                if (!same)
                    continue;
            }
            match = k;
            break;
        }
        if (match != -1)
        {
            // Kept indices are stored in 16 bits, so the remap needs them to stay within 65535.
            remap[j] = static_cast<uint16_t>(match);
            continue;
        }
        positions[kept] = v;
        if (withWeights)
            boneWeights[kept] = boneWeights[j];
        // The chains link kept indices, not source indices, so they stay valid against the
        // compacted arrays.
        next[kept] = heads[bucket];
        heads[bucket] = static_cast<int>(kept);
        remap[j] = static_cast<uint16_t>(kept);
        ++kept;
    }
    // Without duplicates the remap is the identity and the triangles need no change. An empty
    // array ends here too.
    if (kept == count)
        return false;
    positions.resize_uninitialized(kept);
    if (withWeights)
        boneWeights.resize_uninitialized(kept);
    for (uint16_t& index : triangles)
        index = index < count ? remap[index] : index;
    return true;
}

bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& triangles, dynamic_array<uint16_t>& remap)
{
    // An empty weight array switches the weight comparison off, so positions alone decide.
    dynamic_array<BoneInfluence, 16> none(kMemTempAlloc);
    return WeldVertexArray(positions, none, triangles, remap);
}
