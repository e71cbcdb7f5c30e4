#pragma once

// The terrain module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class AABB;
class LODGroupManager;
class Object;
struct SceneNode;
class TerrainCollider;
template<class T> class ListNode;
namespace Orlim { class GameObject; }
namespace physx { class PxHeightField; }

// One placed tree as the tree colliders read it: normalised position in the terrain,
// width and height scale, and its prototype.
struct TerrainTreeInstance
{
    Vector3f position;
    float widthScale = 1;
    float heightScale = 1;
    int prototypeIndex = 0;
};

class ITerrainManager
{
public:
    virtual ~ITerrainManager() {}
    // The terrain height at the point's x/z plus the terrain position's y; false for an
    // object that is not terrain data or a point outside the terrain's rectangle.
    virtual bool GetInterpolatedHeight(const Object* terrainData, const Vector3f& terrainPosition, const Vector3f& point,
                                       float& height) = 0;

    // What terrain colliders use of a terrain data asset; every call answers nothing for
    // an object that is not terrain data.
    // The heightmap's physics height field, built on first use; null when none can be made.
    virtual physx::PxHeightField* Heightmap_GetPxHeightField(Object* /*terrainData*/) { return nullptr; }
    // (sample spacing along x, full height, sample spacing along z).
    virtual Vector3f Heightmap_GetScale(Object* /*terrainData*/) { return Vector3f(0, 0, 0); }
    // ((width - 1) × scale x, scale y, (height - 1) × scale z).
    virtual Vector3f Heightmap_GetSize(Object* /*terrainData*/) { return Vector3f(0, 0, 0); }
    // Links the collider's node at the front of the heightmap's collider list: the
    // heightmap re-creates every collider of the list when it rebuilds its height field.
    virtual void Heightmap_LinkCollider(Object* /*terrainData*/, ListNode<TerrainCollider>& /*node*/) {}
    virtual int GetTreePrototypeCount(Object* /*terrainData*/) { return 0; }
    // The world bounds of a terrain component; false when the module cannot tell.
    virtual bool GetTerrainWorldAABB(const Object* /*terrain*/, Vector3f& /*center*/, Vector3f& /*extent*/) { return false; }
    virtual Orlim::GameObject* GetTreePrototypePrefab(Object* /*terrainData*/, int /*prototype*/) { return nullptr; }
    virtual int GetTreeInstanceCount(Object* /*terrainData*/) { return 0; }
    virtual bool GetTreeInstance(Object* /*terrainData*/, int /*index*/, TerrainTreeInstance& /*tree*/) { return false; }

    // Camera culling, for the camera the render manager holds as current: every terrain on
    // a layer of the mask queues its visible patches as that camera's one-frame renderers.
    virtual void CullAllTerrains(int /*cullingMask*/) {}
    // While the camera's culling lists are prepared: every per-tree renderer the terrains
    // drew for it. The alignments are those of the two element types, written out so that
    // this header needs neither.
    virtual void CollectTreeRenderers(dynamic_array<SceneNode, 8>& /*nodes*/, dynamic_array<AABB, 4>& /*bounds*/) {}
    // The tree renderers' LOD group managers, each stored at the index it carries when that
    // index is below length; for one camera, or for every camera when it is null.
    virtual void CollectLODGroupManagers(const void* /*camera*/, LODGroupManager** /*managers*/, int /*length*/) {}
    // Around a device rebuild: terrains give back every device buffer before the device
    // goes, and make them again lazily once it is back.
    virtual void UnloadTerrainsFromGfxDevice() {}
    virtual void ReloadTerrainsToGfxDevice() {}
};

ITerrainManager* GetITerrainManager();
void SetITerrainManager(ITerrainManager* value);
