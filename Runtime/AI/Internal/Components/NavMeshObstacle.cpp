/*
 * Tracks a carving or avoidance obstacle from its settings and transform to the state the
 * navigation manager polls. Transform messages and most setters only raise bits in m_ChangeFlags;
 * UpdateState later weighs those bits against a stored snapshot, updates m_Moving and raises
 * m_CarveRevision when the carved shape needs renewing. GetCarveData, GetWorldExtents and
 * GetWorldCenterAndAxes compute world-space values on demand, so they follow the live transform
 * and not the snapshot. SnapshotTransform is the one place that clears the bits, which makes it
 * the end of every accepted change.
 */
#include "Runtime/AI/Internal/Components/NavMeshObstacle.h"

#include <algorithm>
#include <cmath>
#include "Runtime/AI/Internal/Obstacles/HullAvoidance.h"
#include "Runtime/AI/Internal/Obstacles/NavMeshCarveData.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/GameObjectAABB.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(NavMeshObstacle, false)

const Vector3f NavMeshObstacle::s_DefaultCylinderExtents(0.5f, 1.0f, 0.5f);
const Vector3f NavMeshObstacle::s_DefaultBoxExtents(0.5f, 0.5f, 0.5f);

namespace
{
    // Lower bound for extents and also for the movement thresholds in UpdateState, which keeps
    // both strictly positive.
    const float kMinimumExtent = 0.00001f;

    // Adds half a step and floors, so halves go up: 0.1234 gives floor(123.9) = 123 and so 0.123,
    // while -0.0012 gives floor(-0.7) = -1 and so -0.001.
    float RoundToThousandths(float v) { return std::floor(v / 0.001f + 0.5f) * 0.001f; }
    Vector3f RoundToThousandths(const Vector3f& v) { return Vector3f(RoundToThousandths(v.x), RoundToThousandths(v.y), RoundToThousandths(v.z)); }

    // The cast holds because InitializeClass registers this handler under the obstacle's own class
    // ID.
    void OnObstacleTransformChanged(Object* receiver, int, MessageData& data)
    {
        static_cast<NavMeshObstacle*>(receiver)->OnTransformChanged(data.GetInt());
    }

    // SetVelocity copies the vector, so the message's storage need not outlive the call.
    void OnObstacleVelocityChanged(Object* receiver, int, MessageData& data)
    {
        static_cast<NavMeshObstacle*>(receiver)->SetVelocity(*data.GetDataPointer<Vector3f>());
    }

}

// The snapshot values are placeholders. Starting with kChangedSettings set makes the first
// UpdateState take a real snapshot and lift the revision from 0 to 1 before any distance is
// measured against them.
NavMeshObstacle::NavMeshObstacle(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_ManagerHandle(-1)
    , m_Shape(kObstacleShapeBox)
    , m_Center(0, 0, 0)
    , m_Extents(s_DefaultCylinderExtents)
    , m_Carve(false)
    , m_CarveOnlyStationary(true)
    , m_MoveThreshold(0.1f)
    , m_TimeToStationary(0.5f)
    , m_Velocity(0, 0, 0)
    , m_SnapshotPosition(0, 0, 0)
    , m_SnapshotRotation(0, 0, 0, 1)
    , m_SnapshotScale(1, 1, 1)
    , m_SnapshotSize(0)
    , m_ChangeFlags(kChangedSettings)
    , m_Moving(0)
    , m_StationaryTime(0)
    , m_CarveRevision(0)
{
}

NavMeshObstacle::~NavMeshObstacle()
{
}

template<class TransferFunction>
void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // The class adds no object references of its own, so a pass that only remaps references is
    // finished after the base class.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    const bool version1 = transfer.IsOldVersion(1);
    const bool version2 = transfer.IsOldVersion(2);
    transfer.Transfer(m_Shape, "m_Shape");
    if (version1)
    {
        // The oldest layout knows only an upright cylinder standing on its pivot. Radius 0.5 and
        // height 2 become extents (0.5, 1, 0.5) with the centre raised to y = 1, and the shape is
        // forced to capsule whatever was read above.
        float radius = 0.5f, height = 2.0f;
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(height, "m_Height");
        m_Extents = Vector3f(radius, height * 0.5f, radius);
        m_Center.y = height * 0.5f;
        m_Shape = kObstacleShapeCapsule;
    }
    else if (version2)
    {
        Vector3f size(1, 2, 1);
        transfer.Transfer(size, "m_Size");
        if (m_Shape == kObstacleShapeBox)
            m_Extents = size * 0.5f;
        else
        {
            m_Extents = Vector3f(size.x, size.y * 0.5f, size.z);
            m_Center.y = size.y * 0.5f;
        }
    }
    else
        transfer.Transfer(m_Extents, "m_Extents");
    transfer.Transfer(m_MoveThreshold, "m_MoveThreshold");
    transfer.Transfer(m_Carve, "m_Carve");
    transfer.Transfer(m_CarveOnlyStationary, "m_CarveOnlyStationary");
    transfer.Align();
    // The two older layouts lack these fields, so a centre worked out above from the height is
    // kept.
    if (!version1 && !version2)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_TimeToStationary, "m_TimeToStationary");
    }
    // Replaces the value just read, so data in the older layouts takes the UpdateState branch that
    // never reports the obstacle as moving.
    if (version1 || version2)
        m_CarveOnlyStationary = false;
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(NavMeshObstacle)

void NavMeshObstacle::InitializeClass()
{
    // The parameter kinds must match what the handlers unpack: an int mask here, a pointer to a
    // vector for the velocity.
    Orlim::GameObject::RegisterMessageHandler(kClassID, kTransformChanged, &OnObstacleTransformChanged, kMessageParameterInt);
    Orlim::GameObject::RegisterMessageHandler(kClassID, kDidVelocityChange, &OnObstacleVelocityChanged, kMessageParameterVelocity);
}

// Loaded values bypass the setters, so the flag is raised by hand to get a new snapshot and
// revision at the next UpdateState.
void NavMeshObstacle::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_ChangeFlags |= kChangedSettings;
}

// Brings loaded or edited values into range: a shape number other than box becomes capsule,
// extents stay above zero, and the threshold and waiting time cannot be negative.
void NavMeshObstacle::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Shape != kObstacleShapeBox)
        m_Shape = kObstacleShapeCapsule;
    m_Extents = Vector3f(std::max(m_Extents.x, kMinimumExtent), std::max(m_Extents.y, kMinimumExtent), std::max(m_Extents.z, kMinimumExtent));
    m_MoveThreshold = std::max(m_MoveThreshold, 0.0f);
    m_TimeToStationary = std::max(m_TimeToStationary, 0.0f);
}

void NavMeshObstacle::Reset()
{
    Super::Reset();
    m_Shape = kObstacleShapeBox;
    m_Extents = s_DefaultCylinderExtents;
    m_Center = Vector3f(0, 0, 0);
    m_TimeToStationary = 0.5f;
    m_MoveThreshold = 0.1f;
    m_Carve = false;
    m_CarveOnlyStationary = true;
}

void NavMeshObstacle::SmartReset()
{
    Super::SmartReset();
    FitExtents();
}

// Derives centre and extents from the game object's local bounds, in the form the current shape
// needs. An unknown shape logs an error and changes nothing, not even the flags.
void NavMeshObstacle::FitExtents()
{
    if (m_Shape != kObstacleShapeBox && m_Shape != kObstacleShapeCapsule)
    {
        ErrorStringWithInstanceID("Unknown NavMeshObstacle shape", GetInstanceID());
        return;
    }
    AABB bounds;
    // Without a game object or usable bounds the defaults for the shape apply, centred on the
    // pivot.
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), &bounds))
    {
        // Sizes kept to the nearest thousandth.
        const Vector3f c = RoundToThousandths(bounds.GetCenter());
        const Vector3f e = RoundToThousandths(bounds.GetExtent());
        m_Center = c;
        if (m_Shape == kObstacleShapeBox)
            m_Extents = e;
        else
        {
            // A capsule has one radius, so the wider horizontal half size wins: bounds extents
            // (0.3, 1, 0.45) give (0.45, 1, 0.45).
            const float r = RoundToThousandths(std::max(e.x, e.z));
            m_Extents = Vector3f(r, e.y, r);
        }
    }
    else
    {
        m_Center = Vector3f(0, 0, 0);
        m_Extents = m_Shape == kObstacleShapeBox ? s_DefaultBoxExtents : s_DefaultCylinderExtents;
    }
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterObstacle(*this, m_ManagerHandle);
    // The transform may have changed while the obstacle was out of the manager; the flag makes the
    // next UpdateState start from a new snapshot.
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::RemoveFromManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterObstacle(m_ManagerHandle);
    m_ManagerHandle = -1;
}

int NavMeshObstacle::GetGameObjectInstanceID() const
{
    return GetGameObjectPtr() != nullptr ? GetGameObject().GetInstanceID() : 0;
}

// Changing the shape refits centre and extents, which discards values set earlier, so callers
// should choose the shape before the size. The same shape again leaves them alone.
void NavMeshObstacle::SetShape(int shape)
{
    if (shape == m_Shape)
        return;
    // Must be stored before FitExtents, which picks its formula from m_Shape.
    m_Shape = shape;
    FitExtents();
    // FitExtents raises this too, except when it returns early on an unknown shape.
    m_ChangeFlags |= kChangedSettings;
}

// Does not compare with the old value, so setting the same centre again still costs a new carve
// revision.
void NavMeshObstacle::SetCenter(const Vector3f& center)
{
    m_Center = center;
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::SetExtents(const Vector3f& extents)
{
    m_Extents = extents;
    m_ChangeFlags |= kChangedSettings;
}

// Writes x and z together and leaves the height alone.
void NavMeshObstacle::SetRadius(float radius)
{
    const float r = std::max(radius, kMinimumExtent);
    m_Extents.x = m_Extents.z = r;
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::SetHeight(float height)
{
    // Extents are half sizes, so a height of 3 is stored as 1.5.
    m_Extents.y = std::max(height, kMinimumExtent) * 0.5f;
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::SetCarving(bool carve)
{
    if (carve == m_Carve)
        return;
    m_Carve = carve;
    m_ChangeFlags |= kChangedSettings;
}

void NavMeshObstacle::SetCarveOnlyStationary(bool value)
{
    if (value == m_CarveOnlyStationary)
        return;
    m_CarveOnlyStationary = value;
    m_ChangeFlags |= kChangedSettings;
}

// m_Center is in local space, so the transform's scale and rotation move it as well. Requires a
// game object with a Transform.
Vector3f NavMeshObstacle::GetWorldCenter() const
{
    return GetGameObject().QueryComponent<Transform>()->TransformPoint(m_Center);
}

// Half sizes in world units along the obstacle's own axes, before rotation. With scale (2, 3, -4)
// and extents (0.5, 1, 0.5) a box gives (1, 3, 2) and a capsule (2, 3, 2), since the capsule's
// radius follows the larger horizontal scale.
Vector3f NavMeshObstacle::GetWorldExtents() const
{
    // Mirrored transforms have negative scale; the absolute value keeps the extents positive.
    const Vector3f s = Abs(GetGameObject().QueryComponent<Transform>()->GetWorldScaleLossy());
    if (m_Shape == kObstacleShapeBox)
        return Vector3f(s.x * m_Extents.x, s.y * m_Extents.y, s.z * m_Extents.z);
    const float r = std::max(s.x, s.z) * m_Extents.x;
    return Vector3f(r, s.y * m_Extents.y, r);
}

// The caller supplies room for three axes. They are the columns of the rotation matrix, so they
// carry no scale; that is found in GetWorldExtents alone.
void NavMeshObstacle::GetWorldCenterAndAxes(Vector3f& center, Vector3f* axes) const
{
    center = GetWorldCenter();
    Matrix3x3f rotation;
    QuaternionToMatrix(GetGameObject().QueryComponent<Transform>()->GetRotation(), rotation);
    for (int i = 0; i < 3; ++i)
        axes[i] = rotation.GetColumn(i);
}

void NavMeshObstacle::GetCarveData(NavMeshCarveData& data) const
{
    data.shape = uint32_t(m_Shape);
    Vector3f axes[3];
    GetWorldCenterAndAxes(data.position, axes);
    data.extents = GetWorldExtents();
    data.rotation.SetColumn(0, axes[0]);
    data.rotation.SetColumn(1, axes[1]);
    data.rotation.SetColumn(2, axes[2]);
    Vector3f half;
    if (m_Shape == kObstacleShapeBox)
        CalcBoxWorldExtents(half, data.extents, axes[0], axes[1], axes[2]);
    else
        CalcCapsuleWorldExtents(half, data.extents, axes[0], axes[1], axes[2]);
    // The bounds are aligned to the world axes and enclose the rotated shape, unlike data.extents,
    // which is measured along the obstacle's own axes.
    data.bounds = MinMaxAABB(data.position - half, data.position + half);
}

// Only notes which parts changed. Bits pile up over several messages until SnapshotTransform
// clears them, and the distance test waits for HasMoved.
void NavMeshObstacle::OnTransformChanged(int mask)
{
    if ((mask & kChangePosition) != 0)
        m_ChangeFlags |= kChangedPosition;
    if ((mask & kChangeRotation) != 0)
        m_ChangeFlags |= kChangedRotation;
    if ((mask & kChangeScale) != 0)
        m_ChangeFlags |= kChangedScale;
}

// Makes the present transform the reference for HasMoved and drops all pending bits,
// kChangedSettings included. A caller that owes a new revision must raise it itself, as
// UpdateState does.
void NavMeshObstacle::SnapshotTransform()
{
    const Transform& transform = *GetGameObject().QueryComponent<Transform>();
    m_SnapshotPosition = transform.GetPosition();
    m_SnapshotRotation = transform.GetRotation();
    m_SnapshotScale = transform.GetWorldScaleLossy();
    m_SnapshotSize = SqrMagnitude(GetWorldExtents());
    m_ChangeFlags = 0;
}

// Tells whether the transform has left the last snapshot by more than the threshold. It never
// updates the snapshot, so slow drift adds up across frames until it counts.
bool NavMeshObstacle::HasMoved(float threshold) const
{
    if (m_ChangeFlags == 0)
        return false;
    if ((m_ChangeFlags & kChangedSettings) != 0)
        return true;
    const Transform& transform = *GetGameObject().QueryComponent<Transform>();
    // Lengths are compared squared to avoid roots: a threshold of 0.1 gives 0.01, so a shift of
    // 0.05 (0.0025) is ignored and one of 0.2 (0.04) counts.
    const float limit = threshold * threshold;
    if ((m_ChangeFlags & kChangedPosition) != 0 && SqrMagnitude(transform.GetPosition() - m_SnapshotPosition) > limit)
        return true;
    if ((m_ChangeFlags & kChangedRotation) != 0)
    {
        // The angle is weighted by the snapshot's size, so a large obstacle passes the limit with
        // a smaller turn than a small one.
        const float angle = AngularDistance(m_SnapshotRotation, transform.GetRotation());
        if (SqrMagnitude(m_SnapshotScale) * m_SnapshotSize * angle * angle > limit)
            return true;
    }
    if ((m_ChangeFlags & kChangedScale) != 0 && SqrMagnitude(transform.GetWorldScaleLossy() - m_SnapshotScale) * m_SnapshotSize > limit)
        return true;
    return false;
}

void NavMeshObstacle::UpdateState()
{
    const TimeManager* time = static_cast<const TimeManager*>(GetManagerPtrFromContext(kTimeManagerSlot));
    // With no time manager the step is zero, so movement is still detected but the stationary
    // timer stands still.
    UpdateState(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

// Runs the moving and stationary states. With m_CarveOnlyStationary the revision rises once when
// movement starts and once when the obstacle settles, not for each step between; without it, every
// move past the threshold raises it.
void NavMeshObstacle::UpdateState(float deltaTime)
{
    const float threshold = std::max(m_MoveThreshold, kMinimumExtent);
    // Handled first: the snapshot clears all bits, so HasMoved returns false for the rest of this
    // call and one change is not counted twice.
    if ((m_ChangeFlags & kChangedSettings) != 0)
    {
        ++m_CarveRevision;
        SnapshotTransform();
    }
    if (m_CarveOnlyStationary && m_Moving == 1)
    {
        // While moving, a tenth of the threshold is enough to restart the timer, so a slow creep
        // is not taken for rest. The default 0.1 becomes 0.01 here.
        if (HasMoved(std::max(m_MoveThreshold * 0.1f, kMinimumExtent)))
        {
            m_StationaryTime = 0.0f;
            SnapshotTransform();
        }
        else
        {
            m_StationaryTime += deltaTime;
            // The comparison is strict: with a limit of 0.5 and steps of 0.25 the sums are 0.25,
            // 0.5 and 0.75, so the third quiet call settles the obstacle.
            if (m_StationaryTime > m_TimeToStationary)
            {
                m_Moving = 0;
                ++m_CarveRevision;
            }
        }
    }
    else if (m_CarveOnlyStationary)
    {
        if (HasMoved(threshold))
        {
            m_Moving = 1;
            m_StationaryTime = 0.0f;
            ++m_CarveRevision;
            SnapshotTransform();
        }
    }
    else
    {
        if (HasMoved(threshold))
        {
            ++m_CarveRevision;
            SnapshotTransform();
        }
        // Clears what is left over if m_CarveOnlyStationary was switched off during a move.
        m_Moving = 0;
        m_StationaryTime = 0.0f;
    }
}

void RegisterClass_NavMeshObstacle()
{
    // Passing InitializeClass here is what gets the transform and velocity handlers registered.
    RegisterInitializeClassCallback(NavMeshObstacle::kClassID, &NavMeshObstacle::RegisterClass, &NavMeshObstacle::InitializeClass, nullptr, []() {});
}
