/*
 * Finds, for every light with shadows, the renderers whose shadows can fall into the camera's
 * view. SetupShadowCullData records the camera once; for each light that record and the light's
 * place or direction give a set of planes, and jobs test the renderer lists against them in
 * blocks. A last job per list packs the survivors into the light's caster list, which may be read
 * once the light's cullFence is complete. Directional lights can first get an occlusion culler,
 * built by a chain of jobs that starts at scene culling. CullDirectionalCascades then sorts
 * casters into cascades.
 */
#include "Runtime/Camera/ShadowCasterCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culling/CullingLoops.h"
#include "Runtime/Camera/Culling/ShadowCulling.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCullResults.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Camera/ShadowedLight.h"
#include "Runtime/Geometry/BoundingUtils.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IUmbra.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/AllocatorLabels.h"

// Passed where no earlier test has covered a plane, so that CalculateShadowCasterCull considers
// all six.
const bool s_AlreadyTestedNone[6] = {false, false, false, false, false, false};

namespace
{
    enum { kPlaneLeft = 0, kPlaneRight = 1, kPlaneBottom = 2, kPlaneTop = 3, kPlaneNear = 4, kPlaneFar = 5 };

    // The side planes in cyclic order: left, bottom, right, top.
    const int kCamera4Sides[4] = {kPlaneLeft, kPlaneBottom, kPlaneRight, kPlaneTop};
    // Indexed by the plane numbers above. Adding the offsets of three meeting planes gives a
    // clip-space corner: left, bottom and near make (-1, -1, -1).
    const Vector3f kSideOffsets[6] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, -1, 0),
                                      Vector3f(0, 1, 0),  Vector3f(0, 0, -1), Vector3f(0, 0, 1)};

    Matrix4x4f Inverse(const Matrix4x4f& m)
    {
        Matrix4x4f out;
        InvertMatrix4x4_Full(m.GetPtr(), out.GetPtr());
        return out;
    }

    Vector3f ClipToWorldPoint(const Matrix4x4f& clipToWorld, const Vector3f& clip)
    {
        const Vector4f p = clipToWorld.MultiplyPoint4(clip);
        // A w this close to zero has no usable finite point, so the origin stands in and the
        // division is avoided.
        if (std::fabs(p.w) <= 1e-7f)
            return Vector3f(0, 0, 0);
        return Vector3f(p.x / p.w, p.y / p.w, p.z / p.w);
    }

    // True means the array has just become full. The plane is stored before the test, so callers
    // must stop at the first true or the next plane would land past the end.
    bool AddPlane(ShadowCasterCull& out, const Plane& plane)
    {
        out.planes[out.count++] = plane;
        return out.count >= kMaxShadowCasterCullPlanes;
    }

    // Casters that lie in lightmaps already lit by this light need not cast again.
    bool SkipsLightmappedCasters(const Light& light, const SceneCullingParameters& parameters)
    {
        // All four conditions must hold, so an area light or a light that was not actually
        // lightmapped keeps its lightmapped casters.
        return light.GetType() != kLightArea && light.GetLightmappingMode() == Light::kLightmappingBakedAndRealtime &&
               light.GetActuallyLightmapped() && parameters.excludeLightmappedShadowCasters;
    }

    // Gives a block its own slice of the shared output list, starting at the block's first node.
    // Slices do not overlap, so blocks can write at the same time without locks, and a slice has
    // room for every node of its block.
    IndexList BlockView(const ShadowCullingJobData& data, unsigned block)
    {
        const BlockRange& range = data.ranges[block];
        IndexList view;
        view.indices = data.output->indices + range.startIndex;
        view.size = 0;
        view.reservedSize = int(range.rangeSize);
        return view;
    }

    // Runs from the broad test to the narrow one: caster planes first, then node visibility, then
    // the exact shape of the light. The survivors stay in the block's slice until the combining
    // job moves them.
    void CullLocalShadowCastersJob(void* userData, unsigned block)
    {
        ShadowCullingJobData& data = *static_cast<ShadowCullingJobData*>(userData);
        const SceneCullingParameters& parameters = *data.parameters;
        const RendererCullData& renderers = parameters.renderers[data.listIndex];
        const BlockRange& range = data.ranges[block];
        IndexList view = BlockView(data, block);
        CullShadowCastersWithoutUmbra(view, parameters, renderers.bounds, range.startIndex, range.startIndex + range.rangeSize);
        ProcessIndexListIsNodeVisibleInOut(parameters, renderers.nodes, renderers.bounds, view);
        const Light& light = *data.light;
        if (light.GetType() == kLightSpot)
        {
            SpotCullContext context;
            context.shadowCullData = data.shadowCullData;
            context.cullingMask = data.layerMask;
            context.excludeLightmapped = data.excludeLightmapped;
            Matrix4x4f perspective, flip;
            // The projection takes the cotangent of half the angle: a 90 degree spot has tan 45 =
            // 1 and so a cotangent of 1, while a narrower spot gets a larger value.
            perspective.SetPerspectiveCotan(1.0f / std::tan(Deg2Rad(light.GetSpotAngle()) * 0.5f), 0.0001f, light.GetRange());
            // The light shines along its positive z, but the projection looks along negative z,
            // hence the flip.
            flip.SetScale(Vector3f(1, 1, -1));
            context.projectionMatrix = perspective * flip;
            context.worldToLightMatrix = Inverse(light.GetLocalToWorldMatrixNoScale());
            // The product includes world-to-light, so the planes come out in world space, where
            // the renderer bounds are.
            ExtractProjectionPlanes(context.projectionMatrix * context.worldToLightMatrix, context.spotLightFrustum);
            CullSpotShadows(view, renderers.nodes, renderers.bounds, context);
        }
        else if (light.GetType() == kLightPoint)
        {
            PointCullContext context;
            context.shadowCullData = data.shadowCullData;
            context.cullingMask = data.layerMask;
            context.excludeLightmapped = data.excludeLightmapped;
            context.lightCenter = Vector3f(data.lightSphere.x, data.lightSphere.y, data.lightSphere.z);
            context.lightRange = data.lightSphere.w;
            CullPointShadows(view, renderers.nodes, renderers.bounds, context);
        }
        else
            view.size = 0;
        // The slice may be partly filled, so its true length is kept here for the combining job.
        // Lights that are neither spot nor point report 0.
        data.rangeSizes[block] = view.size;
    }

    void CullDirectionalShadowCastersJob(void* userData, unsigned block)
    {
        ShadowCullingJobData& data = *static_cast<ShadowCullingJobData*>(userData);
        const SceneCullingParameters& parameters = *data.parameters;
        const RendererCullData& renderers = parameters.renderers[data.listIndex];
        BlockRange& range = data.ranges[block];
        IndexList view = BlockView(data, block);
        // With an occlusion culler the occlusion module fills the slice and returns the count;
        // otherwise the planes alone do the first test. Both ways feed the same later steps.
        if (data.shadowCuller != nullptr)
            view.size = GetIUmbra()->CullShadowCastersWithUmbraThreaded(data, range, int(block));
        else
            CullShadowCastersWithoutUmbra(view, parameters, renderers.bounds, range.startIndex, range.startIndex + range.rangeSize);
        ProcessIndexListIsNodeVisibleInOut(parameters, renderers.nodes, renderers.bounds, view);
        DirectionalCullContext context;
        context.shadowCullData = data.shadowCullData;
        context.cullingMask = data.layerMask;
        context.excludeLightmapped = data.excludeLightmapped;
        CullDirectionalShadows(view, renderers.nodes, renderers.bounds, context);
        // The optional callback comes last, so it sees just the casters that passed the tests
        // above, and it runs on the job's thread.
        if (parameters.shadowCasterFilter != nullptr)
            parameters.shadowCasterFilter(renderers.nodes, renderers.bounds, view, parameters.shadowCasterFilterUserData, data.listIndex);
        data.rangeSizes[block] = view.size;
    }

    // Later blocks move down behind the earlier ones' casters: indices stay ascending.
    void CombineShadowCasterCullingIndexListsAndDestroyJob(void* userData)
    {
        ShadowCullingJobData* data = static_cast<ShadowCullingJobData*>(userData);
        // Block 0 already starts at the front. With starts 0 and 4096 and sizes 100 and 50, the
        // second block's 50 indices move to position 100 and the list ends with size 150.
        int total = data->rangeCount > 0 ? data->rangeSizes[0] : 0;
        for (int i = 1; i < data->rangeCount; ++i)
        {
            const int* from = data->output->indices + data->ranges[i].startIndex;
            // The target is never ahead of the source, because earlier blocks cannot hold more
            // casters than nodes, so a forward copy does not overwrite indices still to be read.
            std::copy_n(from, data->rangeSizes[i], data->output->indices + total);
            total += data->rangeSizes[i];
        }
        data->output->size = total;
        // The record was shared by all blocks of the list and this job runs after them, so this is
        // the place to free it.
        ORLIM_DELETE(data, kMemTempJobAlloc);
    }

    // The job frees this record itself; the corner array it fills lives in the light results and
    // is shared by all directional lights.
    struct CombinedDynamicVisibleList
    {
        const SceneCullingParameters* parameters;
        const CullingOutput* output;
        dynamic_array<Vector3f>* corners;
    };

    // The occlusion-visible renderers of lists 1 to 4, as minimum and maximum corners.
    void GenerateCombinedDynamicVisibleListJob(void* userData, unsigned)
    {
        CombinedDynamicVisibleList* record = static_cast<CombinedDynamicVisibleList*>(userData);
        const CombinedDynamicVisibleList& data = *record;
        dynamic_array<Vector3f>& corners = *data.corners;
        corners.clear();
        for (int k = kDynamicRenderers; k < kRendererListCount; ++k)
        {
            const IndexList& visible = data.output->visible[k];
            const AABB* bounds = data.parameters->renderers[k].bounds;
            for (int i = 0; i < visible.size; ++i)
            {
                const AABB& box = bounds[visible.indices[i]];
                // Corners are pushed in pairs, minimum then maximum, and the culler job relies on
                // this when it halves the array size.
                corners.push_back(box.GetCenter() - box.GetExtent());
                corners.push_back(box.GetCenter() + box.GetExtent());
            }
        }
        ORLIM_DELETE(record, kMemTempJobAlloc);
    }

    struct CreateUmbraShadowCullerJobData
    {
        const CullResults* results;
        const dynamic_array<Vector3f>* corners;
        ShadowedLight* light;
    };

    // Fills the culler that the scheduling code has already created. It must run after the
    // combined list is complete, because it reads the corner array without any lock.
    void CreateShadowCullerJob(void* userData, unsigned)
    {
        CreateUmbraShadowCullerJobData* data = static_cast<CreateUmbraShadowCullerJobData*>(userData);
        ShadowedLight& light = *data->light;
        const dynamic_array<Vector3f>& corners = *data->corners;
        // Two corners make one box, so 6 entries are passed as 3 boxes.
        GetIUmbra()->BuildMaskShadowCuller(*light.shadowCuller, data->results->sceneCullingOutput.umbraVisibility, &light.cullParameters,
                                           &light.lightDirection, corners.data(), int(corners.size() / 2));
        ORLIM_DELETE(data, kMemTempJobAlloc);
    }

    // Must skip lists by the same rule as the loop in ScheduleCasterCulling, since the result is
    // the number of jobs announced for the set.
    int CountListsWithRenderers(const SceneCullingParameters& parameters)
    {
        int count = 0;
        for (const RendererCullData& list : parameters.renderers)
            if (list.rendererCount != 0)
                ++count;
        return count;
    }

    // One job record per list with renderers, each over blocks of at least 4096 nodes.
    void ScheduleCasterCulling(ShadowedLight& shadowed, const ActiveLight& active, const ShadowCullData& shadowCullData,
                               uint32_t layerMask, JobFunc* job, const JobFence& dependsOn)
    {
        // The jobs keep a pointer to these parameters inside the ShadowedLight, so the light must
        // neither move nor be changed until cullFence is complete.
        const SceneCullingParameters& parameters = shadowed.cullParameters;
        BeginJobSet(shadowed.cullFence, CountListsWithRenderers(parameters));
        for (int k = 0; k < kRendererListCount; ++k)
        {
            const RendererCullData& list = parameters.renderers[k];
            if (list.rendererCount == 0)
                continue;
            // A separate record for each list, freed by the combining job and not here.
            ShadowCullingJobData* data = ORLIM_NEW(ShadowCullingJobData, kMemTempJobAlloc)();
            data->parameters = &parameters;
            data->shadowCullData = &shadowCullData;
            data->light = active.light;
            data->shadowCuller = shadowed.shadowCuller;
            data->layerMask = layerMask;
            data->excludeLightmapped = SkipsLightmappedCasters(*active.light, parameters);
            data->lightSphere = Vector4f(active.position.x, active.position.y, active.position.z, active.range);
            data->listIndex = k;
            data->output = &shadowed.casters[k];
            // Small lists end up in few blocks, so the cost of a job is not spent on a handful of
            // nodes.
            data->rangeCount = ConfigureBlockRangesWithMinIndicesPerJob(data->ranges, int(list.rendererCount), kMinShadowCastersPerJob);
            ScheduleJobForEachJobSetInternal(shadowed.cullFence, job, data, unsigned(data->rangeCount), dependsOn,
                                             &CombineShadowCasterCullingIndexListsAndDestroyJob);
        }
        EndJobSet(shadowed.cullFence, 0);
    }

    Vector3f LightForward(const Light& light)
    {
        // A zero-length axis cannot be normalised and gives +z instead.
        return NormalizeSafe(light.GetLocalToWorldMatrixNoScale().GetAxisZ(), Vector3f(0, 0, 1));
    }
}

// ---- the per-camera record ----

void SetupShadowCullData(const Camera& camera, const Vector3f& eyePos, const ShaderReplaceData* shaderReplaceData,
                         const SceneCullingParameters* sceneCullParameters, ShadowCullData& out)
{
    const Rectf pixels = camera.GetCameraRect(false);
    out.viewWidth = pixels.width;
    out.viewHeight = pixels.height;
    out.camera = &camera;
    out.eyePos = eyePos;
    out.stereoWorldToCamera = camera.GetWorldToCameraMatrix();
    out.stereoProjection = camera.GetProjectionMatrix();
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    // The camera looks along its negative z axis, hence the minus sign.
    out.viewDir = NormalizeSafe(-cameraToWorld.GetAxisZ());

    out.shadowDistance = camera.CalculateShadowDistance();
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    // The share of the projection's depth that has shadows: a shadow distance of 50 with a far
    // plane at 1000 gives 0.05. CalculateShadowCasterCull uses it to pull the far corners in.
    out.farPlaneScale = out.projectionFar != 0 ? out.shadowDistance / out.projectionFar : 0;

    out.cameraWorldToClip = camera.GetWorldToClipMatrix();
    out.worldToClip = out.cameraWorldToClip;
    out.clipToWorld = Inverse(out.cameraWorldToClip);

    // A projection that is not a plain perspective from the eye (oblique, off-centre,
    // orthographic) is culled with the camera's own implicit one.
    Vector3f corners[8];
    // Entries 0 to 3 are the near corners and 4 to 7 the far ones in the same order, so i and i +
    // 4 lie on one edge of the frustum.
    GetFrustumPoints(out.clipToWorld, corners);
    const float farOverNear = out.projectionNear != 0 ? out.projectionFar / out.projectionNear : 0;
    for (int i = 0; i < 4; ++i)
    {
        // In a plain perspective, stretching a near corner away from the eye by far/near must hit
        // the far corner; near 0.5 and far 100 stretch it 200 times.
        const Vector3f predicted = eyePos + (corners[i] - eyePos) * farOverNear;
        // The limit compares squares, so 0.01 allows a miss of a tenth of the edge's length.
        // Written as a negated test so that a NaN also counts as a mismatch.
        if (!(SqrMagnitude(predicted - corners[i + 4]) <= 0.01f * SqrMagnitude(corners[i] - corners[i + 4])))
        {
            out.worldToClip = camera.GetImplicitProjectionMatrix(camera.GetNear(), camera.GetFar()) * camera.GetWorldToCameraMatrix();
            out.clipToWorld = Inverse(out.worldToClip);
            break;
        }
    }

    // Has to follow the corner test, which may have replaced worldToClip. The far plane of this
    // set lies at the shadow distance.
    camera.CalculateFrustumPlanes(out.shadowCullPlanes, out.worldToClip, out.shadowDistance, out.baseFarDistance, false);
    std::copy_n(out.shadowCullPlanes, 6, out.cameraCullPlanes);
    // The camera set differs in its far plane alone, which goes back out from the shadow distance
    // to the camera's far distance.
    out.cameraCullPlanes[kPlaneFar].distance = out.baseFarDistance + camera.GetFar();

    out.shadowCullCenter = Vector3f(0, 0, 0);
    // Stays in place when no sphere is used: a radius too large to reject anything, whose square,
    // 1e30, still fits in a float.
    float radius = 1e15f;
    out.useSphereCulling = CalculateSphericalShadowRange(camera, out.shadowCullCenter, radius);
    out.shadowCullRadius = radius;
    out.shadowCullSquareRadius = radius * radius;

    const float* layerDistances = camera.GetLayerCullDistances();
    // The copy and the loop below expect 32 entries, one for each layer.
    std::copy_n(layerDistances, 32, out.layerCullDistances);
    out.layerCullSpherical = camera.GetLayerCullSpherical();
    // The caster test's per-layer range: a layer's own distance when nearer than the shadows'.
    for (int i = 0; i < 32; ++i)
        out.shadowCullDistances[i] = layerDistances[i] > 0 ? std::min(layerDistances[i], out.shadowDistance) : out.shadowDistance;
    out.useSphericalShadowCulling = out.layerCullSpherical;
    out.farPlane = out.shadowCullPlanes[kPlaneFar];
    out.farPlaneDistanceOffset = out.baseFarDistance;

    out.replacementShader = shaderReplaceData != nullptr ? shaderReplaceData->replacementShader : nullptr;
    out.replacementTagID = shaderReplaceData != nullptr ? shaderReplaceData->replacementTagID : -1;
    out.sceneCullParameters = sceneCullParameters;
}

// ---- caster planes ----

void CalculateShadowCasterCull(bool isOrthographic, const Plane* frustumPlanes, const Matrix4x4f& clipToWorld, const Vector3f& eyePos,
                               float nearPlaneScale, float farPlaneScale, int lightType, const Transform& lightTransform, ShadowCasterCull& out)
{
    // The same argument carries a direction for directional lights and a position for the others,
    // as the overload below expects.
    const Vector3f lightVector = lightType == kLightDirectional ? NormalizeSafe(lightTransform.GetLocalToWorldMatrixNoScale().GetAxisZ(), Vector3f(0, 0, 1))
                                                                : lightTransform.GetPosition();
    CalculateShadowCasterCull(isOrthographic, frustumPlanes, clipToWorld, eyePos, nearPlaneScale, farPlaneScale, lightType, lightVector, out,
                              s_AlreadyTestedNone);
}

// Adds the plane that holds the light and the frustum edge shared by planes a and b; c chooses
// which planes cut that edge at its ends. The array must have room for one more plane, as no check
// is made here.
void AddShadowCasterCullPlane(const Plane* frustumPlanes, const Matrix4x4f& clipToWorld, const Vector3f& eyePos, float nearPlaneScale,
                              float farPlaneScale, bool isOrthographic, int a, int b, int c, int lightType, const Vector3f& lightVector,
                              ShadowCasterCull& out)
{
    // Subtracting c gives the end on the opposite side. For left, bottom and far the ends are (-1,
    // -1, -1) and (-1, -1, 1), the edge running from near to far.
    const Vector3f clip0 = kSideOffsets[a] + kSideOffsets[b] - kSideOffsets[c];
    const Vector3f clip1 = kSideOffsets[a] + kSideOffsets[b] + kSideOffsets[c];
    Vector3f p0 = ClipToWorldPoint(clipToWorld, clip0);
    Vector3f p1 = ClipToWorldPoint(clipToWorld, clip1);
    // Orthographic corners do not lie on rays from a common eye point, so scaling them from the
    // eye would distort the edge.
    if (!isOrthographic)
    {
        // The projection's near and far become the range being culled.
        p0 = eyePos + (p0 - eyePos) * (clip0.z < 0 ? nearPlaneScale : farPlaneScale);
        p1 = eyePos + (p1 - eyePos) * (clip1.z < 0 ? nearPlaneScale : farPlaneScale);
    }
    const Vector3f edge = p1 - p0;
    Vector3f normal;
    if (lightType == kLightDirectional)
    {
        const float length = Magnitude(edge);
        // An edge without length becomes a zero vector; its cross product is zero as well, and the
        // length test below then drops the plane.
        const Vector3f unitEdge = length > 1e-5f ? edge / length : Vector3f(0, 0, 0);
        normal = Cross(unitEdge, lightVector);
        const float normalLength = Magnitude(normal);
        // Edges along the light bound nothing.
        if (normalLength < 0.001f)
            return;
        normal /= normalLength;
    }
    else
        normal = NormalizeSafe(Cross(edge, lightVector - p0));
    // The frustum normals point inward, so agreeing with the sum of a and b keeps the side that
    // holds the view volume.
    if (Dot(normal, frustumPlanes[a].normal + frustumPlanes[b].normal) < 0)
        normal = -normal;
    // The distance is chosen so that p0, and with it the whole edge, lies on the plane.
    out.planes[out.count++] = Plane(normal, -Dot(normal, p0));
}

// Builds the volume in which a caster can shadow the frustum: the frustum stretched towards the
// light. It keeps the planes on the side away from the light and closes the sides with planes
// through the silhouette edges. Stopping when the array is full is harmless, because each missing
// plane just lets more casters through.
void CalculateShadowCasterCull(bool isOrthographic, const Plane* frustumPlanes, const Matrix4x4f& clipToWorld, const Vector3f& eyePos,
                               float nearPlaneScale, float farPlaneScale, int lightType, const Vector3f& lightVector,
                               ShadowCasterCull& out, const bool* alreadyTested)
{
    out.count = 0;
    bool facing[6], validEdge[6];
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
    {
        planes[i] = frustumPlanes[i];
        if (lightType == kLightDirectional)
        {
            // Light that travels against the inward normal leaves the frustum through this plane,
            // so whatever lies beyond it can only cast further away. The plane can be kept as it
            // is.
            facing[i] = Dot(planes[i].normal, lightVector) < 0;
            validEdge[i] = true;
            if (facing[i] && !alreadyTested[i] && AddPlane(out, planes[i]))
                return;
            continue;
        }
        // The signed distance of the light from the plane, positive on the inner side. A light on
        // the inner side cannot throw a shadow back from an object outside the plane.
        const float d = Dot(planes[i].normal, lightVector) + planes[i].distance;
        facing[i] = d > -0.01f;
        // A light within 0.01 of the plane makes a silhouette plane through it almost the same
        // plane or an unstable one, so the edges of that side are skipped.
        validEdge[i] = !(d > -0.01f && d < 0.01f);
        if (!facing[i])
            continue;
        // A light just outside the plane: the plane moves out to pass through it.
        if (d < 0)
            planes[i].distance -= d;
        if (!alreadyTested[i] && AddPlane(out, planes[i]))
            return;
    }
    // Like AddPlane, true means the array is full and the caller must return at once.
    auto addEdge = [&](int a, int b, int c) {
        AddShadowCasterCullPlane(planes, clipToWorld, eyePos, nearPlaneScale, farPlaneScale, isOrthographic, a, b, c, lightType, lightVector, out);
        return out.count >= kMaxShadowCasterCullPlanes;
    };
    // Silhouette edges between side planes, where one faces the light and its neighbour does not.
    for (int i = 0; i < 4; ++i)
    {
        // The cyclic order makes each pair neighbours that share an edge; index 3 wraps round to
        // 0.
        const int a = kCamera4Sides[i], b = kCamera4Sides[(i + 1) % 4];
        if (!alreadyTested[a] && facing[a] != facing[b] && validEdge[a] && validEdge[b] && addEdge(a, b, kPlaneFar))
            return;
    }
    // The near and far caps have four edges each. Here b is the side next to a and serves just to
    // pick the ends of the edge between cap and a.
    for (int cap : {int(kPlaneNear), int(kPlaneFar)})
    {
        if (alreadyTested[cap])
            continue;
        for (int i = 0; i < 4; ++i)
        {
            const int a = kCamera4Sides[i], b = kCamera4Sides[(i + 1) % 4];
            if (facing[cap] != facing[a] && validEdge[cap] && validEdge[a] && addEdge(cap, a, b))
                return;
        }
    }
}

// ---- shadow range and fade ----

float CalculateShadowSphereOffset(const Camera& camera)
{
    if (camera.GetOrthographic())
        return 0.4f;
    // A wider view moves the sphere less: 60 degrees gives f = 0.667 and an offset of 0.267, while
    // 180 degrees gives 0. The result stays between 0 and 0.4.
    const float f = 1.0f - camera.GetFov() / 180.0f;
    if (f < 0)
        return 0;
    if (f > 1)
        return 0.4f;
    return 0.4f * f;
}

// When the projection mode is not 1 it returns false and leaves both outputs as they were, so
// callers must set their own defaults or use another path.
bool CalculateSphericalShadowRange(const Camera& camera, Vector3f& outCentre, float& outRadius)
{
    if (GetCurrentShadowProjection() != 1)
        return false;
    const float offset = CalculateShadowSphereOffset(camera);
    const float distance = camera.CalculateShadowDistance();
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    // Moves the centre forward along the view. With distance 100 and offset 0.267 it lies 26.7
    // ahead with radius 73.3, so straight ahead the sphere ends exactly at the shadow distance.
    outCentre = camera.GetPosition() + cameraToWorld.MultiplyVector3(Vector3f(0, 0, -offset * distance));
    outRadius = (1.0f - offset) * distance;
    return true;
}

void CalculateLightShadowFade(const Camera& camera, float shadowStrength, float shadowDistance, float fadeDistance, Vector4f& out)
{
    // The light that is left in full shadow: strength 0.8 leaves 0.2.
    out.x = 1.0f - shadowStrength;
    if (fadeDistance > 0)
    {
        // Shadows fade out over the last fifth of their range.
        out.y = camera.GetFar() / shadowDistance;
        // The fade is distance * z + w. With both distances at 100, z is 0.05 and w is -4, which
        // gives 0 at 80 and 1 at 100.
        out.z = 1.0f / (0.2f * shadowDistance);
        out.w = -(fadeDistance - 0.2f * shadowDistance) * out.z;
    }
    else
    {
        // With z at 0 and w at 1 the same formula gives 1 at every distance.
        out.y = std::numeric_limits<float>::infinity();
        out.z = 0;
        out.w = 1;
    }
}

// The w component tells the two results apart: 1 for the centre of a shadow sphere, 0 for the
// camera position. The range is the sphere's radius in the first case and the shadow distance in
// the second.
void CalculateLightShadowCenterAndType(const Camera& camera, Vector4f& out, float& outShadowDistance, float& outRange)
{
    outShadowDistance = camera.CalculateShadowDistance();
    Vector3f centre;
    float radius;
    if (CalculateSphericalShadowRange(camera, centre, radius))
    {
        out = Vector4f(centre.x, centre.y, centre.z, 1);
        outRange = radius;
        return;
    }
    const Vector3f position = camera.GetPosition();
    out = Vector4f(position.x, position.y, position.z, 0);
    outRange = outShadowDistance;
}

// ---- scheduling ----

void DestroyShadowedLight(ShadowedLight& light)
{
    // Must come first: jobs may still be writing to the caster lists and using the culler that are
    // freed below.
    CompleteFenceInternal(light.cullFence);
    for (IndexList& list : light.casters)
        DestroyIndexList(list);
    if (light.shadowCuller != nullptr && GetIUmbra() != nullptr)
        GetIUmbra()->DeleteShadowCuller(light.shadowCuller);
    // Cleared so that a second call does not delete the culler again.
    light.shadowCuller = nullptr;
}

// Expects outParameters to hold a copy of the scene's parameters already: the list sizes are read
// from it, and the light's caster planes are then put into it.
void PrepareParametersCullShadowCasters(const ActiveLight& light, const ShadowCullData& shadowCullData, SceneCullingParameters& outParameters,
                                        ShadowedLight& shadowedLight)
{
    // A list gets room for all its renderers, because the blocks write at their own start
    // positions before the results are packed.
    for (int k = 0; k < kRendererListCount; ++k)
        InitIndexList(shadowedLight.casters[k], static_cast<unsigned long>(outParameters.renderers[k].rendererCount));
    const Camera& camera = *shadowCullData.camera;
    const bool directional = light.type == kLightDirectional;
    const Vector3f forward = LightForward(*light.light);
    const Vector3f lightVector = directional ? forward : light.position;
    ShadowCasterCull cull;
    CalculateShadowCasterCull(camera.GetOrthographic(), shadowCullData.shadowCullPlanes, shadowCullData.clipToWorld, shadowCullData.eyePos, 1.0f,
                              shadowCullData.farPlaneScale, light.type, lightVector, cull, s_AlreadyTestedNone);
    camera.CalculateCustomCullingParameters(outParameters, cull.planes, cull.count);
    if (directional)
        shadowedLight.lightDirection = forward;
}

void CullLocalLightShadowCasters(int firstLight, int endLight, bool, CullResults& results)
{
    if (results.lights == nullptr || results.shadowCullData == nullptr)
        return;
    LightCullResults& lights = *results.lights;
    const ShadowCullData& shadowCullData = *results.shadowCullData;
    for (int i = firstLight; i < endLight; ++i)
    {
        ShadowedLight& shadowed = lights.shadowedLights[i];
        const ActiveLight& active = lights.activeLights.lights[shadowed.lightIndex];
        // A copy per light, since the planes differ from light to light and jobs for several
        // lights can run at once.
        shadowed.cullParameters = results.sceneCullParameters;
        PrepareParametersCullShadowCasters(active, shadowCullData, shadowed.cullParameters, shadowed);
        // The caster lists have been set up and stay empty, and no job is started.
        if (CountListsWithRenderers(shadowed.cullParameters) == 0)
            continue;
        // A caster must be on a layer that both the camera's parameters and the light accept.
        const uint32_t mask = shadowed.cullParameters.cullingMask & active.light->GetCullingMask();
        ScheduleCasterCulling(shadowed, active, shadowCullData, mask, &CullLocalShadowCastersJob, results.sceneCullingFence);
    }
}

// Schedules jobs and returns without waiting. With occlusion the order is scene culling, combined
// list, culler, caster culling, each waiting for the fence of the one before; without it the
// caster jobs wait for scene culling directly.
void CullDirectionalShadowCasters(int directionalLightCount, const SceneCullingParameters& parameters, CullResults& results)
{
    if (directionalLightCount <= 0 || !parameters.cullShadowCasters || results.lights == nullptr || results.shadowCullData == nullptr)
        return;
    LightCullResults& lights = *results.lights;
    const ShadowCullData& shadowCullData = *results.shadowCullData;
    IUmbra* umbra = GetIUmbra();
    // All three are needed: baked data, the occlusion module and a visibility result from the
    // scene pass. Otherwise the planes alone decide.
    const bool occlusion = parameters.occlusionData != nullptr && umbra != nullptr && results.sceneCullingOutput.umbraVisibility != nullptr;
    JobFence& combinedListFence = lights.shadowListFence;
    bool combinedListScheduled = false;
    for (int i = 0; i < directionalLightCount; ++i)
    {
        ShadowedLight& shadowed = lights.shadowedLights[i];
        const ActiveLight& active = lights.activeLights.lights[shadowed.lightIndex];
        shadowed.cullParameters = parameters;
        PrepareParametersCullShadowCasters(active, shadowCullData, shadowed.cullParameters, shadowed);
        if (CountListsWithRenderers(shadowed.cullParameters) == 0)
            continue;
        const JobFence* dependsOn = &results.sceneCullingFence;
        if (occlusion)
        {
            // The list depends on the camera and not on the light, so the first light that needs
            // it schedules it and later ones share it.
            if (!combinedListScheduled)
            {
                CombinedDynamicVisibleList* data = ORLIM_NEW(CombinedDynamicVisibleList, kMemTempJobAlloc)();
                data->parameters = &parameters;
                data->output = &results.sceneCullingOutput;
                data->corners = &lights.visibleDynamicCorners;
                ScheduleJobDependsInternal(combinedListFence, &GenerateCombinedDynamicVisibleListJob, data, results.sceneCullingFence);
                combinedListScheduled = true;
            }
            // Created here so that the pointer exists when the caster jobs copy it; the job fills
            // it in and DestroyShadowedLight deletes it.
            shadowed.shadowCuller = umbra->CreateShadowCuller();
            CreateUmbraShadowCullerJobData* data = ORLIM_NEW(CreateUmbraShadowCullerJobData, kMemTempJobAlloc)();
            data->results = &results;
            data->corners = &lights.visibleDynamicCorners;
            data->light = &shadowed;
            ScheduleJobDependsInternal(shadowed.shadowCullerFence, &CreateShadowCullerJob, data, combinedListFence);
            dependsOn = &shadowed.shadowCullerFence;
        }
        const uint32_t mask = parameters.cullingMask & active.light->GetCullingMask();
        ScheduleCasterCulling(shadowed, active, shadowCullData, mask, &CullDirectionalShadowCastersJob, *dependsOn);
        // No wait is needed, because the caster jobs depend on this fence and completing cullFence
        // therefore covers it.
        ClearFenceWithoutSync(shadowed.shadowCullerFence);
    }
    // Cleared after the loop, since every light's culler job takes it as a dependency.
    if (combinedListScheduled)
        ClearFenceWithoutSync(combinedListFence);
}

// ---- cascades ----

void CullDirectionalCascades(ShadowCasterCascades* casters, int casterCount, const ShadowCascadeInfo* cascades, int cascadeCount,
                             const Matrix4x4f& lightRotation, const Vector3f& lightDirection, const ShadowCullData& data)
{
    const bool stableFit = GetCurrentShadowProjection() == 1;
    // A single cascade without stable fit has nothing to narrow down, and visibleCascades is left
    // as the caller set it.
    if (!stableFit && cascadeCount == 1)
        return;
    // Rows 0 and 1 of the rotation are the light's x and y axes, so the dot products below give
    // positions across the light's direction.
    const Vector3f lightX(lightRotation.Get(0, 0), lightRotation.Get(0, 1), lightRotation.Get(0, 2));
    const Vector3f lightY(lightRotation.Get(1, 0), lightRotation.Get(1, 1), lightRotation.Get(1, 2));
    const Camera& camera = *data.camera;
    ShadowCasterCull planes[4];
    float sphereX[4] = {}, sphereY[4] = {};
    const int count = std::min(cascadeCount, 4);
    for (int c = 0; c < count; ++c)
    {
        const ShadowCascadeInfo& cascade = cascades[c];
        planes[c].count = 0;
        if (!cascade.enabled)
            continue;
        if (stableFit)
        {
            sphereX[c] = Dot(cascade.outerSphereCentre, lightX);
            sphereY[c] = Dot(cascade.outerSphereCentre, lightY);
        }
        // One cascade spans the whole range that caster culling has covered, so the sphere test is
        // enough for it.
        if (count == 1)
            continue;
        Plane frustum[6];
        std::copy_n(data.shadowCullPlanes, 6, frustum);
        // With inward normals a smaller distance moves a plane inward. A cascade from 20 to 50,
        // with near 0.3 and shadow distance 100, lowers the near plane by 19.7 and the far plane
        // by 50.
        frustum[kPlaneNear].distance -= cascade.minViewDistance - camera.GetNear();
        frustum[kPlaneFar].distance += cascade.maxViewDistance - data.shadowDistance;
        // The side planes are those of the whole shadow range and have been applied already, as
        // have the near plane of the first cascade and the far plane of the last. Just the cuts
        // between cascades add new planes.
        const bool tested[6] = {true, true, true, true, c == 0, c == count - 1};
        CalculateShadowCasterCull(camera.GetOrthographic(), frustum, data.clipToWorld, data.eyePos,
                                  data.projectionNear != 0 ? cascade.minViewDistance / data.projectionNear : 1.0f,
                                  data.projectionFar != 0 ? cascade.maxViewDistance / data.projectionFar : 1.0f, kLightDirectional,
                                  lightDirection, planes[c], tested);
    }
    // One bit per cascade: three cascades give binary 111. Tests below clear bits, and a disabled
    // cascade is not tested and keeps its bit.
    const uint32_t all = (1u << count) - 1;
    for (int i = 0; i < casterCount; ++i)
    {
        ShadowCasterCascades& caster = casters[i];
        caster.visibleCascades = all;
        const Vector3f centre = caster.worldBounds.GetCenter();
        // Half the diagonal of the box, the radius of a sphere that encloses it from any
        // direction.
        const float reach = Magnitude(caster.worldBounds.GetExtent());
        for (int c = 0; c < count; ++c)
        {
            const uint32_t bit = 1u << c;
            if (!cascades[c].enabled)
                continue;
            if (stableFit)
            {
                // The distance along the light is left out on purpose, since a caster far up
                // towards the light can still shadow the cascade.
                const float dx = Dot(centre, lightX) - sphereX[c], dy = Dot(centre, lightY) - sphereY[c];
                const float limit = cascades[c].outerSphereRadius + reach;
                // Compares squares to save a root: with sphere radius 10 and reach 2, a caster
                // more than 12 away across the light is dropped.
                if (dx * dx + dy * dy > limit * limit)
                    caster.visibleCascades &= ~bit;
            }
            // Runs just for bits that survived the sphere test. Without any planes for a single
            // cascade it is skipped altogether.
            if (count > 1 && (caster.visibleCascades & bit) && !IntersectAABBPlaneBounds(caster.worldBounds, planes[c].planes, planes[c].count))
                caster.visibleCascades &= ~bit;
        }
    }
}
