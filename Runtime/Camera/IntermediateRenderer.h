#pragma once

// Draw requests that live for one frame or one camera: a matrix, bounds, material and
// layer, with no game object behind them. Their containers are the third and fourth
// lists every culling pass culls. Scripts may queue thousands a frame, so the three
// kinds the engine makes come from pools of their own.

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Graphics/IntermediateUsers.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class Mesh;
class Sprite;

class IntermediateRenderer : public BaseRenderer, public IntermediateUser
{
public:
    IntermediateRenderer();
    ~IntermediateRenderer() override;
    // Requests that callers make live under kMemRenderer whatever label ORLIM_NEW names,
    // so the container's delete always frees them right; the pooled kinds use their pools.
    static void* operator new(size_t size);
    static void* operator new(size_t size, MemLabelId label, bool flag, size_t alignment, const char* file, int line);
    static void operator delete(void* pointer);
    static void operator delete(void* pointer, MemLabelId label, bool flag, size_t alignment, const char* file, int line);

    // The transform is fixed here; the request counts as visible from its creation.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, PPtr<Material> material, int layer, int castShadows,
                    bool receiveShadows);

    void Render(int, const ChannelAssigns&) override {}
    void RenderMultiple(const RenderMultipleMeshData&, const ChannelAssigns&) override {}
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return m_Material; }
    void UpdateTransformInfo() override {}

    virtual uint32_t GetLayerMask() const { return 1u << (m_Layer & 31); }
    // The mesh a mesh draw draws; batching merges those.
    virtual Mesh* GetMesh() const { return nullptr; }
    void OnAssetDeleted() override {}
    void OnAssetBoundsChanged() override {}
    virtual void UpdateAABB() {}

    // A copy of the block, hashed, becomes the request's custom properties.
    void SetPropertyBlock(const MaterialPropertyBlock& block);
    void SetProbeAnchor(int instanceID) { m_ProbeAnchor = PPtr<Transform>(instanceID); }
    bool IsInAssetUserList() const { return m_UserListNode.IsInList(); }

protected:
    IntermediateUsers::Node m_UserListNode;
    PPtr<Material> m_Material;
    MaterialPropertyBlock m_Properties;
    int m_Layer;
};

class MeshIntermediateRenderer : public IntermediateRenderer
{
public:
    MeshIntermediateRenderer();
    ~MeshIntermediateRenderer() override;
    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    void Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds, PPtr<Material> material, int layer, int castShadows,
                    bool receiveShadows, int subMeshIndex);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return m_Mesh != nullptr; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    int GetSubsetIndex(int) const override { return m_SubMeshIndex; }
    Mesh* GetMesh() const override { return m_Mesh; }
    void OnAssetDeleted() override;

    // Draws the given sub-mesh instead of the stored one.
    void RenderSubMesh(int subMeshIndex, const ChannelAssigns& channels);

protected:
    Mesh* m_Mesh;
    int m_SubMeshIndex;
};

class MeshIntermediateRendererWithDistanceSortingOrder : public MeshIntermediateRenderer
{
public:
    explicit MeshIntermediateRendererWithDistanceSortingOrder(uint16_t priority) : m_DistanceSortPriority(priority) {}
    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    int GetDistanceSortPriority() const override { return m_DistanceSortPriority; }

private:
    uint16_t m_DistanceSortPriority;
};

class SpriteIntermediateRenderer : public IntermediateRenderer
{
public:
    SpriteIntermediateRenderer();
    ~SpriteIntermediateRenderer() override;
    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    void Initialize(const Matrix4x4f& matrix, Sprite* sprite, const AABB& localBounds, PPtr<Material> material, int layer,
                    const ColorRGBA32& color);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void OnAssetDeleted() override { m_Sprite = nullptr; }
    Sprite* GetSprite() const { return m_Sprite; }
    const ColorRGBAf& GetColor() const { return m_Color; }

private:
    Sprite* m_Sprite;
    ColorRGBAf m_Color;
};

// One node and one world box per request, in insertion order. The container owns its
// requests and destroys them in Clear.
class IntermediateRenderers
{
public:
    IntermediateRenderers();
    ~IntermediateRenderers();

    void Add(IntermediateRenderer* renderer);
    // Destroys the requests from the index on and truncates both arrays to it.
    void Clear(size_t startIndex = 0);

    const SceneNode* GetSceneNodes() const { return m_SceneNodes.data(); }
    const AABB* GetBoundingBoxes() const { return m_BoundingBoxes.data(); }
    size_t GetRendererCount() const { return m_SceneNodes.size(); }

private:
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    dynamic_array<SceneNode> m_SceneNodes;
    dynamic_array<AABB> m_BoundingBoxes;
};
