/*
 * Translates between the engine's culling data and the OcclusionKit library, converting parameters
 * on the way in and compacting index lists on the way out. A loaded tome is the basis for a
 * visibility object, QueryPortalVisibility fills that object, and the occlusion buffer read from
 * it then decides about dynamic objects and local lights. Portal gates live in a separate bit
 * array that SetupPortals builds, SetOcclusionPortalEnabled changes and the query reads. Absent
 * data is an ordinary state, answered with null, zero or an untouched list.
 */
#include "Runtime/Umbra/UmbraModule.h"

#include "PlatformLayer/OcclusionKit/OcclusionKit.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/ShadowCulling.h"
#include "Runtime/Camera/LocalLightCullJobData.h"
#include "Runtime/Camera/OcclusionPortal.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Utilities/LogAssert.h"

const Umbra::Tome* UmbraModule::LoadUmbraTome(const unsigned char* data, size_t size)
{
    // Null or empty data is refused without a message, so a scene that was never baked raises no
    // warning.
    if (data == nullptr || size == 0)
        return nullptr;
    const Umbra::Tome* tome = OcclusionKit::LoadTomeFromBuffer(data, size);
    // Bytes the kit cannot read are treated as data of an older bake: the scene is
    // frustum-culled and the user is told to bake again.
    if (tome == nullptr || OcclusionKit::GetTomeStatus(tome) != 0)
    {
        WarningString("Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.");
        // The kit may return a tome whose status is nonzero. It has to be freed here, since the
        // caller receives only null and could not release it.
        if (tome != nullptr)
            OcclusionKit::FreeTome(tome);
        return nullptr;
    }
    return tome;
}

void UmbraModule::CleanupUmbraTomeData(const Umbra::Tome* tome)
{
    if (tome != nullptr)
        OcclusionKit::FreeTome(tome);
}

size_t UmbraModule::GetTomeSize(const Umbra::Tome* tome)
{
    return tome != nullptr ? OcclusionKit::GetTomeSize(tome) : 0;
}

const unsigned char* UmbraModule::GetTomeData(const Umbra::Tome* tome)
{
    return tome != nullptr ? OcclusionKit::GetTomeData(tome) : nullptr;
}

int UmbraModule::GetUmbraObjectCount(const Umbra::Tome* tome)
{
    return tome != nullptr ? OcclusionKit::GetObjectCount(tome) : 0;
}

// The tome is passed on unchecked, so callers need a loaded one. A loop bounded by
// GetUmbraObjectCount meets this, because that count is 0 for a null tome.
int UmbraModule::GetObjectUserID(const Umbra::Tome* tome, int objectIndex)
{
    return OcclusionKit::GetObjectUserID(tome, objectIndex);
}

const Umbra::OcclusionBuffer* UmbraModule::GetUmbraVisibilityOutputBuffer(const Umbra::Visibility* visibility)
{
    return visibility != nullptr ? OcclusionKit::GetOcclusionBuffer(visibility) : nullptr;
}

// A null tome gives a null visibility, which QueryPortalVisibility reports as failed and
// FreeVisibility ignores, so a caller can go through the whole sequence without testing for data.
// The memory label is not used.
Umbra::Visibility* UmbraModule::AllocateVisibility(const Umbra::Tome* tome, int* objectIndices, MemLabelId)
{
    return tome != nullptr ? OcclusionKit::CreateVisibility(tome, objectIndices) : nullptr;
}

void UmbraModule::FreeVisibility(Umbra::Visibility* visibility, bool freeObjectIndices, MemLabelId)
{
    if (visibility != nullptr)
        OcclusionKit::DestroyVisibility(visibility, freeObjectIndices);
}

void UmbraModule::SetOcclusionPortalEnabled(const Umbra::Tome* tome, void* gateStates, unsigned portalIndex, bool open)
{
    if (tome == nullptr || gateStates == nullptr)
        return;
    // The unsigned comparison also refuses the -1 that SetupPortals gives to unbound portals:
    // converted to unsigned it is 4294967295, beyond the gate count.
    if (portalIndex >= static_cast<unsigned>(OcclusionKit::GetGateCount(tome)))
    {
        ErrorString("Invalid portal index");
        return;
    }
    // Gates are packed eight to a byte, lowest bit first. Portal 10 is bit 2 of byte 1, mask 4:
    // opening ORs the 4 in, closing clears it and leaves the other seven gates alone. This is a
    // plain read and write of a shared byte, so changes to gates of the same byte must not run at
    // the same time.
    unsigned char& bits = static_cast<unsigned char*>(gateStates)[portalIndex / 8];
    const unsigned char bit = static_cast<unsigned char>(1u << (portalIndex % 8));
    bits = open ? static_cast<unsigned char>(bits | bit) : static_cast<unsigned char>(bits & ~bit);
}

// Rebuilds the link between loaded portals and the gates of the current tome. Every loaded portal
// is unbound first, then each gate finds its portal through the scene settings and takes over that
// portal's open state. Returns the new gate array, or null when there are no gates or no portals;
// the module keeps no pointer to it.
void* UmbraModule::SetupPortals()
{
    // A portal bound by earlier data (one kept across a scene load) is no gate of these: left
    // with its old index it would open and close the gate now standing for another portal.
    std::vector<int> loadedPortals;
    Object::FindAllDerivedObjects(OcclusionPortal::GetClassIDStatic(), &loadedPortals);
    for (int instanceID : loadedPortals)
        if (OcclusionPortal* portal = dynamic_cast<OcclusionPortal*>(Object::IDToPointer(instanceID)))
            portal->SetPortalIndex(-1);
    const SceneSettings* settings = GetSceneSettingsPtr();
    const Umbra::Tome* tome = settings != nullptr ? settings->GetUmbraTome() : nullptr;
    const int gateCount = OcclusionKit::GetGateCount(tome);
    // The order of the tests matters: settings is dereferenced only after a nonzero gate count has
    // been seen.
    if (gateCount == 0 || settings->GetPVSPortalsArray().empty())
        return nullptr;
    const size_t size = OcclusionKit::GetGateStateSize(tome);
    unsigned char* states = static_cast<unsigned char*>(ORLIM_MALLOC_ALIGNED(kMemCulling, size, 16));
    // All gates start with a cleared bit, the same state as closed. A gate whose portal is not
    // found below keeps it.
    std::memset(states, 0, size);
    const size_t objectCount = settings->GetPVSObjectsArray().size();
    const SceneSettings::PVSPortalsArray& portals = settings->GetPVSPortalsArray();
    for (int gate = 0; gate < gateCount; ++gate)
    {
        // Gate user IDs continue after those of the static objects. With 100 objects, ID 103 is
        // portal slot 3. An ID below the object count, say 40, wraps round to 4294967236 and is
        // dropped by the range test, so one comparison covers both ends.
        const unsigned slot = unsigned(OcclusionKit::GetGateUserID(tome, gate)) - unsigned(objectCount);
        if (slot >= portals.size())
            continue;
        // Only what is loaded: binding never reads a portal from disk.
        Object* object = Object::IDToPointer(portals[slot].GetInstanceID());
        OcclusionPortal* portal = dynamic_cast<OcclusionPortal*>(object);
        if (portal == nullptr)
            continue;
        // The gate number is stored, not the slot, because SetOcclusionPortalEnabled addresses the
        // array by gate.
        portal->SetPortalIndex(gate);
        SetOcclusionPortalEnabled(tome, states, unsigned(gate), portal->CalculatePortalEnabled());
    }
    return states;
}

// Merges the results of several query jobs into the first visibility, then takes the size of the
// first visible list from the merged object count. The jobs must have finished, and only entry 0
// is tested for null.
void UmbraModule::RemoveDuplicatesFromMultipleIndexLists(CullingOutput& output, const Umbra::Tome*, Umbra::Visibility** visibilities, int count)
{
    if (count < 1 || visibilities[0] == nullptr)
        return;
    for (int i = 1; i < count; ++i)
        OcclusionKit::CombineVisibility(visibilities[0], visibilities[i]);
    output.visible[0].size = OcclusionKit::GetVisibleObjectCount(visibilities[0]);
}

bool UmbraModule::QueryPortalVisibility(Umbra::Visibility* visibility, const SceneCullingParameters* parameters, unsigned queryFlags, int jobIndex,
                                        int jobCount)
{
    // Without a visibility object to fill the query cannot run: report it failed, so
    // the pass culls every list by its planes.
    if (visibility == nullptr || parameters == nullptr)
        return true;
    Umbra::CameraTransform camera;
    ExtractUmbraCameraTransformFromCullingParameters(*parameters, camera);
    // The kit's result code is turned into a failure flag: true sends the caller back to plane
    // culling, false means the visibility may be used.
    return OcclusionKit::QueryPortalVisibility(visibility, parameters->portalGateStates, camera, queryFlags | 2, parameters->occlusionThreshold,
                                               jobIndex, jobCount) == 5;
}

// Copies the pass's view into the kit's camera structure. The user plane count is held between 0
// and the kit's maximum: 8 culling planes give 2 user planes, taken from indices 6 and 7, while 4
// culling planes give 0 rather than -2.
void ExtractUmbraCameraTransformFromCullingParameters(const CullingParameters& parameters, Umbra::CameraTransform& camera)
{
    // Culling planes from index 6 on are the user's clip planes.
    const int users = std::min(std::max(parameters.cullingPlaneCount - 6, 0), int(Umbra::CameraTransform::kMaxUserPlanes));
    camera.userPlaneCount = users;
    for (int i = 0; i < users; ++i)
    {
        const Plane& plane = parameters.cullingPlanes[6 + i];
        camera.userPlanes[i][0] = plane.normal.x;
        camera.userPlanes[i][1] = plane.normal.y;
        camera.userPlanes[i][2] = plane.normal.z;
        camera.userPlanes[i][3] = plane.distance;
    }
    // The size comes from the destination, so the engine matrix must hold at least that many bytes
    // in the layout the kit expects.
    std::memcpy(camera.worldToClip, parameters.worldToClipMatrix.GetPtr(), sizeof(camera.worldToClip));
    camera.position[0] = parameters.position.x;
    camera.position[1] = parameters.position.y;
    camera.position[2] = parameters.position.z;
}

bool TestAABBVisibility(const Umbra::OcclusionBuffer* buffer, Vector3f minimum, Vector3f maximum)
{
    const float low[3] = { minimum.x, minimum.y, minimum.z };
    const float high[3] = { maximum.x, maximum.y, maximum.z };
    return OcclusionKit::TestAABBVisibility(buffer, low, high);
}

// Filters the list in place, keeping the order of what stays. List entries are indices into
// bounds, not positions: if {4, 7, 9} is passed and box 7 is hidden, the list becomes {4, 9} with
// size 2.
void UmbraModule::CullDynamicObjectsUmbra(const AABB* bounds, const Umbra::OcclusionBuffer* buffer, IndexList& list)
{
    // No buffer occludes nothing: the list stays as it is.
    if (buffer == nullptr)
        return;
    // The write position never passes the read position, so no entry is overwritten before it has
    // been read.
    int kept = 0;
    for (int i = 0; i < list.size; ++i)
    {
        const int index = list.indices[i];
        const AABB& box = bounds[index];
        // Extents are half sizes: centre 5 and extent 1 on an axis give the corners 4 and 6.
        if (TestAABBVisibility(buffer, box.GetCenter() - box.GetExtent(), box.GetCenter() + box.GetExtent()))
            list.indices[kept++] = index;
    }
    list.size = kept;
}

Umbra::ShadowCullerExt* UmbraModule::CreateShadowCuller()
{
    return OcclusionKit::CreateShadowCuller();
}

void UmbraModule::DeleteShadowCuller(Umbra::ShadowCullerExt* culler)
{
    OcclusionKit::DestroyShadowCuller(culler);
}

int UmbraModule::BuildMaskShadowCuller(Umbra::ShadowCullerExt& culler, const Umbra::Visibility* visibility, const SceneCullingParameters*,
                                       const Vector3f* lightDirection, const Vector3f* receiverCorners, int receiverCount)
{
    static_assert(sizeof(Vector3f) == 3 * sizeof(float), "corners are read as packed floats");
    // An array of corners is handed over as one run of floats, the second corner starting at float
    // 3. Null pointers are passed on as null instead of forming a member address from them.
    return OcclusionKit::BuildMaskShadowCuller(&culler, visibility, lightDirection != nullptr ? &lightDirection->x : nullptr,
                                               receiverCorners != nullptr ? &receiverCorners->x : nullptr, receiverCount);
}

// Writes the casters that survive to the output, starting at the range's own start index, and
// returns their number. Ranges that do not overlap therefore never write to the same entries, but
// gaps remain between their results. With start 64 and size 32, if only casters 70 and 80 pass,
// entries 64 and 65 hold them and the result is 2.
int UmbraModule::CullShadowCastersWithUmbraThreaded(ShadowCullingJobData& data, BlockRange& range, int)
{
    IndexList view;
    view.indices = data.output->indices + range.startIndex;
    view.size = 0;
    view.reservedSize = int(range.rangeSize);
    if (data.listIndex == kStaticRenderers)
        view.size = OcclusionKit::QueryStaticShadowCasters(data.shadowCuller, int(range.startIndex), int(range.rangeSize), view.indices);
    else
    {
        const AABB* bounds = data.parameters->renderers[data.listIndex].bounds;
        // The stored value is the renderer's index in the whole list, not its offset in the range.
        for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        {
            const Vector3f low = bounds[i].GetCenter() - bounds[i].GetExtent();
            const Vector3f high = bounds[i].GetCenter() + bounds[i].GetExtent();
            if (OcclusionKit::IsShadowCasterActive(data.shadowCuller, &low.x, &high.x))
                view.indices[view.size++] = int(i);
        }
    }
    return view.size;
}

// Removes occluded lights from one range of the visible list and shrinks the range to match.
// Without occlusion results the range is left as it is, so all its lights stay.
void UmbraModule::OcclusionCullLocalLights(LocalLightCullJobData& data, BlockRange& range)
{
    const CullingOutput* output = data.parameters->cullingOutput;
    if (output == nullptr || !output->useUmbraOcclusion || output->umbraVisibility == nullptr)
        return;
    const Umbra::OcclusionBuffer* buffer = OcclusionKit::GetOcclusionBuffer(output->umbraVisibility);
    int* candidates = data.visibleList->indices + range.startIndex;
    const int count = int(range.rangeSize);
    // Lights without shadows are set aside so that those with shadows can be packed at the front
    // of the range, where the kit query needs them in one run. The list is allocated for the whole
    // range, since every light may lack shadows.
    IndexList unshadowed;
    InitIndexList(unshadowed, static_cast<unsigned long>(count));
    int shadowed = 0;
    for (int i = 0; i < count; ++i)
    {
        const int light = candidates[i];
        const Vector4f& sphere = data.spheres[light];
        const Vector3f centre(sphere.x, sphere.y, sphere.z), reach(sphere.w, sphere.w, sphere.w);
        // A sphere is tested as its enclosing box: centre 2 and radius 3 give -1 to 5 on that
        // axis. The box contains the sphere, so the test leans towards keeping a light.
        if (!TestAABBVisibility(buffer, centre - reach, centre + reach))
            continue;
        if (data.shadowFlags[light] != 0)
            candidates[shadowed++] = light;
        else
            unshadowed.indices[unshadowed.size++] = light;
    }
    static_assert(sizeof(Vector4f) == 4 * sizeof(float), "spheres are read as packed floats");
    // Only shadowed lights get this second query, whose result replaces their count. Take lights 0
    // to 4 with 2 occluded and 1 and 3 shadowed: {1, 3} goes in, and if 3 alone remains, the range
    // ends as {3, 0, 4} with size 3.
    shadowed = OcclusionKit::QueryLocalLights(output->umbraVisibility, &data.spheres[0].x, candidates, shadowed);
    for (int i = 0; i < unshadowed.size; ++i)
        candidates[shadowed + i] = unshadowed.indices[i];
    range.rangeSize = size_t(shadowed + unshadowed.size);
    DestroyIndexList(unshadowed);
}
