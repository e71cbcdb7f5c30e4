#pragma once

// Draw requests that live for one frame or one camera: a matrix, bounds, material and
// layer, with no game object behind them. Their containers are the third and fourth
// lists every culling pass culls.

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer();

    // The transform is fixed here; the request counts as visible from its creation.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, PPtr<Material> material, int layer, int castShadows,
                    bool receiveShadows);

    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return m_Material; }
    void UpdateTransformInfo() override {}
    uint32_t GetLayerMask() const { return 1u << (m_Layer & 31); }
    // The mesh a mesh draw draws; batching merges those.
    virtual Mesh* GetMesh() const { return nullptr; }

protected:
    PPtr<Material> m_Material;
    int m_Layer;
};

// One node and one world box per request, in insertion order. The container owns its
// requests: they are made with ORLIM_NEW under kMemRenderer and destroyed by Clear.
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
