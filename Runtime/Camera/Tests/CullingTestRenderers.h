#pragma once

// Renderers for the culling tests: a bare one with a fixed world box for hand-made
// lists, and a renderer component of a unit box for scenes of real game objects.

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Graphics/Renderer.h"

// A camera's parameters without a camera object: a perspective frustum looking down -Z.
inline SceneCullingParameters MakeFrustumParameters(uint32_t mask)
{
    SceneCullingParameters parameters;
    Matrix4x4f projection;
    projection.SetPerspective(60, 1.5f, 0.3f, 40);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(-3, 1, -5));
    parameters.worldToClipMatrix = projection * view;
    Plane planes[6];
    ExtractProjectionPlanes(parameters.worldToClipMatrix, planes);
    SetCullingPlanes(parameters, planes, 6);
    parameters.cullingMask = mask;
    parameters.layerCull = kLayerCullingNone;
    return parameters;
}

enum { kCullTestRendererClassID = 17 };

class FixedBoxRenderer : public BaseRenderer
{
public:
    explicit FixedBoxRenderer(const AABB& box) : BaseRenderer(kRendererMesh), m_Box(box) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    void UpdateTransformInfo() override
    {
        m_TransformMatrix.SetTranslate(m_Box.GetCenter());
        m_TransformedAABB = m_Box;
        m_LocalAABB = AABB(Vector3f(0, 0, 0), m_Box.GetExtent());
        ++updates;
    }
    void Move(const AABB& box)
    {
        m_Box = box;
        m_TransformDirty = true;
    }
    // A placed object: its own box in its own space under a world matrix.
    void Place(const Matrix4x4f& matrix, const AABB& local)
    {
        UpdateTransformInfo();
        m_TransformMatrix = matrix;
        m_LocalAABB = local;
        TransformAABB(local, matrix, m_TransformedAABB);
        m_Box = m_TransformedAABB;
        m_TransformDirty = m_BoundsDirty = false;
    }
    void SetShadowCasting(int mode) { m_CastShadows = static_cast<uint8_t>(mode); }
    void SetBakedLightmapIndex(uint16_t index) { m_LightmapIndex[kStaticLightmap] = index; }
    int updates = 0;

private:
    AABB m_Box;
};

class CullTestIntermediate : public IntermediateRenderer
{
public:
    void Render(int, const ChannelAssigns&) override {}
};

class CullTestRenderer : public Renderer
{
    ORLIM_DECLARE_OBJECT_CLASS(CullTestRenderer, Renderer, kCullTestRendererClassID)
public:
    CullTestRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    static void InitializeClass();
    void Render(int, const ChannelAssigns&) override {}
    void UpdateLocalAABB() override { m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)); }
    // Run when the renderer is sent "OnWillRenderObject".
    void (*onWillRender)(CullTestRenderer& self) = nullptr;
    // Run when the renderer is sent "OnBecameVisible".
    void (*onBecameVisible)(CullTestRenderer& self) = nullptr;
    // Run when its game object is sent "OnPreRender" (a camera's).
    void (*onPreRender)(CullTestRenderer& self) = nullptr;
    int becameVisible = 0;
    int becameInvisible = 0;
    int willRender = 0;
};
