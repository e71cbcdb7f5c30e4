/*
 * Narrows lists of node indices to the visible nodes or the shadow casters. Step 1 starts a list
 * from a range of nodes with cheap mask tests; step 2 and the plane tests then compact it in
 * place, reading node and bounds arrays that share one indexing. Shadow lists start from a plane
 * test over a range and are then filtered by light type. The loops do not check capacity, so a
 * list needs room for its whole range beforehand.
 */
#include "Runtime/Camera/Culling/CullingLoops.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Interfaces/IUmbra.h"

// A count of 0 gives a null array, which suits an empty range, as nothing is written then.
// reservedSize records the capacity, while size counts the entries in use.
void InitIndexList(IndexList& list, unsigned long count)
{
    list.indices = count != 0 ? static_cast<int*>(ORLIM_MALLOC_ALIGNED(kMemTempAlloc, count * sizeof(int), 16)) : nullptr;
    list.size = 0;
    list.reservedSize = static_cast<int>(count);
}

void DestroyIndexList(IndexList& list)
{
    if (list.indices != nullptr)
        ORLIM_FREE(kMemTempAlloc, list.indices);
    list = IndexList();
}

// The plain and the optimised planes are read by different tests, so planes should change only
// through here to keep both in step. count must not exceed the array's size.
void SetCullingPlanes(CullingParameters& parameters, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        parameters.cullingPlanes[i] = planes[i];
    parameters.cullingPlaneCount = count;
    PrepareOptimizedPlanes(parameters.cullingPlanes, count, parameters.optimizedCullingPlanes);
}

bool IsNodeVisibleFast(const SceneNode& node, const SceneCullingParameters& parameters)
{
    // Integer tests first: most invisible nodes go without their bounds being read.
    if ((parameters.cullingMask & (1u << (node.layer & 31))) == 0)
        return false;
    if (node.renderer == nullptr || node.disable)
        return false;
    if (node.lodIndexMask == 0)
        return true;
    // A node with LOD bits 2 shows under a group mask of 3, since 2 & 3 is 2, but not under 4,
    // where no bit is shared.
    const uint8_t lodMask = parameters.lodDataArray[node.lodGroupManagerIndex].masks[node.lodGroupIndex];
    return (node.lodIndexMask & lodMask) != 0;
}

bool IsNodeVisibleSlow(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters)
{
    const float distance = parameters.layerCullDistances[node.layer & 31];
    if (parameters.layerCull == kLayerCullingSpherical)
    {
        // In spherical mode 0 means no limit. Otherwise only the box's centre counts: with a
        // distance of 50, a centre 40 away passes, as 1600 <= 2500.
        if (distance == 0)
            return true;
        return SqrMagnitude(bounds.GetCenter() - parameters.position) <= distance * distance;
    }
    if (parameters.layerCull == kLayerCullingPlanar)
    {
        // Plane 5 lends its normal and the layer's value replaces its distance, so zero has no
        // special meaning in this mode. At least six planes must have been set.
        const Plane farPlane(parameters.cullingPlanes[5].normal, distance);
        return IntersectAABBPlaneBounds(bounds, &farPlane, 1);
    }
    return true;
}

bool IsNodeVisible(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters)
{
    return IsNodeVisibleFast(node, parameters) && IsNodeVisibleSlow(node, bounds, parameters);
}

// Replaces whatever the list held with indices from begin up to, but not including, end. For 10 to
// 14 with nodes 11 and 13 passing, it ends as 11, 13 with size 2.
void ProcessIndexListIsNodeVisibleStep1(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                        unsigned long begin, unsigned long end, IndexList& list)
{
    int kept = 0;
    for (unsigned long i = begin; i < end; ++i)
        if (IsNodeVisibleFast(nodes[i], parameters))
            list.indices[kept++] = static_cast<int>(i);
    list.size = kept;
}

namespace
{
    // Keeps the order and needs no second buffer: kept never passes i, so no unread entry is
    // overwritten. From 4, 7, 9 with 7 refused, 4, 9 remain.
    template<class Keep> void FilterInPlace(IndexList& list, Keep keep)
    {
        int kept = 0;
        for (int i = 0; i < list.size; ++i)
        {
            const int index = list.indices[i];
            if (keep(index))
                list.indices[kept++] = index;
        }
        list.size = kept;
    }
}

void ProcessIndexListIsNodeVisibleStep2(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                        const AABB* bounds, IndexList& list)
{
    FilterInPlace(list, [&](int i) { return IsNodeVisibleSlow(nodes[i], bounds[i], parameters); });
}

// Includes the fast tests, for lists that did not come through step 1.
void ProcessIndexListIsNodeVisibleInOut(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                        const AABB* bounds, IndexList& list)
{
    FilterInPlace(list, [&](int i) { return IsNodeVisible(nodes[i], bounds[i], parameters); });
}

void CullObjectsWithoutUmbra(const SceneCullingParameters& parameters, const AABB* bounds, IndexList& list)
{
    FilterInPlace(list, [&](int i) {
        return IntersectAABBPlaneBoundsOptimized(bounds[i], parameters.optimizedCullingPlanes, parameters.cullingPlaneCount);
    });
}

void CullDynamicObjectsUmbra(const AABB* bounds, const Umbra::OcclusionBuffer* buffer, IndexList& list)
{
    GetIUmbra()->CullDynamicObjectsUmbra(bounds, buffer, list);
}

// The renderer is dereferenced without a test, so the list must hold only nodes that have one.
bool CullCastersCommon(const ShadowCullContext& context, const SceneNode& node, const AABB& bounds)
{
    BaseRenderer& renderer = *node.renderer;
    if (renderer.GetShadowCastingMode() == 0)
        return false;
    // 0xFFFF and 0xFFFE both mean no lightmap: such renderers still cast.
    if (context.excludeLightmapped && renderer.GetLightmapIndex(kStaticLightmap) < 0xFFFE)
        return false;
    const uint32_t layer = node.layer & 31;
    if ((context.cullingMask & (1u << layer)) == 0)
        return false;
    const ShadowCullData& data = *context.shadowCullData;
    const float distance = data.shadowCullDistances[layer];
    // Here 0 means no limit in both modes, unlike in the planar layer test.
    if (distance == 0)
        return true;
    if (data.useSphericalShadowCulling)
        return SqrMagnitude(bounds.GetCenter() - data.eyePos) <= distance * distance;
    // A layer distance of 50 with an offset of 10 puts the plane's distance at 60.
    const Plane farPlane(data.farPlane.normal, distance + data.farPlaneDistanceOffset);
    return IntersectAABBPlaneBounds(bounds, &farPlane, 1);
}

void CullShadowCastersWithoutUmbra(IndexList& list, const SceneCullingParameters& parameters, const AABB* bounds, unsigned long begin,
                                   unsigned long end)
{
    int kept = 0;
    for (unsigned long i = begin; i < end; ++i)
        if (IntersectAABBPlaneBoundsOptimized(bounds[i], parameters.optimizedCullingPlanes, parameters.cullingPlaneCount))
            list.indices[kept++] = static_cast<int>(i);
    list.size = kept;
}

void CullDirectionalShadows(IndexList& list, const SceneNode* nodes, const AABB* bounds, DirectionalCullContext& context)
{
    FilterInPlace(list, [&](int i) { return CullCastersCommon(context, nodes[i], bounds[i]); });
}

void CullPointShadows(IndexList& list, const SceneNode* nodes, const AABB* bounds, PointCullContext& context)
{
    const Sphere light(context.lightCenter, context.lightRange);
    FilterInPlace(list, [&](int i) { return CullCastersCommon(context, nodes[i], bounds[i]) && IntersectAABBSphere(bounds[i], light); });
}

void CullSpotShadows(IndexList& list, const SceneNode* nodes, const AABB* bounds, SpotCullContext& context)
{
    FilterInPlace(list, [&](int i) {
        if (!CullCastersCommon(context, nodes[i], bounds[i]) || !IntersectAABBFrustumFull(bounds[i], context.spotLightFrustum))
            return false;
        // The world box may touch the cone's frustum where the rotated object does not:
        // test its own box in its own space.
        TransformInfo info;
        nodes[i].renderer->CopyTransformInfo(info);
        Plane planes[6];
        // The product takes object space through world and light space to clip space, so the
        // planes extracted from it lie in the object's own space, the one localAABB is given in.
        ExtractProjectionPlanes(context.projectionMatrix * (context.worldToLightMatrix * info.worldMatrix), planes);
        return IntersectAABBFrustumFull(info.localAABB, planes);
    });
}
