/*
 * Holds the state shared by drawable objects and refreshes their world transform and bounds on
 * demand. The getters go through GetWorldAABB, which calls the subclass's UpdateTransformInfo when
 * a dirty flag is set; CopyTransformInfo skips that step and so needs an earlier refresh.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/Camera/BatchInstanceData.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// The sorting key 0x80008000 is what MakeSortingKey(0, 0) gives, since both halves are offset by
// 32768. Both dirty flags start set, so the first bounds query fills the empty boxes.
BaseRenderer::BaseRenderer(RendererType type)
    : m_TransformedAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
    , m_LocalAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
    , m_CustomProperties(nullptr)
    , m_TransformType(0)
    , m_ReflectionProbeUsage(0)
    , m_LightProbeUsage(0)
    , m_LightProbeIndex(-1)
    , m_SortingKey(0x80008000u)
    , m_RendererType(static_cast<uint8_t>(type))
    , m_CastShadows(1)
    , m_ReceiveShadows(true)
    , m_IsVisibleInScene(false)
    , m_TransformDirty(true)
    , m_BoundsDirty(true)
{
    m_TransformMatrix.SetIdentity();
    for (int i = 0; i < kLightmapTypeCount; ++i)
    {
        m_LightmapIndex[i] = 0xFFFF;
        m_LightmapST[i] = Vector4f(1, 1, 0, 0);
    }
}

BaseRenderer::~BaseRenderer()
{
}

void BaseRenderer::SetLightmapIndexIntNoDirty(int index, LightmapType type)
{
    // A plain cast would wrap a larger index onto another lightmap, 70000 becoming 4464, so it is
    // stored as 0xFFFF instead.
    if (index >= -1 && index <= 0xFFFF)
    {
        m_LightmapIndex[type] = index == -1 ? uint16_t(0xFFFF) : static_cast<uint16_t>(index);
        return;
    }
    m_LightmapIndex[type] = 0xFFFF;
    ErrorString(Format("Lightmap index must be less than %d", 0xFFFF));
}

const AABB& BaseRenderer::GetWorldAABB()
{
    if (m_TransformDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        // The flags are cleared after the update, so UpdateTransformInfo can still see which of
        // them caused it.
        m_TransformDirty = false;
        m_BoundsDirty = false;
    }
    return m_TransformedAABB;
}

const Matrix4x4f& BaseRenderer::GetWorldMatrix()
{
    // Called for its refresh; the bounds it returns are not needed here.
    GetWorldAABB();
    return m_TransformMatrix;
}

void BaseRenderer::GetTransformInfo(TransformInfo& info)
{
    GetWorldAABB();
    CopyTransformInfo(info);
}

void BaseRenderer::CopyTransformInfo(TransformInfo& info) const
{
    info.worldMatrix = m_TransformMatrix;
    info.worldAABB = m_TransformedAABB;
    info.localAABB = m_LocalAABB;
    info.transformType = m_TransformType;
}

void BaseRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    for (size_t i = 0; i < data.count; ++i)
    {
        const BatchInstanceData& instance = data.instances[i];
        // The matrix is set per instance because Render is given just the subset and the channels.
        device.SetWorldMatrixAndType(instance.xform, static_cast<TransformType>(instance.xformType));
        instance.renderer->Render(instance.subsetIndex, channels);
    }
}
