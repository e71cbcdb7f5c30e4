/*
 * Two separate states track where a renderer stands. m_RenderersListNode says whether it is linked
 * in the update list, and m_SceneHandle says whether it has a node in the scene. The handle is
 * what scene-side calls are keyed by, so it has to follow the node whenever the node's index
 * changes. Material slots and subset indices are held side by side, and a non-empty subset array
 * is by itself the mark of a statically batched renderer. Most inline accessors touch one field
 * without checks or notifications, so range checks and follow-up updates fall to the caller.
 */
#pragma once

// The base of every drawable component. It owns what drawables share: material
// slots and their sub-mesh remapping (static batching), the enabled and visible
// flags, shadow, lightmap and probe settings, sorting, an optional property block,
// and membership in the renderer scene. Entering the scene is deferred to the
// once-per-frame pass over the update list; leaving it happens at once.
// Main thread only.

#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/LinkedList.h"

class LODGroup;
namespace Orlim { class Material; }
using Orlim::Material;
class MaterialPropertyBlock;
class Transform;

class Renderer : public Orlim::Component, public BaseRenderer
{
    ORLIM_DECLARE_OBJECT_CLASS(Renderer, Orlim::Component, 25)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Renderer(RendererType type, MemLabelId label, ObjectCreationMode mode);
    ~Renderer() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SmartReset() override;
    void CheckConsistency() override;
    void Deactivate(Orlim::DeactivateOperation operation) override;
    void SupportedMessagesDidChange(int supported) override;
    void MainThreadCleanup() override;

    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    int GetLayer() const override;
    void UpdateTransformInfo() override;
    // Does nothing by default, so a subclass overrides it only when its local bounds have to be
    // recomputed.
    virtual void UpdateLocalAABB() {}
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    // The index is not checked and must lie in 0 to GetMaterialCount() - 1. A valid slot can still
    // hold no material, so test the result before using it.
    PPtr<Material> GetMaterial(int index) const override { return m_Materials[index]; }
    int GetSubsetIndex(int index) const override;
    virtual void SetSubsetIndex(int materialSlot, int subMesh);
    virtual void UpdateRenderer();
    virtual void AddToScene();
    virtual void RemoveFromScene();

    void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    void SetVisible(bool visible);
    bool GetVisible() const { return m_Visible; }
    bool ShouldBeDrawn() const;
    void UpdateManagerState(bool linked);
    bool IsInUpdateList() const { return m_RenderersListNode.IsInList(); }
    void UpdateSceneHandle();
    void UpdateLODGroup();
    // Only records the number; it neither adds nor removes a node. A stale handle would make later
    // node lookups reach another renderer's node.
    void NotifySceneHandleChange(int handle) { m_SceneHandle = handle; }
    int GetSceneHandle() const { return m_SceneHandle; }
    // The same -1 is what AddRenderer returns when the scene refuses an addition, so storing a
    // refused result leaves the renderer correctly marked as outside.
    bool IsInScene() const { return m_SceneHandle != -1; }
    static void UpdateAllRenderersInternal();

    void BoundsChanged();
    void TransformChanged(int changeMask);
    void LayerChanged();
    void LayerMaskChanged() { LayerChanged(); }

    Transform& GetTransform() const;
    // The transform type of the cached world matrix (GetWorldMatrix refreshes both).
    int GetTransformType() const { return m_TransformType; }
    // Refreshed first like the world bounds.
    const AABB& GetLocalAABB();
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;

    // Overwrites an existing slot and never grows the array. Callers check the index first, as
    // RendererAnimationBinding::SetPPtrValue does.
    void SetMaterial(PPtr<Material> material, int index) { m_Materials[index] = material; }
    void SetMaterialCount(int count);
    void SetMaterialArray(const std::vector<PPtr<Material> >& materials, const std::vector<uint32_t>& subsetIndices);
    // A reference to the live array, not a copy: later slot changes show through it, and iterators
    // into it do not survive a resize.
    const std::vector<PPtr<Material> >& GetMaterialArray() const { return m_Materials; }
    const std::vector<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }
    Material* GetAndAssignInstantiatedMaterial(int index, bool allowOutsidePlay);
    void ClearSubsetIndices();
    void HealSubsetIndices();
    void SetStaticBatchRoot(PPtr<Transform> root) { m_StaticBatchRoot = root; }
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    // No separate flag exists, so emptying m_SubsetIndices also ends batch membership as seen
    // here.
    bool IsPartOfStaticBatch() const { return !m_SubsetIndices.empty(); }

    void SetPropertyBlock(const MaterialPropertyBlock& block);
    void GetPropertyBlock(MaterialPropertyBlock& out) const;
    // Hands out the block for writing in place. The caller must call ComputeHash on it after the
    // last write, or the hash still describes the old contents.
    MaterialPropertyBlock& GetPropertyBlockRememberToUpdateHash();
    void ClearPropertyBlock();

    void SetLightmapIndexInt(int index, LightmapType type);
    void SetLightmapST(const Vector4f& st, LightmapType type);
    Vector3f GetLightProbeInterpolationPosition();
    void SetProbeAnchor(PPtr<Transform> anchor) { m_ProbeAnchor = anchor; }

    void SetSortingLayerID(int id);
    int GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingLayerName(const std::string& name);
    std::string GetSortingLayerName() const;
    void SetSortingOrder(int16_t order);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    int16_t GetSortingLayerValue() const { return m_SortingLayer; }
    void SetupSortingOverride();

    // Stores a plain pointer and nothing else, so the group has to be unset here before it is
    // destroyed.
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }
    LODGroup* GetLODGroup() const { return m_LODGroup; }

    // The transform of statically batched renderers that have no batch root.
    static Transform* GetIdentityTransform();

protected:
    std::vector<PPtr<Material> > m_Materials;
    std::vector<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;

private:
    void FetchSortingLayerValue();
    void FreePropertyBlock();

    int m_SceneHandle;
    LODGroup* m_LODGroup;
    ListNode<Renderer> m_RenderersListNode;
    bool m_Enabled;
    bool m_Visible;
    int m_SortingLayerID;
    int16_t m_SortingOrder;
    int16_t m_SortingLayer;
};
