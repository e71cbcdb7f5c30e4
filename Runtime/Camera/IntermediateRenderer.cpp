#include "Runtime/Camera/IntermediateRenderer.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Geometry/AABB.h"

IntermediateRenderer::IntermediateRenderer()
    : BaseRenderer(kRendererIntermediate)
    , m_Layer(0)
{
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, PPtr<Material> material, int layer,
                                      int castShadows, bool receiveShadows)
{
    m_Material = material;
    m_Layer = static_cast<unsigned>(layer) <= 31 ? layer : 0;
    m_CastShadows = static_cast<uint8_t>(castShadows);
    m_ReceiveShadows = receiveShadows;
    m_TransformMatrix = matrix;
    m_TransformType = ComputeTransformType(matrix, 1e-5f);
    m_LocalAABB = localBounds;
    TransformAABB(localBounds, matrix, m_TransformedAABB);
    RendererBecameVisible();
    m_TransformDirty = false;
    m_BoundsDirty = false;
}

IntermediateRenderers::IntermediateRenderers()
    : m_SceneNodes(kMemCulling)
    , m_BoundingBoxes(kMemCulling)
{
}

IntermediateRenderers::~IntermediateRenderers()
{
    Clear(0);
}

void IntermediateRenderers::Add(IntermediateRenderer* renderer)
{
    SceneNode& node = m_SceneNodes.emplace_back();
    node.renderer = renderer;
    node.layer = static_cast<uint32_t>(renderer->GetLayer());
    m_BoundingBoxes.push_back(renderer->GetWorldAABB());
}

void IntermediateRenderers::Clear(size_t startIndex)
{
    if (startIndex >= m_SceneNodes.size())
        return;
    for (size_t i = startIndex; i < m_SceneNodes.size(); ++i)
    {
        BaseRenderer* renderer = m_SceneNodes[i].renderer;
        ORLIM_DELETE(renderer, kMemRenderer);
    }
    m_SceneNodes.resize_uninitialized(startIndex);
    m_BoundingBoxes.resize_uninitialized(startIndex);
}
