/*
 * Turns the registered lights into the active lights of a camera pass. FindActiveLights filters
 * and splits them; directional lights are added directly, while block jobs test the local lights'
 * spheres against the frustum and a combine job packs the two result lists. AddActiveLocalLights
 * then appends visible spots, visible points, offscreen spots and offscreen points in that order,
 * and the counts in ActiveLights tell the groups apart. Bounds, shadow flags and screen infos run
 * parallel to the local light array, so one index names the same light in each.
 */
#include "Runtime/Camera/LightCulling.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LocalLightCullJobData.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Geometry/BoundingUtils.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IUmbra.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"

ActiveLights::ActiveLights() : lights(kMemTempAlloc) {}

void ActiveLights::ResetCounts()
{
    numDirLights = numSpotLights = numPointLights = numOffScreenSpotLights = numOffScreenPointLights = 0;
}

namespace
{
    const float kInfinity = std::numeric_limits<float>::infinity();

    // Directional light importance: shadowed suns count sixteen times.
    float DirectionalLightScore(const Light& light)
    {
        const float score = GetLightSortIntensity(light);
        // With shadows, a white light of intensity 0.5 scores 0.5 * 16 = 8 and beats an unshadowed
        // white one of intensity 7.
        return light.GetShadows() != kShadowNone ? score * 16.0f : score;
    }

    // The first light of the strictly greatest score that is not of the not-important mode.
    const Light* FindMainLight(const Light* const* lights, size_t count)
    {
        // Starts below zero so that a black light, which scores 0, can still become the main
        // light. The result stays null when the list is empty or holds only not-important lights.
        float best = -1.0f;
        const Light* main = nullptr;
        for (size_t i = 0; i < count; ++i)
        {
            const float score = DirectionalLightScore(*lights[i]);
            if (score > best && lights[i]->GetRenderMode() != kLightRenderModeNotImportant)
            {
                best = score;
                main = lights[i];
            }
        }
        return main;
    }

    // Once a light is flagged as lightmapped, only the baked-and-realtime mode keeps it lighting
    // at runtime; without the flag the mode does not matter.
    bool CanLightAtRuntime(const Light& light)
    {
        return !light.GetActuallyLightmapped() || light.GetLightmappingMode() == Light::kLightmappingBakedAndRealtime;
    }

    // Each block writes its own slice of both lists, starting at its first light.
    void CullLocalLightsJob(void* userData, unsigned block)
    {
        LocalLightCullJobData& data = *static_cast<LocalLightCullJobData*>(userData);
        const BlockRange& range = data.ranges[block];
        int* visible = data.visibleList->indices + range.startIndex;
        int* offscreen = data.offscreenList->indices + range.startIndex;
        float* fades = data.offscreenFades + range.startIndex;
        int visibleCount = 0, offscreenCount = 0;
        for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        {
            LightScreenInfo& info = data.screenInfos[i];
            info.hasScreenRect = false;
            const Vector4f& sphere = data.spheres[i];
            const float d = PointDistanceToFrustum(sphere, data.parameters->cullingPlanes, data.parameters->cullingPlaneCount);
            const float r = sphere.w;
            // The sphere reaches into the frustum when its radius exceeds the distance. Past that,
            // a light is kept as offscreen for one more radius, and anything farther away is
            // dropped.
            if (r > d)
            {
                visible[visibleCount++] = int(i);
                const Light& light = *data.lights[i];
                if (light.GetType() == kLightSpot || light.GetType() == kLightPoint)
                    info.hasScreenRect = CalculateLightScreenBounds(*data.shadowCullData, light, light.GetLocalToWorldMatrixNoScale(), info.screenRect);
            }
            else if (d < 2.0f * r)
            {
                offscreen[offscreenCount] = int(i);
                // Falls from 1 where the sphere just touches the frustum towards 0 at twice the
                // radius: r = 10 and d = 15 give 1 - 5 / 10 = 0.5. The two tests above can both
                // lead here only if r > 0, so the division is defined. The fade is stored by place
                // in the offscreen list, not by light.
                fades[offscreenCount] = 1.0f - (d - r) / r;
                ++offscreenCount;
            }
        }
        data.visibleCounts[block] = visibleCount;
        data.offscreenCounts[block] = offscreenCount;
        if (IUmbra* umbra = GetIUmbra())
        {
            // Covers just the visible entries this block wrote; the range size left after the
            // occlusion test becomes the visible count. The screen infos are indexed by light, so
            // they still match when entries drop out of the list.
            BlockRange candidates = {range.startIndex, size_t(visibleCount), range.rangesTotal};
            umbra->OcclusionCullLocalLights(data, candidates);
            data.visibleCounts[block] = int(candidates.rangeSize);
        }
    }

    // Closes the gaps between the blocks' slices. If blocks starting at 0 and 8 found 3 and 2
    // visible lights, the second block's entries move from 8 to 3 and the size becomes 5. The
    // write position can't pass a block's start, so no unread entry is overwritten.
    void CullLocalLightsCombineJob(void* userData)
    {
        LocalLightCullJobData* data = static_cast<LocalLightCullJobData*>(userData);
        const int blocks = int(data->ranges[0].rangesTotal);
        int visibleSize = 0, offscreenSize = 0;
        for (int b = 0; b < blocks; ++b)
        {
            const size_t start = data->ranges[b].startIndex;
            std::copy_n(data->visibleList->indices + start, data->visibleCounts[b], data->visibleList->indices + visibleSize);
            std::copy_n(data->offscreenList->indices + start, data->offscreenCounts[b], data->offscreenList->indices + offscreenSize);
            std::copy_n(data->offscreenFades + start, data->offscreenCounts[b], data->offscreenFades + offscreenSize);
            visibleSize += data->visibleCounts[b];
            offscreenSize += data->offscreenCounts[b];
        }
        data->visibleList->size = visibleSize;
        data->offscreenList->size = offscreenSize;
        // The job data ends here: CullLocalLights allocates it and does not touch it again after
        // scheduling.
        ORLIM_DELETE(data, kMemTempJobAlloc);
    }

    float EyePlaneDistance(const LocalLightCullingParameters& p, const Vector3f& point)
    {
        return Dot(p.eyePlaneNormal, point) + p.eyePlaneDistance;
    }
}

// 0 is a light that is not lightmapped, 1 a lightmapped one that also lights at runtime, 2 an area
// light or any other lightmapped one. FindActiveLights turns away the lights of kind 2, so active
// lights it supplied have 0 or 1.
int GetLightmapKind(const Light& light)
{
    if (light.GetType() == kLightArea)
        return 2;
    if (!light.GetActuallyLightmapped())
        return 0;
    return light.GetLightmappingMode() == Light::kLightmappingBakedAndRealtime ? 1 : 2;
}

// The weights add up to 1, so white at intensity 2 gives 2 and pure green at intensity 2 gives
// 1.18. It reads the colour as set, not the cached final colour.
float GetLightSortIntensity(const Light& light)
{
    const ColorRGBAf& c = light.GetColor();
    return (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) * light.GetIntensity();
}

void FindActiveLights(dynamic_array<const Light*>& directionalLights, dynamic_array<const Light*>& localLights,
                      dynamic_array<Vector4f>& localBounds, dynamic_array<uint8_t>& shadowFlags, uint32_t cameraMask)
{
    for (const Light* light : GetLightManager())
    {
        const int type = light->GetType();
        if (type == kLightArea)
            continue;
        if (!CanLightAtRuntime(*light) || (cameraMask & light->GetCullingMask()) == 0 || light->GetIntensity() < 0.001f ||
            !light->IsValidToRender())
            continue;
        if (type == kLightDirectional)
            directionalLights.push_back(light);
        else if (type == kLightSpot || type == kLightPoint)
        {
            // These three arrays must grow together, because the jobs and the later set-up find a
            // light's sphere and flag by its index here.
            localLights.push_back(light);
            const Vector3f& p = light->GetWorldPosition();
            // The sphere is centred on the cone's tip, so for a spot it must reach the rim of the
            // base, which lies farther away than the range: a 90 degree cone of range 10 needs 10
            // * 1.414 = 14.14.
            const float radius = type == kLightSpot ? light->GetRange() * light->GetInvCosHalfSpotAngle() : light->GetRange();
            localBounds.push_back(Vector4f(p.x, p.y, p.z, radius));
            shadowFlags.push_back(light->GetShadows() != kShadowNone ? 1 : 0);
        }
        else
            ErrorStringWithInstanceID("Unsupported light type", light->GetInstanceID());
    }
}

void SetupActiveDirectionalLight(const Light& light, ActiveLight& out)
{
    out.light = &light;
    out.shadowedLight = nullptr;
    out.shadowsInRange = true;
    out.visible = true;
    out.bounds = AABB(Vector3f(0, 0, 0), Vector3f(kInfinity, kInfinity, kInfinity));
    out.lightmapKind = GetLightmapKind(light);
    out.cullingMask = light.GetCullingMask();
    out.intersectsNear = false;
    out.intersectsFar = false;
    out.screenRect = Rectf(0, 0, 1, 1);
    out.hasCookie = light.GetCookie() != nullptr;
    out.renderMode = light.GetRenderMode();
    out.type = light.GetType();
    out.lightIndex = -1;
    out.position = Vector3f(0, 0, 0);
    out.range = 0;
    out.offscreen = false;
    out.fade = 1.0f;
    out.sortIntensity = GetLightSortIntensity(light);
}

// Puts the main light, if there is one, at index 0 and the others behind it in their given order.
// The active list must be empty on entry, because numDirLights is taken from its final size.
void AddDirectionalLights(const Light* const* lights, size_t count, ActiveLights& activeLights)
{
    activeLights.hasDirShadowLights = false;
    const Light* main = FindMainLight(lights, count);
    activeLights.hasMainLight = main != nullptr;
    if (main != nullptr)
        SetupActiveDirectionalLight(*main, activeLights.lights.emplace_back());
    for (size_t i = 0; i < count; ++i)
    {
        if (lights[i]->GetShadows() != kShadowNone)
            activeLights.hasDirShadowLights = true;
        if (lights[i] != main)
            SetupActiveDirectionalLight(*lights[i], activeLights.lights.emplace_back());
    }
    activeLights.numDirLights = activeLights.lights.size();
}

// The job data keeps pointers to the arguments, so the arrays, lists and parameters passed in must
// outlive the jobs. The list sizes are written by the combine job and mean nothing until the fence
// completes.
void CullLocalLights(JobFence& fence, const JobFence& dependsOn, const SceneCullingParameters& parameters,
                     const Vector4f* spheres, const uint8_t* shadowFlags, IndexList& visibleList, IndexList& offscreenList,
                     float* offscreenFades, LightScreenInfo* screenInfos, const Light* const* localLights, size_t localLightCount,
                     const ShadowCullData& shadowCullData)
{
    if (localLightCount == 0)
    {
        // No job will run to write the sizes, so they are set here; the fence stays as the caller
        // passed it.
        visibleList.size = 0;
        offscreenList.size = 0;
        return;
    }
    LocalLightCullJobData* data = ORLIM_NEW(LocalLightCullJobData, kMemTempJobAlloc);
    data->parameters = &parameters;
    data->spheres = spheres;
    data->shadowFlags = shadowFlags;
    data->lights = localLights;
    data->shadowCullData = &shadowCullData;
    data->visibleList = &visibleList;
    data->offscreenList = &offscreenList;
    data->offscreenFades = offscreenFades;
    data->screenInfos = screenInfos;
    const int blocks = ConfigureBlockRangesWithMinIndicesPerJob(data->ranges, int(localLightCount), kMinLocalLightsPerJob);
    ScheduleJobForEachDependsInternal(fence, &CullLocalLightsJob, data, unsigned(blocks), dependsOn, &CullLocalLightsCombineJob);
}

// Describes the light's hull as a list of faces, bounds it in clip space and rescales the box from
// -1..1 to 0..1, so x from -0.5 to 0.5 becomes x = 0.25 with width 0.5. A box that is flat in one
// direction only still returns true, and AddActiveLocalLights then drops the light; on false it
// treats the light as offscreen instead.
bool CalculateLightScreenBounds(const ShadowCullData& shadowCullData, const Light& light, const Matrix4x4f& lightToWorld, Rectf& outRect)
{
    Vector3f points[24];
    unsigned char faceCounts[6];
    unsigned char faceCount = 0;
    const float range = light.GetRange();
    if (light.GetType() == kLightSpot)
    {
        SpotLightBounds spot;
        CalculateSpotLightBounds(range, light.GetCotanHalfSpotAngle(), lightToWorld, spot);
        const Vector3f* p = spot.points;
        // The four-sided base comes first, then the four sides as triangles that each start at
        // p[0]: 4 + 4 * 3 = 16 points, split up by the counts below.
        const Vector3f hull[16] = { p[1], p[2], p[3], p[4], p[0], p[1], p[2], p[0], p[2], p[3], p[0], p[3], p[4], p[0], p[4], p[1] };
        std::copy(hull, hull + 16, points);
        const unsigned char counts[5] = { 4, 3, 3, 3, 3 };
        std::copy(counts, counts + 5, faceCounts);
        faceCount = 5;
    }
    else if (light.GetType() == kLightPoint)
    {
        const Vector3f c = lightToWorld.GetPosition();
        Vector3f corner[8];
        // Bits 0, 1 and 2 of the index pick the sign of x, y and z, so corner 5 is (+, -, +). The
        // face table below relies on this numbering.
        for (int i = 0; i < 8; ++i)
            corner[i] = c + Vector3f((i & 1) ? range : -range, (i & 2) ? range : -range, (i & 4) ? range : -range);
        // The six quads of the cube, each wound around its face.
        const int kFaces[6][4] = { { 0, 1, 3, 2 }, { 4, 6, 7, 5 }, { 0, 4, 5, 1 }, { 2, 3, 7, 6 }, { 0, 2, 6, 4 }, { 1, 5, 7, 3 } };
        for (int f = 0; f < 6; ++f)
        {
            for (int k = 0; k < 4; ++k)
                points[f * 4 + k] = corner[kFaces[f][k]];
            faceCounts[f] = 4;
        }
        faceCount = 6;
    }

    const Vector3f& viewDir = shadowCullData.viewDir;
    const float e = Dot(viewDir, shadowCullData.eyePos + viewDir * shadowCullData.projectionNear);
    // Sets the clip plane slightly beyond the near plane, by a margin that grows with the range
    // and the size of the coordinates and so leaves room for rounding: range 10 and e = 90 give
    // 0.0001 * 100 = 0.01.
    const Plane nearPlane(viewDir, -e - 0.0001f * (range + std::fabs(e)));
    MinMaxAABB bounds(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity));
    CalcHullBounds(points, faceCounts, faceCount, nearPlane, shadowCullData.worldToClip, bounds);
    const Vector3f& mn = bounds.m_Min;
    const Vector3f& mx = bounds.m_Max;
    outRect = Rectf((mn.x + 1.0f) * 0.5f, (mn.y + 1.0f) * 0.5f, (mx.x - mn.x) * 0.5f, (mx.y - mn.y) * 0.5f);
    return mx.x > mn.x || mx.y > mn.y;
}

// Near shadows matter only within the shadow range; spheres short-cut the box test.
static bool LocalShadowsInRange(const LocalLightCullingParameters& p, const ShadowCullData& data, const Vector3f& center,
                                float radius, const AABB& bounds, float nearestEyeDistance)
{
    if (!(data.shadowDistance > nearestEyeDistance))
        return false;
    if (!p.shadowsPossible)
        return false;
    if (!data.useSphereCulling)
        return true;
    // Two spheres can touch only while their centres are no farther apart than both radii
    // together, 55 for radii of 5 and 50. Comparing squares avoids the root.
    const float reach = radius + data.shadowCullRadius;
    if (SqrMagnitude(center - data.shadowCullCenter) > reach * reach)
        return false;
    return IsObjectWithinShadowRange(data, bounds);
}

// Can still take away the visibility the caller passed in, for a spot beyond the far plane or a
// partly baked light without shadows in range. The record then stays in the list with offscreen
// unchanged, so the group counts still hold.
void SetupActiveLocalLight(const LocalLightCullingParameters& p, const ShadowCullData& shadowCullData, const Light& light,
                           const Matrix4x4f& lightToWorld, const Vector4f& sphere, const Rectf& screenRect, bool visible,
                           float fade, int lightIndex, ActiveLight& out)
{
    out.light = &light;
    out.shadowedLight = nullptr;
    out.visible = visible;
    out.screenRect = screenRect;
    out.fade = fade;
    out.lightIndex = lightIndex;
    out.position = light.GetWorldPosition();
    out.range = light.GetRange();
    out.sortIntensity = GetLightSortIntensity(light);
    out.offscreen = !visible;
    out.lightmapKind = GetLightmapKind(light);
    out.cullingMask = light.GetCullingMask();
    out.hasCookie = light.GetCookie() != nullptr;
    out.renderMode = light.GetRenderMode();
    out.type = light.GetType();

    const Vector3f center(sphere.x, sphere.y, sphere.z);
    const float r = sphere.w;
    const float nearClip = p.nearDistance;
    const float farClip = p.farDistance;
    float e = EyePlaneDistance(p, center);
    if (light.GetType() == kLightPoint)
    {
        out.bounds = AABB(center, Vector3f(r, r, r));
        // Padded beyond the sphere: with r = 10 and e = 12 the near side is taken as 12 - 12.7 =
        // -0.7 instead of 2, so a light close to a clip plane already counts as crossing it.
        out.intersectsNear = nearClip * 1.001f >= e - 1.27f * r;
        out.intersectsFar = e + 1.27f * r >= farClip * 0.999f;
        e -= r;
    }
    else
    {
        SpotLightBounds spot;
        CalculateSpotLightBounds(light.GetRange(), light.GetCotanHalfSpotAngle(), lightToWorld, spot);
        float nearest = kInfinity, farthest = -kInfinity;
        MinMaxAABB box(spot.points[0], spot.points[0]);
        for (const Vector3f& point : spot.points)
        {
            const float d = EyePlaneDistance(p, point);
            nearest = std::min(nearest, d);
            farthest = std::max(farthest, d);
            box.Encapsulate(point);
        }
        out.intersectsNear = nearClip * 1.001f >= nearest;
        out.intersectsFar = farthest >= farClip * 0.999f;
        // Sphere and corner points each give a lower limit for the spot's nearest depth, and the
        // larger one is the tighter: e = 20, r = 14 and nearest = 10 give max(6, 10) = 10.
        e = std::max(e - r, nearest);
        if (e > p.farDistance)
        {
            out.visible = false;
            out.screenRect = Rectf(0, 0, 0, 0);
        }
        out.bounds = AABB(box);
    }
    out.shadowsInRange = LocalShadowsInRange(p, shadowCullData, center, r, out.bounds, e);
    // The baked part of such a light is in the lightmaps; without shadows it needs no light pass.
    if (out.lightmapKind == 1 && !out.shadowsInRange)
    {
        out.visible = false;
        out.screenRect = Rectf(0, 0, 0, 0);
    }
}

// Walks each list twice, spots before points, to keep the groups contiguous. Visible lights
// without a screen rectangle are appended behind the offscreen entries and counted in n alone, so
// the second half must run to n and after the first. The list's own size stays as it was.
void AddActiveLocalLights(const LocalLightCullingParameters& p, const ShadowCullData& shadowCullData, const Vector4f* spheres,
                          const Light* const* localLights, const IndexList& visibleList, float* offscreenFades,
                          IndexList& offscreenList, ActiveLights& activeLights, const LightScreenInfo* screenInfos)
{
    int n = offscreenList.size;
    size_t counts[2] = { 0, 0 };
    const int kTypes[2] = { kLightSpot, kLightPoint };
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int v = 0; v < visibleList.size; ++v)
        {
            const int c = visibleList.indices[v];
            const Light& light = *localLights[c];
            if (light.GetType() != kTypes[pass])
                continue;
            const LightScreenInfo& info = screenInfos[c];
            if (!info.hasScreenRect)
            {
                // Seen by the frustum but nowhere on screen: it still lights what is near it.
                offscreenList.indices[n] = c;
                offscreenFades[n] = 1.0f;
                ++n;
            }
            else if (info.screenRect.width > 0.00001f && info.screenRect.height > 0.00001f)
            {
                SetupActiveLocalLight(p, shadowCullData, light, light.GetLocalToWorldMatrixNoScale(), spheres[c], info.screenRect, true, 1.0f, c,
                                      activeLights.lights.emplace_back());
                ++counts[pass];
            }
        }
    }
    activeLights.numSpotLights = counts[0];
    activeLights.numPointLights = counts[1];

    size_t offscreenCounts[2] = { 0, 0 };
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int o = 0; o < n; ++o)
        {
            const int c = offscreenList.indices[o];
            const Light& light = *localLights[c];
            if (light.GetType() != kTypes[pass])
                continue;
            SetupActiveLocalLight(p, shadowCullData, light, light.GetLocalToWorldMatrixNoScale(), spheres[c], Rectf(0, 0, 0, 0), false,
                                  offscreenFades[o], c, activeLights.lights.emplace_back());
            ++offscreenCounts[pass];
        }
    }
    activeLights.numOffScreenSpotLights = offscreenCounts[0];
    activeLights.numOffScreenPointLights = offscreenCounts[1];
}

// Looks at the registered lights without a camera, so the mask test only rejects a culling mask of
// 0. With onlyRenderable false, dark and fully baked lights take part too. Choosing through
// FindMainLight means that shadows raise the score and not-important lights are passed over; the
// result is null when no light qualifies.
Light* FindBrightestDirectionalLight(bool onlyRenderable)
{
    dynamic_array<const Light*> lights(kMemTempAlloc);
    for (const Light* light : GetLightManager())
    {
        if (light->GetType() != kLightDirectional)
            continue;
        if (onlyRenderable && (!CanLightAtRuntime(*light) || light->GetCullingMask() == 0 || light->GetIntensity() < 0.001f ||
                               !light->IsValidToRender()))
            continue;
        lights.push_back(light);
    }
    return const_cast<Light*>(FindMainLight(lights.data(), lights.size()));
}
