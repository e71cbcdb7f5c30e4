/*
 * Orders the emitted passes in place before they are drawn. The opaque forward passes are packed
 * into integer keys, sorted and copied back, while transparent and vertex-lit passes go through a
 * comparator that looks up both records on each comparison. Both routes end on the record index,
 * so the result does not depend on how std::sort treats equal elements.
 */
#include "Runtime/Camera/RenderLoops/ForwardPassOrder.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
    // The opaque order packed into words compared one after another, so the sort reads
    // contiguous keys instead of chasing every record again on each comparison: layer,
    // queue, first pass, coarse distance; lightmaps, static batch (descending); shader,
    // material; pass, distance (nearer first); priority (descending), record index.
    struct OpaquePassKey
    {
        uint64_t words[5];
        RenderPassData pass;

        bool operator<(const OpaquePassKey& o) const
        {
            for (int i = 0; i < 5; ++i)
                if (words[i] != o.words[i])
                    return words[i] < o.words[i];
            return false;
        }
    };

    // Flipping the top bit makes unsigned comparison follow signed order: -1 becomes 0x7FFFFFFF, 0
    // becomes 0x80000000 and 1 becomes 0x80000001.
    uint32_t Biased(int32_t value) { return uint32_t(value) ^ 0x80000000u; }

    // Float bits mapped so that unsigned comparison follows the float order (-0 as 0).
    uint32_t OrderedBits(float value)
    {
        // Both zeros compare equal here, so -0 is replaced by +0; otherwise their bits would give
        // two different keys for equal distances.
        if (value == 0.0f)
            value = 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        // Negative floats are inverted because their bits grow with magnitude; the others only get
        // the top bit. So -2 gives 0x3FFFFFFF, -1 gives 0x407FFFFF, 1 gives 0xBF800000 and 2 gives
        // 0xC0000000, in rising order.
        return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    }

    // The words compare as unsigned numbers, so signed values are biased first, and a value that
    // sorts descending is inverted or subtracted from its maximum.
    OpaquePassKey MakeOpaquePassKey(const RenderPassData& pass, const RenderObjectData& r)
    {
        OpaquePassKey key;
        // Adding 0x8000 moves a queue index of -32768 to 32767 onto 0 to 65535, which just fills
        // its 16 bits. The coarse distance has to stay below 256, or it would spill into the
        // first-pass bit.
        key.words[0] = uint64_t(r.sortingLayerKey) << 32 | uint64_t(uint32_t(int32_t(r.queueIndex) + 0x8000)) << 16 |
                       uint64_t(pass.IsFirstPass() ? 0 : 1) << 8 | CoarseSortDistance(r.sortDistance);
        // The inversion puts higher batch indices first: 5 becomes 0x7FFFFFFA and 0 becomes
        // 0x7FFFFFFF, so objects with batch index 0 follow those with positive ones.
        key.words[1] = uint64_t(r.lightmapIndices) << 32 | uint64_t(~Biased(r.staticBatchIndex));
        key.words[2] = uint64_t(Biased(InstanceIDOrZero(r.shader))) << 32 | uint64_t(Biased(InstanceIDOrZero(r.material)));
        // A larger sortDistance means nearer, so the inverted bits put near objects first within
        // the same state.
        key.words[3] = uint64_t(uint32_t(pass.GetPassIndex())) << 32 | uint64_t(~OrderedBits(r.sortDistance));
        key.words[4] = uint64_t(0xFFFFu - r.distanceSortPriority) << 32 | uint64_t(uint32_t(pass.recordIndex));
        key.pass = pass;
        return key;
    }

    // Keys compared in order, the first difference decides. Transparent passes go back
    // to front before state; opaque ones by state, nearer first at the end.
    struct ForwardPassLess
    {
        const RenderObjectData* records;
        bool opaque;
        bool vertexLit;

        bool operator()(const RenderPassData& pa, const RenderPassData& pb) const
        {
            const RenderObjectData& a = records[pa.recordIndex];
            const RenderObjectData& b = records[pb.recordIndex];
            if (a.sortingLayerKey != b.sortingLayerKey)
                return a.sortingLayerKey < b.sortingLayerKey;
            if (a.queueIndex != b.queueIndex)
                return a.queueIndex < b.queueIndex;
            if (!opaque)
            {
                // Smaller values are farther away, so ascending order draws back to front. This
                // comes before any state key because blending depends on draw order.
                if (a.sortDistance != b.sortDistance)
                    return a.sortDistance < b.sortDistance;
                if (a.distanceSortPriority != b.distanceSortPriority)
                    return a.distanceSortPriority < b.distanceSortPriority;
                if (a.sourceMaterialIndex != b.sourceMaterialIndex)
                    return a.sourceMaterialIndex < b.sourceMaterialIndex;
            }
            if (pa.IsFirstPass() != pb.IsFirstPass())
                return pa.IsFirstPass();
            const uint32_t ca = CoarseSortDistance(a.sortDistance), cb = CoarseSortDistance(b.sortDistance);
            if (ca != cb)
                return ca < cb;
            // Vertex-lit passes compare just the low 16 bits, so objects that differ only in the
            // upper half still count as equal here.
            const uint32_t lightmapMask = vertexLit ? 0xFFFFu : 0xFFFFFFFFu;
            if ((a.lightmapIndices & lightmapMask) != (b.lightmapIndices & lightmapMask))
                return (a.lightmapIndices & lightmapMask) < (b.lightmapIndices & lightmapMask);
            if (a.staticBatchIndex != b.staticBatchIndex)
                return vertexLit ? a.staticBatchIndex < b.staticBatchIndex : a.staticBatchIndex > b.staticBatchIndex;
            if (!vertexLit && a.shader != b.shader)
                return InstanceIDOrZero(a.shader) < InstanceIDOrZero(b.shader);
            if (a.material != b.material)
                return InstanceIDOrZero(a.material) < InstanceIDOrZero(b.material);
            if (pa.GetPassIndex() != pb.GetPassIndex())
                return pa.GetPassIndex() < pb.GetPassIndex();
            // Only the vertex-lit sort gets here with opaque set, as opaque forward passes use the
            // packed keys.
            if (opaque)
            {
                if (a.sortDistance != b.sortDistance)
                    return a.sortDistance > b.sortDistance;
                if (a.distanceSortPriority != b.distanceSortPriority)
                    return a.distanceSortPriority > b.distanceSortPriority;
            }
            return pa.recordIndex < pb.recordIndex;
        }
    };
}

void SortForwardPasses(RenderPassDataContainer& passes, const RenderObjectDataContainer& records, bool opaque)
{
    if (opaque)
    {
        dynamic_array<OpaquePassKey> keys(kMemTempAlloc);
        // The slots start uninitialized; the next loop writes each of them before the sort reads
        // any.
        keys.resize_uninitialized(passes.size());
        for (size_t i = 0; i < passes.size(); ++i)
            keys[i] = MakeOpaquePassKey(passes[i], records[passes[i].recordIndex]);
        std::sort(keys.begin(), keys.end());
        for (size_t i = 0; i < passes.size(); ++i)
            passes[i] = keys[i].pass;
    }
    else
        std::sort(passes.begin(), passes.end(), ForwardPassLess{records.data(), false, false});
}

void SortVertexLitPasses(RenderPassDataContainer& passes, const RenderObjectDataContainer& records, bool opaque)
{
    std::sort(passes.begin(), passes.end(), ForwardPassLess{records.data(), opaque, true});
}
