#pragma once

// The collider of a terrain: one height-field shape made from its terrain data's
// heightmap, at the transform's world position and never turned or scaled by it, and,
// while the world plays, the box, sphere and capsule colliders of the tree prototypes
// copied onto every tree, gathered on a square grid of static actors. The heightmap
// keeps a list of its colliders and re-creates them when it rebuilds its height field.
// The terrain data asset belongs to the terrain module, reached through
// ITerrainManager. Main thread only.

#include <vector>
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Utilities/LinkedList.h"

class TerrainCollider : public Collider
{
    ORLIM_DECLARE_OBJECT_CLASS(TerrainCollider, Collider, 154)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum { kTerrainDataDestroyed = 256 };

    TerrainCollider(MemLabelId label, ObjectCreationMode mode);
    ~TerrainCollider() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void MainThreadCleanup() override;
    static void InitializeClass();
    static void CleanupClass() {}

    bool SupportsTrigger() const override { return false; }
    void SetIsTrigger(bool trigger) override;
    bool GetIsTrigger() const override { return false; }
    void Create(const Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override {}
    void Cleanup() override;
    void TransformChanged(int mask) override;
    void FetchPoseFromTransform() override;
    void TerrainChanged(int changedFlags);

    // The stored reference; a different asset re-creates the collider.
    void SetTerrainData(int instanceID);
    int GetTerrainDataInstanceID() const { return m_TerrainData.GetInstanceID(); }
    // The referenced terrain data asset, loaded when needed; null when none.
    Object* GetTerrainData() const;
    void SetEnableTreeColliders(bool enable) { m_EnableTreeColliders = enable; }
    bool GetEnableTreeColliders() const { return m_EnableTreeColliders; }

    void CreateTrees();
    void CleanupTreeColliders();
    const std::vector<physx::PxRigidStatic*>& GetTreeActors() const { return m_TreeActors; }
    ListNode<TerrainCollider>& GetHeightmapNode() { return m_HeightmapNode; }
    // The grid side for a tree count: about 64 trees per cell.
    static int TreeGridSide(int treeCount);

private:
    void ReleaseTreeActors();

    PPtr<Object> m_TerrainData;
    bool m_EnableTreeColliders;
    ListNode<TerrainCollider> m_HeightmapNode;
    std::vector<physx::PxRigidStatic*> m_TreeActors;
};

