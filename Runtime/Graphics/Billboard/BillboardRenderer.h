#pragma once

// Draws one billboard asset at its game object's position, turned to the camera by the
// billboard shader: only the position, the world scale along x and y and the turn about
// the vertical axis count. The batcher owns the material and the mesh; the renderer keeps
// pointers to them, refreshed per camera, and hands runs of instances to the batcher.

#include "Runtime/Graphics/Billboard/BillboardAsset.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Utilities/LinkedList.h"

class Camera;
class Mesh;

class BillboardRenderer : public Renderer
{
    ORLIM_DECLARE_OBJECT_CLASS(BillboardRenderer, Renderer, 227)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    BillboardRenderer(MemLabelId label, ObjectCreationMode mode);
    ~BillboardRenderer() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void UpdateTransformInfo() override;
    void UpdateLocalAABB() override;
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int index) const override;
    void UpdateRenderer() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return m_BatchMaterial != nullptr; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;

    void RenderInstance(const ChannelAssigns& channels);
    void SetBillboard(PPtr<BillboardAsset> asset);
    PPtr<BillboardAsset> GetBillboard() const { return m_Billboard; }
    void Register();
    void Unregister();
    bool IsRegistered() const { return m_Registered; }
    Mesh* GetBatchMesh() const { return m_BatchMesh; }
    float GetWidthScale() const { return m_WidthScale; }
    float GetHeightScale() const { return m_HeightScale; }
    float GetRotation() const { return m_Rotation; }
    // The fourth value of the instance data: the tree wind's global sway clock.
    float GetBillboardWindTime() const { return m_FourthValue; }
    void SetBillboardWindTime(float time) { m_FourthValue = time; }

    static void UpdateBatchMaterialAndMesh(const Camera& camera);
    static void PurgeBillboardAssetRenderersMap();
    static void BillboardRendererInit(void* = nullptr);
    static void BillboardRendererCleanup(void* = nullptr);

    // Where a list of instances is cut into runs: after the instance that takes the run's
    // vertices past 65535 or its indices past 32000, or after every instance when batching
    // is off. Returns the end of the run that starts at first.
    static size_t FindRunEnd(const RenderMultipleMeshData& data, size_t first);

private:
    void UnlinkAndUnregister();

    PPtr<BillboardAsset> m_Billboard;
    bool m_Registered;
    Material* m_BatchMaterial;
    Mesh* m_BatchMesh;
    float m_WidthScale;
    float m_HeightScale;
    float m_Rotation;
    float m_FourthValue;
    ListNode<BillboardRenderer> m_ListNode;

    friend struct BillboardAssetRenderers;
};
