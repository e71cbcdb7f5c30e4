/*
 * Keeps a history of an object's world positions and draws it as a strip. A transform message sets
 * m_WasMoved; UpdateRenderer expires old points, records the new one and widens the bounds; Render
 * copies the list to an array for the strip builder and then replaces the bounds by the ones it
 * measured. m_Positions and m_Timestamps run in parallel, newest at the front, and must be pushed,
 * popped and cleared together.
 */
#include "Runtime/Graphics/TrailRenderer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(TrailRenderer, false)

namespace
{
    void OnTrailTransformChanged(Object* receiver, int, MessageData& data)
    {
        static_cast<TrailRenderer*>(receiver)->TrailTransformChanged(data.GetInt());
    }

    // The keys stored as one record of five colours.
    struct TrailGradient
    {
        // Borrowed from the renderer for the length of one Transfer; reading writes straight into
        // its colours.
        ColorRGBA32* keys;
        static const char* GetTypeString() { return "Gradient"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            static const char* const kNames[TrailRenderer::kColorKeys] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
            for (int i = 0; i < TrailRenderer::kColorKeys; ++i)
                transfer.Transfer(keys[i], kNames[i]);
        }
    };
}

TrailRenderer::TrailRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererTrail, label, mode)
    , m_WasMoved(false)
    , m_HadPoints(false)
    , m_Bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
    , m_Time(0.0f)
    , m_MinVertexDistance(0.0f)
    , m_Autodestruct(false)
{
    for (ColorRGBA32& key : m_Colors)
        key = ColorRGBA32(0, 0, 0, 0);
}

TrailRenderer::~TrailRenderer()
{
}

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // None of the fields below refers to another object, so a pass that remaps references has no
    // more to visit here.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Time, "m_Time", kDontAnimate);
    transfer.Transfer(m_LineParameters.startWidth, "m_StartWidth", kDontAnimate);
    transfer.Transfer(m_LineParameters.endWidth, "m_EndWidth", kDontAnimate);
    TrailGradient gradient{m_Colors};
    transfer.Transfer(gradient, "m_Colors", kDontAnimate);
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    // Points counted before the load then do not make the trail destroy its object if autodestruct
    // is switched on later.
    if constexpr (TransferFunction::IsReading())
        if (!m_Autodestruct)
            m_HadPoints = false;
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(TrailRenderer)

void TrailRenderer::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kTransformChanged, &OnTrailTransformChanged, kMessageParameterInt);
}

void TrailRenderer::Reset()
{
    Super::Reset();
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    for (int i = 0; i < kColorKeys - 1; ++i)
        m_Colors[i] = ColorRGBA32(255, 255, 255, 255);
    m_Colors[kColorKeys - 1] = ColorRGBA32(255, 255, 255, 0);
    m_WasMoved = true;
    m_Positions.clear();
    m_Timestamps.clear();
}

void TrailRenderer::SetWidths(float start, float end)
{
    m_LineParameters.startWidth = start;
    m_LineParameters.endWidth = end;
}

float TrailRenderer::GetHalfMaxLineWidth() const
{
    return std::max(m_LineParameters.startWidth, m_LineParameters.endWidth) * 0.5f;
}

void TrailRenderer::TrailTransformChanged(int changeMask)
{
    TransformChanged(changeMask);
    m_WasMoved = true;
}

void TrailRenderer::UpdateRenderer()
{
    Super::UpdateRenderer();
    const float now = float(GetTimeManager().GetCurTime());
    // The oldest point is at the back, so expiry stops at the first one still young enough. With a
    // trail time of 5, a point stamped 10 stays at time 15 and goes once the time is past it.
    while (!m_Timestamps.empty() && now > m_Timestamps.back() + m_Time)
    {
        m_Timestamps.pop_back();
        m_Positions.pop_back();
    }
    if (m_WasMoved)
    {
        const Vector3f position = GetGameObject().QueryComponent<Transform>()->GetPosition();
        // Comparing squared lengths spares a square root. An empty list takes the point whatever
        // the distance, so front() below has an element.
        if (m_Positions.empty() || SqrMagnitude(position - m_Positions.front()) > m_MinVertexDistance * m_MinVertexDistance)
        {
            m_Positions.push_front(position);
            m_Timestamps.push_front(now);
        }
        const float h = GetHalfMaxLineWidth();
        const Vector3f grow(h, h, h);
        // Here the box can only grow, by half the wider line end on each side; Render later fits
        // it to the drawn strip.
        m_Bounds.Encapsulate(m_Positions.front() - grow);
        m_Bounds.Encapsulate(m_Positions.front() + grow);
        BoundsChanged();
    }
    // m_HadPoints tells a trail that has run out from one that has not begun, which must not
    // destroy its object.
    if (m_Positions.size() > 1)
        m_HadPoints = true;
    else if (m_Autodestruct && m_HadPoints && IsWorldPlaying())
        DestroyObjectDelayed(GetGameObjectPtr(), -100.0f);
    UpdateManagerState(true);
    m_WasMoved = false;
}

void TrailRenderer::UpdateTransformInfo()
{
    const Transform& transform = *GetGameObject().QueryComponent<Transform>();
    m_TransformType = transform.CalculateTransformMatrix(m_TransformMatrix);
    // The recorded points are world positions, so m_Bounds serves as the world box directly and
    // the local box is derived from it by undoing position and rotation.
    m_TransformedAABB = AABB(m_Bounds);
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    InverseTransformAABB(m_TransformedAABB, position, rotation, m_LocalAABB);
}

void TrailRenderer::Render(int, const ChannelAssigns& channels)
{
    const size_t count = m_Positions.size();
    if (count < 2)
        return;
    LinePointArray points(count);
    // The copy lets the head be replaced without touching the recorded list, whose front can trail
    // the object by up to m_MinVertexDistance.
    std::copy(m_Positions.begin(), m_Positions.end(), points.data());
    // The head never lags behind the object.
    points[0] = GetGameObject().QueryComponent<Transform>()->GetPosition();
    MinMaxAABB scratch;
    m_LineParameters.gradient = m_Colors;
    m_LineParameters.outAABB = &scratch;
    const bool drawn = DrawCameraFacingStrip(m_LineParameters, points.data(), int(count), channels, m_CustomProperties);
    // scratch lives on this stack frame, so the member pointer to it is dropped before either
    // return.
    m_LineParameters.outAABB = nullptr;
    if (!drawn)
        return;
    const float h = GetHalfMaxLineWidth();
    const Vector3f grow(h, h, h);
    scratch = MinMaxAABB(scratch.GetMin() - grow, scratch.GetMax() + grow);
    // Only a change, to the bit, is announced.
    if (std::memcmp(&scratch.m_Min, &m_Bounds.m_Min, sizeof(Vector3f)) != 0 || std::memcmp(&scratch.m_Max, &m_Bounds.m_Max, sizeof(Vector3f)) != 0)
    {
        m_Bounds = scratch;
        BoundsChanged();
    }
}

void RegisterClass_TrailRenderer()
{
    RegisterInitializeClassCallback(TrailRenderer::kClassID, &TrailRenderer::RegisterClass, &TrailRenderer::InitializeClass, nullptr, nullptr);
}
