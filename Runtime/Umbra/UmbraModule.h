/*
 * Declares the OcclusionKit-backed implementation of IUmbra and two free helpers for box tests and
 * camera conversion. Callers hold the tome, visibility, gate array and shadow culler and pass them
 * back with each call. The class adds no fields of its own, so what connects one call to the next
 * is carried by those objects.
 */
#pragma once

// The engine's occlusion module: every use of the occlusion-culling kit goes through
// it. Published through SetIUmbra when the module initialises.

#include "Runtime/Interfaces/IUmbra.h"

// Release objects through the matching method: CleanupUmbraTomeData for a tome, FreeVisibility for
// a visibility, DeleteShadowCuller for a shadow culler.
class UmbraModule : public IUmbra
{
public:
    const Umbra::Tome* LoadUmbraTome(const unsigned char* data, size_t size) override;
    void CleanupUmbraTomeData(const Umbra::Tome* tome) override;
    size_t GetTomeSize(const Umbra::Tome* tome) override;
    const unsigned char* GetTomeData(const Umbra::Tome* tome) override;
    int GetUmbraObjectCount(const Umbra::Tome* tome) override;
    int GetObjectUserID(const Umbra::Tome* tome, int objectIndex) override;
    const Umbra::OcclusionBuffer* GetUmbraVisibilityOutputBuffer(const Umbra::Visibility* visibility) override;
    Umbra::Visibility* AllocateVisibility(const Umbra::Tome* tome, int* objectIndices, MemLabelId label) override;
    void FreeVisibility(Umbra::Visibility* visibility, bool freeObjectIndices, MemLabelId label) override;
    void SetOcclusionPortalEnabled(const Umbra::Tome* tome, void* gateStates, unsigned portalIndex, bool open) override;
    void* SetupPortals() override;
    void RemoveDuplicatesFromMultipleIndexLists(CullingOutput& output, const Umbra::Tome* tome, Umbra::Visibility** visibilities, int count) override;
    // Returns true when the query failed or could not run, so the visibility must be used only
    // after false.
    bool QueryPortalVisibility(Umbra::Visibility* visibility, const SceneCullingParameters* parameters, unsigned queryFlags, int jobIndex, int jobCount) override;
    void CullDynamicObjectsUmbra(const AABB* bounds, const Umbra::OcclusionBuffer* buffer, IndexList& list) override;
    Umbra::ShadowCullerExt* CreateShadowCuller() override;
    void DeleteShadowCuller(Umbra::ShadowCullerExt* culler) override;
    int BuildMaskShadowCuller(Umbra::ShadowCullerExt& culler, const Umbra::Visibility* visibility, const SceneCullingParameters* parameters,
                              const Vector3f* lightDirection, const Vector3f* receiverCorners, int receiverCount) override;
    // Returns the number of casters kept and leaves the range unchanged, whereas
    // OcclusionCullLocalLights reports its count by changing the range's size.
    int CullShadowCastersWithUmbraThreaded(ShadowCullingJobData& data, BlockRange& range, int jobIndex) override;
    void OcclusionCullLocalLights(LocalLightCullJobData& data, BlockRange& range) override;
};

// Declarations are enough here, even for Vector3f passed by value; a caller of the functions needs
// the full types.
class Vector3f;
struct CullingParameters;
namespace Umbra { struct CameraTransform; }
// Takes the two opposite corners of the box, not its centre and extent.
bool TestAABBVisibility(const Umbra::OcclusionBuffer* buffer, Vector3f minimum, Vector3f maximum);
// The kit's view of a culling pass: its world-to-clip matrix, position and user clip planes.
void ExtractUmbraCameraTransformFromCullingParameters(const CullingParameters& parameters, Umbra::CameraTransform& camera);
