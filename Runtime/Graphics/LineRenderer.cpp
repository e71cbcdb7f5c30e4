/*
 * Draws a list of points as a camera-facing line and keeps its bounds in both local and world
 * space. The points are stored as given, in world or object space depending on m_UseWorldSpace;
 * the point setters change them and report a bounds change, UpdateTransformInfo works the boxes
 * out from them, and Render turns them into world space for the shared strip builder. Fewer than
 * two points make no line, so the renderer is hidden then.
 */
#include "Runtime/Graphics/LineRenderer.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(LineRenderer, false)

namespace
{
    AABB PointBounds(const LineRenderer::Positions& points)
    {
        if (points.empty())
            return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        MinMaxAABB box;
        for (const Vector3f& p : points)
            box.Encapsulate(p);
        return AABB(box);
    }
}

LineRenderer::LineRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererLine, label, mode)
    , m_UseWorldSpace(false)
{
    SetVisible(false);
}

LineRenderer::~LineRenderer()
{
}

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The members below hold no object references, so a pass that remaps references can stop here.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Positions, "m_Positions", kDontAnimate);
    transfer.Transfer(m_Parameters, "m_Parameters", kDontAnimate);
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(LineRenderer)

void LineRenderer::InitializeClass()
{
    // Data that names the flag m_WorldSpace is read into m_UseWorldSpace.
    RegisterAllowNameConversion("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
}

void LineRenderer::Reset()
{
    Super::Reset();
    m_UseWorldSpace = true;
    m_Positions.assign({Vector3f(0, 0, 0), Vector3f(0, 0, 1)});
    m_Parameters.color1 = ColorRGBA32(255, 255, 255, 255);
    m_Parameters.color2 = ColorRGBA32(255, 255, 255, 255);
    SetVisible(true);
}

void LineRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SetVisible(m_Positions.size() >= 2);
    if ((mode & 1) == 0)
        BoundsChanged();
}

void LineRenderer::SetVertexCount(int count)
{
    if (count < 0)
    {
        ErrorStringWithInstanceID("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!", GetInstanceID());
        count = 0;
    }
    UpdateManagerState(true);
    // Added points start at the origin and the ones kept don't change. A negative count was turned
    // into 0 above, so it empties the line.
    m_Positions.resize(size_t(count), Vector3f(0, 0, 0));
    SetVisible(count > 1);
    BoundsChanged();
}

void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    UpdateManagerState(true);
    if (index < 0 || index >= int(m_Positions.size()))
        ErrorStringWithInstanceID("LineRenderer.SetPosition index out of bounds!", GetInstanceID());
    else
        m_Positions[size_t(index)] = position;
    BoundsChanged();
}

void LineRenderer::SetUseWorldSpace(bool world)
{
    m_UseWorldSpace = world;
    UpdateManagerState(true);
    BoundsChanged();
}

void LineRenderer::SetWidth(float start, float end)
{
    m_Parameters.startWidth = start;
    m_Parameters.endWidth = end;
}

void LineRenderer::SetColors(const ColorRGBA32& start, const ColorRGBA32& end)
{
    m_Parameters.color1 = start;
    m_Parameters.color2 = end;
}

void LineRenderer::UpdateTransformInfo()
{
    // The matrix must be current before the bounds below, which use it when the points are in
    // object space.
    if (m_TransformDirty)
        m_TransformType = GetTransform().CalculateTransformMatrix(m_TransformMatrix);
    if (!m_BoundsDirty)
        return;
    const AABB box = PointBounds(m_Positions);
    if (m_UseWorldSpace)
    {
        m_TransformedAABB = box;
        // The box around the raw points is exact in their own space; the other one is a
        // transformed box and can be looser.
        TransformAABB(box, GetWorldToLocalMatrix(), m_LocalAABB);
    }
    else
    {
        m_LocalAABB = box;
        TransformAABB(box, m_TransformMatrix, m_TransformedAABB);
    }
}

void LineRenderer::UpdateRenderer()
{
    Super::UpdateRenderer();
    if (m_BoundsDirty)
        BoundsChanged();
}

void LineRenderer::Render(int, const ChannelAssigns& channels)
{
    const int count = int(m_Positions.size());
    if (count < 2)
        return;
    LinePointArray points{size_t(count)};
    if (m_UseWorldSpace)
        std::copy(m_Positions.begin(), m_Positions.end(), points.data());
    else
    {
        const Transform& transform = GetTransform();
        // The strip builder applies only the world-to-camera matrix, so object-space points need
        // the transform here.
        for (int i = 0; i < count; ++i)
            points[size_t(i)] = transform.TransformPoint(m_Positions[size_t(i)]);
    }
    MinMaxAABB scratch;
    m_Parameters.outAABB = &scratch;
    // Without gradient keys the builder blends from color1 to color2.
    m_Parameters.gradient = nullptr;
    DrawCameraFacingStrip(m_Parameters, points.data(), count, channels, m_CustomProperties);
    // The box lives on this stack frame, so the pointer must not outlast the call.
    m_Parameters.outAABB = nullptr;
}

void RegisterClass_LineRenderer()
{
    RegisterInitializeClassCallback(LineRenderer::kClassID, &LineRenderer::RegisterClass, &LineRenderer::InitializeClass, nullptr, nullptr);
}
