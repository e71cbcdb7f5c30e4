#pragma once

// The draw order of the passes the forward and vertex-lit loops emit: keys compared in
// order, the first difference decides. Transparent passes go back to front before state;
// opaque ones by state, nearer first at the end. The vertex-lit order keys only the
// static lightmap index, takes static batches ascending and has no shader key.

#include <cstdint>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"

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
