#pragma once

// The occlusion culling module's services to the renderer scene and the culling jobs.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

#include <cstddef>
#include "Runtime/Misc/AllocatorLabels.h"

class AABB;
class Vector3f;
struct BlockRange;
struct CullingOutput;
struct IndexList;
struct LocalLightCullJobData;
struct SceneCullingParameters;
struct ShadowCullingJobData;
namespace Umbra { class Tome; class Visibility; class OcclusionBuffer; class ShadowCullerExt; }

class IUmbra
{
public:
    virtual ~IUmbra() {}

    // Null for no bytes, or for data the kit refuses.
    virtual const Umbra::Tome* LoadUmbraTome(const unsigned char* data, size_t size) = 0;
    virtual void CleanupUmbraTomeData(const Umbra::Tome* tome) = 0;
    virtual size_t GetTomeSize(const Umbra::Tome* tome) = 0;
    // The loaded bytes, as a scene file stores them.
    virtual const unsigned char* GetTomeData(const Umbra::Tome* tome) = 0;
    virtual int GetUmbraObjectCount(const Umbra::Tome* tome) = 0;
    virtual int GetObjectUserID(const Umbra::Tome* tome, int objectIndex) = 0;
    virtual const Umbra::OcclusionBuffer* GetUmbraVisibilityOutputBuffer(const Umbra::Visibility* visibility) = 0;
    // Over the caller's object index buffer, or a fresh one when it is null.
    virtual Umbra::Visibility* AllocateVisibility(const Umbra::Tome* tome, int* objectIndices, MemLabelId label) = 0;
    virtual void FreeVisibility(Umbra::Visibility* visibility, bool freeObjectIndices, MemLabelId label) = 0;
    virtual void SetOcclusionPortalEnabled(const Umbra::Tome* tome, void* gateStates, unsigned portalIndex, bool open) = 0;
    // The gate states of the active scene's data, each portal told its gate (culling label,
    // freed by the caller); null without gates or portals.
    virtual void* SetupPortals() = 0;
    // Merges the other query jobs' results into the first visibility and visible list 0.
    virtual void RemoveDuplicatesFromMultipleIndexLists(CullingOutput& output, const Umbra::Tome* tome, Umbra::Visibility** visibilities, int count) = 0;
    // One portal query job of jobCount; true when the query failed.
    virtual bool QueryPortalVisibility(Umbra::Visibility* visibility, const SceneCullingParameters* parameters, unsigned queryFlags, int jobIndex, int jobCount) = 0;
    // Keeps the indices whose boxes the occlusion buffer shows.
    virtual void CullDynamicObjectsUmbra(const AABB* bounds, const Umbra::OcclusionBuffer* buffer, IndexList& list) = 0;

    // A directional light's shadow culler, from temporary job memory.
    virtual Umbra::ShadowCullerExt* CreateShadowCuller() = 0;
    virtual void DeleteShadowCuller(Umbra::ShadowCullerExt* culler) = 0;
    // From the camera's visibility, the light's direction and the visible dynamic
    // receivers' minimum and maximum corners; 0 when built.
    virtual int BuildMaskShadowCuller(Umbra::ShadowCullerExt& culler, const Umbra::Visibility* visibility, const SceneCullingParameters* parameters,
                                      const Vector3f* lightDirection, const Vector3f* receiverCorners, int receiverCount) = 0;
    // Fills the job's output list from the range's start with the casters of one range; returns how many.
    virtual int CullShadowCastersWithUmbraThreaded(ShadowCullingJobData& data, BlockRange& range, int jobIndex) = 0;
    // Drops the candidate lights of one range the camera cannot see; the range's size
    // becomes the survivors', the shadow-casting ones first.
    virtual void OcclusionCullLocalLights(LocalLightCullJobData& data, BlockRange& range) = 0;
};

IUmbra* GetIUmbra();
void SetIUmbra(IUmbra* value);
