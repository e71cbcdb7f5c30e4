/*
 * Joins a game object's transform to one slot of the navigation crowd and carries data both ways
 * between them. Settings are clamped, scaled by the transform and pushed to the slot; the position
 * and velocity the crowd computes come back as a transform position and a yaw. Most of it hangs on
 * m_CrowdHandle: -1 means no slot, and code that reaches into the crowd must test IsOnNavMesh
 * first. Registration with the manager comes before joining the crowd, and joining may fail and be
 * tried again when a mesh is added. Moves of the transform made elsewhere arrive through
 * OnTransformChanged and are passed on to the crowd.
 */
#include "Runtime/AI/Internal/Components/NavMeshAgent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/AI/Internal/Components/OffMeshLink.h"
#include "Runtime/AI/Internal/Crowd/DetourCrowd.h"
#include "Runtime/AI/Internal/NavMeshAreas.h"
#include "Runtime/AI/Internal/NavMeshPath.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/GameObjectAABB.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(NavMeshAgent, false)

namespace
{
    // Doubles as a marker: in m_Heading it means the yaw has to be read from the transform again,
    // and as a result it means there is no destination or distance to give.
    const float kInfinity = std::numeric_limits<float>::infinity();
    // The floor for radius and height, which keeps both above zero.
    const float kMinimumSize = 0.00001f;
    const float kMaximumSpeed = 1e15f;
    // Both the length of the cost table given to the crowd and the upper bound for area indices,
    // so the two have to change together.
    const int kAreaCount = 32;

    // Every call that needs the crowd says so in the same words.
    bool NeedsCrowd(const NavMeshAgent& agent, const char* operation)
    {
        if (agent.IsOnNavMesh())
            return true;
        char message[160];
        // Text beyond the buffer is cut off, so a very long operation name shortens the message.
        snprintf(message, sizeof(message), "\"%s\" can only be called on an active agent that has been placed on a NavMesh.", operation);
        ErrorString(message);
        return false;
    }

    void OnAgentTransformChanged(Object* receiver, int, MessageData& data)
    {
        // The cast relies on InitializeClass registering this handler for NavMeshAgent's class ID.
        static_cast<NavMeshAgent*>(receiver)->OnTransformChanged(data.GetInt());
    }

    int PathStatusOf(const dtPathCorridor& corridor)
    {
        // Validity is tested first, so partial or complete is decided only for a valid corridor.
        if (!corridor.isPathValid())
            return kPathInvalid;
        return corridor.isPathPartial() ? kPathPartial : kPathComplete;
    }

    // Describes a result at the given position itself, reached without casting a ray: no distance
    // and no edge normal.
    void SetHit(NavMeshHit& hit, const Vector3f& position, uint32_t mask, int flag)
    {
        hit.position = position;
        hit.normal = Vector3f(0, 0, 0);
        hit.distance = 0.0f;
        hit.mask = mask;
        hit.hit = flag;
    }
}

bool SetOffMeshLinkDataFlags(OffMeshLinkData& data, dtPolyRef ref)
{
    const dtNavMesh* mesh = NavMeshAgent::GetInternalNavMesh();
    // A null connection covers both a missing mesh and a reference that is not an off-mesh link;
    // path walkers use the false to skip ordinary polygons.
    const dtOffMeshConnection* connection = mesh != nullptr ? mesh->getOffMeshConnection(ref) : nullptr;
    if (connection == nullptr)
        return false;
    data.valid = 1;
    // Any set flag counts as active, so flags of 4 also give 1.
    data.activated = connection->flags != 0 ? 1 : 0;
    data.ownerInstanceID = int32_t(connection->userId);
    data.linkType = connection->linkType;
    return true;
}

// Both handles start at -1, in neither the crowd nor the manager. SetDefaults leaves them alone,
// so Reset on a live agent does not lose its slot.
NavMeshAgent::NavMeshAgent(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_CrowdHandle(-1), m_ManagerHandle(-1)
{
    SetDefaults();
}

NavMeshAgent::~NavMeshAgent()
{
}

void NavMeshAgent::SetDefaults()
{
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_Speed = 3.5f;
    m_AngularSpeed = 120.0f;
    // No yaw is known yet; the first UpdateRotation takes it from the transform.
    m_Heading = kInfinity;
    m_Acceleration = 8.0f;
    m_StoppingDistance = 0.0f;
    m_DeactivatedLinkOwner = 0;
    m_DeactivatedLinkRef = 0;
    m_ObstacleAvoidanceType = 4;
    m_WalkableMask = 0xFFFFFFFFu;
    m_AvoidancePriority = 50;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
    m_UpdateFlags = kUpdatePosition | kUpdateRotation;
}

template<class TransferFunction>
void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // None of the fields below refers to another object, so a pass that only remaps references has
    // nothing to do here.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    // The order of these calls is the layout in binary data, so it must match what was stored. The
    // update flags and the heading are not part of it and start from SetDefaults.
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Acceleration, "m_Acceleration");
    transfer.Transfer(m_AvoidancePriority, "avoidancePriority");
    transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
    transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
    transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
    transfer.Transfer(m_AutoBraking, "m_AutoBraking");
    transfer.Transfer(m_AutoRepath, "m_AutoRepath");
    // Three one-byte flags come just before; the padding puts the following float back on its
    // boundary.
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_BaseOffset, "m_BaseOffset");
    transfer.Transfer(m_WalkableMask, "m_WalkableMask");
    transfer.Transfer(m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(NavMeshAgent)

void NavMeshAgent::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kTransformChanged, &OnAgentTransformChanged, kMessageParameterInt);
}

void NavMeshAgent::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Clamps the values just read and, if the agent already has a slot, passes them on to it.
    UpdateActiveAgentParameters();
}

void NavMeshAgent::CheckConsistency()
{
    Super::CheckConsistency();
    // FillAgentParams computes 99 minus this and stores it in an unsigned char, so the range 0 to
    // 99 keeps the result from wrapping.
    m_AvoidancePriority = std::clamp(m_AvoidancePriority, 0, 99);
    m_Speed = m_Speed < 0.0f ? 0.0f : std::min(m_Speed, kMaximumSpeed);
    m_StoppingDistance = std::max(m_StoppingDistance, 0.0f);
    m_Acceleration = std::max(m_Acceleration, 0.0f);
    m_AngularSpeed = std::max(m_AngularSpeed, 0.0f);
    m_Height = std::max(m_Height, kMinimumSize);
    m_Radius = std::max(m_Radius, kMinimumSize);
}

void NavMeshAgent::Reset()
{
    Super::Reset();
    const uint8_t flags = m_UpdateFlags;
    SetDefaults();
    // Reset leaves both transform updates switched on, whatever they were before.
    m_UpdateFlags = flags | kUpdatePosition | kUpdateRotation;
}

void NavMeshAgent::SmartReset()
{
    Super::SmartReset();
    // The agent stands on the pivot and reaches the far corner of the renderer's box.
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), &bounds))
    {
        // With a box centred on the pivot and extents (0.5, 1, 0.3) the corner is (0.5, 1, 0.3):
        // radius 0.5, height 2 and base offset 1, so the foot lies one unit below the pivot. A
        // flat box gives height 0, which the setter raises to kMinimumSize.
        const Vector3f corner = bounds.GetCenter() + bounds.GetExtent();
        SetRadius(std::max(corner.x, corner.z));
        SetHeight(2.0f * corner.y);
        SetBaseOffset(corner.y);
        return;
    }
    SetRadius(0.5f);
    SetHeight(2.0f);
    SetBaseOffset(0.0f);
}

Transform& NavMeshAgent::GetTransform() const
{
    // Dereferenced without a test: callers need a game object that carries a Transform.
    return *GetGameObject().QueryComponent<Transform>();
}

int NavMeshAgent::GetGameObjectInstanceID() const
{
    return GetGameObjectPtr() != nullptr ? GetGameObject().GetInstanceID() : 0;
}

dtCrowd* NavMeshAgent::GetCrowdSystem()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowdSystem() : nullptr;
}

dtNavMesh* NavMeshAgent::GetInternalNavMesh()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetInternalNavMesh() : nullptr;
}

const dtCrowdAgent* NavMeshAgent::GetInternalAgent() const
{
    // Neither the manager nor the crowd is tested here. A handle other than -1 came from a crowd,
    // so callers check IsOnNavMesh first.
    return GetCrowdSystem()->getAgent(m_CrowdHandle);
}

const dtQueryFilter& NavMeshAgent::GetFilter() const
{
    return *GetCrowdSystem()->getAgentFilter(m_CrowdHandle);
}

uint32_t NavMeshAgent::GetCurrentPolygonMask() const
{
    const dtCrowdAgent* agent = GetInternalAgent();
    const dtNavMesh* mesh = GetInternalNavMesh();
    if (agent == nullptr || mesh == nullptr)
        return 0;
    // While crossing a link the agent is on the connection, so the polygon comes from the link
    // animation's record instead of the corridor's first entry.
    if (agent->state == DT_CROWDAGENT_STATE_OFFMESH)
        return mesh->getPolyFlags(GetCrowdSystem()->getAgentAnimation(m_CrowdHandle)->polyRef);
    const dtPolyRef first = agent->corridor.getFirstPoly();
    return first != 0 ? mesh->getPolyFlags(first) : 0;
}

void NavMeshAgent::CalculateDimensionScales(float& horizontal, float& vertical) const
{
    // Radius follows the larger horizontal scale and height the vertical one. Scale (-2, 1, 3)
    // gives horizontal 3 and vertical 1; the absolute values keep a mirrored object's sizes
    // positive.
    const Vector3f scale = GetTransform().GetWorldScaleLossy();
    horizontal = std::max(std::fabs(scale.x), std::fabs(scale.z));
    vertical = std::fabs(scale.y);
}

float NavMeshAgent::CalculateScaledRadius() const
{
    float horizontal, vertical;
    CalculateDimensionScales(horizontal, vertical);
    return horizontal * m_Radius;
}

float NavMeshAgent::CalculateScaledHeight() const
{
    float horizontal, vertical;
    CalculateDimensionScales(horizontal, vertical);
    return vertical * m_Height;
}

void NavMeshAgent::FillAgentParams(dtCrowdAgentParams& params) const
{
    // CheckConsistency limits the unscaled sizes, but a zero scale still makes the product 0, so
    // the floor is applied again after scaling.
    params.radius = std::max(CalculateScaledRadius(), kMinimumSize);
    params.height = std::max(CalculateScaledHeight(), kMinimumSize);
    params.maxAcceleration = m_Acceleration;
    params.maxSpeed = m_Speed;
    params.stoppingDistance = m_StoppingDistance;
    params.includeFlags = m_WalkableMask;
    // The crowd's number runs the other way round: 0 becomes 99, the default 50 becomes 49 and 99
    // becomes 0.
    params.priority = (unsigned char)(99 - m_AvoidancePriority);
    // Avoidance type 0 leaves the avoidance bit clear; the other bits mirror the three automatic
    // settings.
    params.updateFlags = (unsigned char)((m_ObstacleAvoidanceType != 0 ? DT_CROWD_OBSTACLE_AVOIDANCE : 0) |
                                         (m_AutoTraverseOffMeshLink ? DT_CROWD_AUTO_TRAVERSE_OFFMESH_LINK : 0) |
                                         (m_AutoBraking ? DT_CROWD_AUTO_BRAKING : 0) | (m_AutoRepath ? DT_CROWD_AUTO_REPATH : 0));
    params.obstacleAvoidanceType = (unsigned char)(m_ObstacleAvoidanceType & 0xFF);
}

void NavMeshAgent::UpdateActiveAgentParameters()
{
    // Clamping comes before the slot test, so the stored values are legal outside the crowd too.
    // There they wait until AddToCrowdSystem fills its parameters from them.
    CheckConsistency();
    if (!IsOnNavMesh())
        return;
    dtCrowdAgentParams params;
    FillAgentParams(params);
    GetCrowdSystem()->updateAgentParameters(m_CrowdHandle, &params);
}

// These setters store the raw value and let the update clamp it: SetRadius(-1) ends as 0.00001.
void NavMeshAgent::SetRadius(float value) { m_Radius = value; UpdateActiveAgentParameters(); }
void NavMeshAgent::SetHeight(float value) { m_Height = value; UpdateActiveAgentParameters(); }
void NavMeshAgent::SetSpeed(float value) { m_Speed = value; UpdateActiveAgentParameters(); }
void NavMeshAgent::SetAcceleration(float value) { m_Acceleration = value; UpdateActiveAgentParameters(); }
// Angular speed is not among the crowd parameters; UpdateRotation reads it from the component. The
// call still matters, because it clamps a negative value to 0.
void NavMeshAgent::SetAngularSpeed(float value) { m_AngularSpeed = value; UpdateActiveAgentParameters(); }
void NavMeshAgent::SetStoppingDistance(float value) { m_StoppingDistance = value; UpdateActiveAgentParameters(); }
void NavMeshAgent::SetAvoidancePriority(int value) { m_AvoidancePriority = value; UpdateActiveAgentParameters(); }
void NavMeshAgent::SetObstacleAvoidanceType(int value) { m_ObstacleAvoidanceType = value; UpdateActiveAgentParameters(); }
void NavMeshAgent::SetAreaMask(uint32_t mask) { m_WalkableMask = mask; UpdateActiveAgentParameters(); }
void NavMeshAgent::SetAutoTraverseOffMeshLink(bool value) { m_AutoTraverseOffMeshLink = value; UpdateActiveAgentParameters(); }
void NavMeshAgent::SetAutoBraking(bool value) { m_AutoBraking = value; UpdateActiveAgentParameters(); }
void NavMeshAgent::SetAutoRepath(bool value) { m_AutoRepath = value; UpdateActiveAgentParameters(); }

void NavMeshAgent::SetBaseOffset(float value)
{
    m_BaseOffset = value;
    // The offset is not a crowd parameter either, so the transform is shifted at once and the
    // agent's place on the mesh stays the same.
    if (IsOnNavMesh() && GetUpdatePosition())
        PlaceTransformAtCrowdPosition();
}

void NavMeshAgent::SetUpdatePosition(bool value)
{
    m_UpdateFlags = value ? (m_UpdateFlags | kUpdatePosition) : (m_UpdateFlags & ~kUpdatePosition);
}

void NavMeshAgent::SetUpdateRotation(bool value)
{
    // Setting the same value again must not discard the heading of a turn in progress.
    if (value == GetUpdateRotation())
        return;
    m_UpdateFlags = value ? (m_UpdateFlags | kUpdateRotation) : (m_UpdateFlags & ~kUpdateRotation);
    // The transform may have been turned freely while updates were off, so the old heading is
    // dropped and the yaw read afresh.
    if (value)
        m_Heading = kInfinity;
}

void NavMeshAgent::PlaceTransformAtCrowdPosition()
{
    // npos is the agent's foot on the mesh; the local offset names the foot as seen from the
    // pivot, m_BaseOffset below it.
    GetTransform().SetPositionWithLocalOffset(Vector3f(GetInternalAgent()->npos), Vector3f(0, -m_BaseOffset, 0));
}

Vector3f NavMeshAgent::GetGroundPosition() const
{
    // The crowd's point wins when there is one, as the transform can differ from it while position
    // updates are off; otherwise the foot is worked out from the transform.
    if (IsOnNavMesh())
        return Vector3f(GetInternalAgent()->npos);
    return GetTransform().TransformPoint(Vector3f(0, -m_BaseOffset, 0));
}

void NavMeshAgent::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterAgent(*this, m_ManagerHandle);
    AddToCrowdSystem();
}

void NavMeshAgent::RemoveFromManager()
{
    // Gives up the crowd slot first, then the registration; the handle is cleared last because
    // UnregisterAgent needs it.
    RemoveFromCrowd();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterAgent(m_ManagerHandle);
    m_ManagerHandle = -1;
}

void NavMeshAgent::OnNavMeshAdded()
{
    // An agent that already has a slot must not join again, or its handle would be overwritten and
    // the old slot left behind.
    if (!IsOnNavMesh())
        AddToCrowdSystem();
}

void NavMeshAgent::RemoveFromCrowdSystem()
{
    RemoveFromCrowd();
}

void NavMeshAgent::RemoveFromCrowd()
{
    if (IsOnNavMesh())
        GetCrowdSystem()->removeAgent(m_CrowdHandle);
    // From here IsOnNavMesh is false, so a second removal does nothing more.
    m_CrowdHandle = -1;
}

void NavMeshAgent::AddToCrowdSystem()
{
    // Outside play mode, or while disabled, the agent stays out of the crowd without a warning.
    if (!IsWorldPlaying() || !GetEnabled())
        return;
    dtCrowd* crowd = GetCrowdSystem();
    if (GetInternalNavMesh() == nullptr || crowd == nullptr)
    {
        WarningString("Failed to create agent because there is no valid NavMesh");
        return;
    }
    // The crowd works with the foot, not the pivot: the point m_BaseOffset below it, carried to
    // world space with the object's rotation and scale.
    const Vector3f start = GetTransform().TransformPoint(Vector3f(0, -m_BaseOffset, 0));
    dtCrowdAgentParams params;
    FillAgentParams(params);
    if (!crowd->addAgent(m_CrowdHandle, start.GetPtr(), &params))
    {
        // The handle alone tells whether the agent is in the crowd, so a refused add has to leave
        // it at -1.
        m_CrowdHandle = -1;
        WarningStringWithInstanceID("Failed to create agent because it is not close enough to the NavMesh", GetInstanceID());
        return;
    }
    m_Heading = kInfinity;
    float costs[kAreaCount];
    NavMeshAreas* areas = GetNavMeshAreasPtr();
    // Each join starts the slot's filter from the shared area costs, or from 1 without an areas
    // object. Costs given through SetAreaCost live only in the slot, so leaving and rejoining, as
    // Warp does, drops them.
    for (int area = 0; area < kAreaCount; ++area)
        costs[area] = areas != nullptr ? areas->GetAreaCost(area) : 1.0f;
    crowd->initializeAgentFilter(m_CrowdHandle, costs, kAreaCount);
}

dtPolyRef NavMeshAgent::GetInternalAnimationPolyRef() const
{
    return IsOnNavMesh() ? GetCrowdSystem()->getAgentAnimation(m_CrowdHandle)->polyRef : 0;
}

void NavMeshAgent::SetInternalAnimationPolyRef(dtPolyRef ref)
{
    if (IsOnNavMesh())
        GetCrowdSystem()->setAgentAnimationPolyRef(m_CrowdHandle, ref);
}

int NavMeshAgent::UpdateTransformGetMessageMask(float deltaTime, Transform** transform)
{
    // Here *transform is not written, so a caller may use it only after a non-zero mask.
    if (!IsOnNavMesh())
        return 0;
    Transform& own = GetTransform();
    int mask = 0;
    if (GetUpdatePosition())
    {
        // Written without notification, with the change reported in the mask instead. An ordinary
        // position message would come back through OnTransformChanged and push the position into
        // the crowd again.
        own.SetPositionWithoutNotification(own.TransformPointWithLocalOffset(Vector3f(GetInternalAgent()->npos), Vector3f(0, -m_BaseOffset, 0)));
        mask |= kChangePosition;
    }
    if (GetUpdateRotation())
    {
        // The same holds for rotation: a message here would make OnTransformChanged drop the
        // heading that is being turned.
        UpdateRotation(own, deltaTime);
        mask |= kChangeRotation;
    }
    *transform = &own;
    return mask;
}

// Turns the yaw towards the direction of horizontal movement at a limited rate. m_Heading keeps
// the yaw in radians between frames, so it is not recovered from the quaternion each time.
void NavMeshAgent::UpdateRotation(Transform& transform, float deltaTime)
{
    if (m_Heading == kInfinity)
        m_Heading = QuaternionToEuler(transform.GetRotation()).y;
    const float* velocity = GetInternalAgent()->vel;
    const float vx = velocity[0], vz = velocity[2];
    const float s = vx * vx + vz * vz;
    // s is the squared speed, so below about 0.032 units per second the direction is not used and
    // the agent keeps its heading.
    if (s > 0.001f)
    {
        const float kTwoPi = 6.2831855f, kPi = 3.1415927f;
        // Yaw is measured from the z axis, hence x before z: velocity (1, 0, 0) gives a quarter
        // turn.
        float d = std::atan2(vx, vz) - m_Heading;
        // Brings the difference into 0 to one full turn, then the next step moves it into minus
        // half to plus half a turn, so the shorter way is taken. From -170 to 170 degrees the raw
        // 340 becomes -20.
        d = d - std::floor(d / kTwoPi) * kTwoPi;
        if (d > kPi)
            d -= kTwoPi;
        // Degrees per second to radians per second: the default 120 gives about 2.09.
        const float limit = m_AngularSpeed / 360.0f * 2.0f * kPi;
        // Far from the goal the limit rules; close to it the rate shrinks with the remaining
        // angle, which eases the turn out. At speed 3 with 0.1 radians left the rate is 0.4, so a
        // frame of 0.02 seconds turns 0.008.
        float step = std::min(limit, (std::sqrt(s) + 1.0f) * std::fabs(d)) * deltaTime;
        // A long frame could otherwise turn past the wanted direction.
        step = std::min(step, std::fabs(d));
        m_Heading = d >= 0.0f ? m_Heading + step : m_Heading - step;
    }
    // Built from yaw alone, so pitch and roll put on the transform are wiped at each update, even
    // when the agent stands still.
    transform.SetRotationWithoutNotification(Quaternionf(0.0f, std::sin(m_Heading * 0.5f), 0.0f, std::cos(m_Heading * 0.5f)));
}

void NavMeshAgent::OnTransformChanged(int mask)
{
    if (!IsOnNavMesh())
        return;
    if ((mask & kChangePosition) != 0 && GetUpdatePosition())
    {
        // The object was moved from elsewhere, so the crowd is given the foot that belongs to the
        // new pivot position.
        const Vector3f base = GetTransform().TransformPoint(Vector3f(0, -m_BaseOffset, 0));
        GetCrowdSystem()->updateAgentPosition(m_CrowdHandle, base.GetPtr());
    }
    if ((mask & kChangeRotation) != 0 && GetUpdateRotation())
        m_Heading = kInfinity;
    if ((mask & kChangeScale) != 0)
        UpdateActiveAgentParameters();
}

bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    if (!NeedsCrowd(*this, "SetDestination"))
        return false;
    return GetCrowdSystem()->requestMoveTarget(m_CrowdHandle, target.GetPtr());
}

Vector3f NavMeshAgent::GetDestination() const
{
    // Outside the crowd the result keeps these infinities, which a caller can tell from a real
    // point.
    Vector3f target(kInfinity, kInfinity, kInfinity);
    if (IsOnNavMesh())
        GetCrowdSystem()->getMoveTarget(m_CrowdHandle, target.GetPtr());
    return target;
}

Vector3f NavMeshAgent::GetPosition() const
{
    if (!IsOnNavMesh())
        return GetTransform().GetPosition();
    // The pivot as the crowd would place it. With position updates off this can differ from the
    // transform's own position.
    return GetTransform().TransformPointWithLocalOffset(Vector3f(GetInternalAgent()->npos), Vector3f(0, -m_BaseOffset, 0));
}

void NavMeshAgent::SetPosition(const Vector3f& position)
{
    if (!IsOnNavMesh())
        return;
    // The reverse of GetPosition: the offset has the opposite sign because a pivot position is
    // turned into a foot position here.
    const Vector3f base = GetTransform().TransformPointWithLocalOffset(position, Vector3f(0, m_BaseOffset, 0));
    GetCrowdSystem()->moveAgent(m_CrowdHandle, base.GetPtr());
    // The transform takes the crowd's resulting point, not the requested one, so both agree if the
    // move ended elsewhere.
    if (GetUpdatePosition())
        PlaceTransformAtCrowdPosition();
}

void NavMeshAgent::Move(const Vector3f& offset)
{
    if (!NeedsCrowd(*this, "Move"))
        return;
    // npos is already at foot level, so no base offset comes in.
    const Vector3f target = Vector3f(GetInternalAgent()->npos) + offset;
    GetCrowdSystem()->moveAgent(m_CrowdHandle, target.GetPtr());
    if (GetUpdatePosition())
        PlaceTransformAtCrowdPosition();
}

bool NavMeshAgent::Warp(const Vector3f& position)
{
    // Leaving first matters: while there is no slot, OnTransformChanged ignores the position
    // change below. The new slot then starts without the old path.
    RemoveFromCrowd();
    GetTransform().SetPosition(position);
    AddToCrowdSystem();
    // False means no slot was gained at the new place, but the transform has been moved all the
    // same.
    return IsOnNavMesh();
}

Vector3f NavMeshAgent::GetVelocity() const
{
    // After each crowd step the previous-position field holds the measured velocity: what the
    // agent really moved, not what steering asked (an agent held at a link reports zero).
    return IsOnNavMesh() ? Vector3f(GetInternalAgent()->prevPos) : Vector3f(0, 0, 0);
}

void NavMeshAgent::SetVelocity(const Vector3f& velocity)
{
    if (IsOnNavMesh())
        GetCrowdSystem()->updateAgentVelocity(m_CrowdHandle, velocity.GetPtr());
}

Vector3f NavMeshAgent::GetDesiredVelocity() const
{
    return IsOnNavMesh() ? Vector3f(GetInternalAgent()->nvel) : Vector3f(0, 0, 0);
}

Vector3f NavMeshAgent::GetSteeringTarget() const
{
    // The agent's own position is the answer when there is no crowd to ask.
    Vector3f target = GetTransform().GetPosition();
    if (IsOnNavMesh())
        GetCrowdSystem()->getSteerTarget(m_CrowdHandle, target.GetPtr());
    return target;
}

float NavMeshAgent::GetRemainingDistance() const
{
    if (!NeedsCrowd(*this, "GetRemainingDistance"))
        return kInfinity;
    return GetCrowdSystem()->CalculateRemainingPath(m_CrowdHandle);
}

Vector3f NavMeshAgent::GetEndPositionOfCurrentPath() const
{
    // Outside the crowd there is no path: where the agent stands.
    if (!IsOnNavMesh())
        return GetTransform().GetPosition();
    return Vector3f(GetInternalAgent()->corridor.getTarget());
}

// In these queries the slot test comes first and cuts the expression short, so the internal agent
// is not touched without a handle.
bool NavMeshAgent::HasPath() const { return IsOnNavMesh() && GetCrowdSystem()->hasPath(m_CrowdHandle); }
bool NavMeshAgent::PathPending() const { return IsOnNavMesh() && (GetInternalAgent()->flags & DT_CROWD_AGENT_MOVE_REQUEST) != 0; }
int NavMeshAgent::GetPathStatus() const { return IsOnNavMesh() ? PathStatusOf(GetInternalAgent()->corridor) : kPathInvalid; }
bool NavMeshAgent::IsPathStale() const { return IsOnNavMesh() && GetInternalAgent()->corridor.isPathStale(); }
bool NavMeshAgent::IsPathValid() const { return IsOnNavMesh() && GetInternalAgent()->corridor.isPathValid(); }
bool NavMeshAgent::IsPathPartial() const { return IsOnNavMesh() && GetInternalAgent()->corridor.isPathPartial(); }

bool NavMeshAgent::SetPath(const NavMeshPath& path)
{
    if (!NeedsCrowd(*this, "SetPath"))
        return false;
    dtCrowd* crowd = GetCrowdSystem();
    if (path.GetStatus() == kPathInvalid || path.GetPolygonCount() == 0)
    {
        // An unusable path also clears the one being followed; the agent does not carry on along
        // its old route.
        crowd->resetAgentPath(m_CrowdHandle);
        return false;
    }
    crowd->setAgentPath(m_CrowdHandle, path.GetSourcePosition().GetPtr(), path.GetTargetPosition().GetPtr(), path.GetPolygonData(),
                        path.GetPolygonCount(), path.GetStatus() == kPathPartial);
    // Success means the corridor now ends in the path's last polygon. The count is at least 1
    // here, because an empty path was turned away above, so the index cannot be -1.
    return GetInternalAgent()->corridor.getLastPoly() == path.GetPolygonData()[path.GetPolygonCount() - 1];
}

void NavMeshAgent::ResetPath()
{
    if (NeedsCrowd(*this, "ResetPath"))
        GetCrowdSystem()->resetAgentPath(m_CrowdHandle);
}

void NavMeshAgent::CopyPath(NavMeshPath& path) const
{
    if (!IsOnNavMesh())
    {
        // Emptied and marked invalid, so a reused path object does not keep an earlier route.
        path.SetPolygonCount(0);
        path.SetStatus(kPathInvalid);
        return;
    }
    const dtPathCorridor& corridor = GetInternalAgent()->corridor;
    const int count = corridor.getPathCount();
    // Room has to be made before the count is set and the polygons are copied in.
    path.ReservePolygons(count);
    path.SetPolygonCount(count);
    if (count > 0)
        memcpy(path.GetPolygonData(), corridor.getPath(), sizeof(dtPolyRef) * size_t(count));
    path.SetSourcePosition(Vector3f(corridor.getPos()));
    path.SetTargetPosition(Vector3f(corridor.getTarget()));
    path.SetStatus(NavMeshPathStatus(PathStatusOf(corridor)));
}

int NavMeshAgent::CalculatePolygonPath(const Vector3f& target, NavMeshPath& path)
{
    if (!NeedsCrowd(*this, "CalculatePolygonPath"))
        return 0;
    // An infinite or NaN target ends here, with the path object left as it was.
    if (!IsFinite(target))
        return 0;
    // Starts at the corridor's position and uses this agent's own filter, so its area mask and
    // costs shape the result.
    return GetNavMeshManager()->CalculatePolygonPath(path, Vector3f(GetInternalAgent()->corridor.getPos()), target, GetFilter());
}

void NavMeshAgent::Stop()
{
    if (NeedsCrowd(*this, "Stop"))
        GetCrowdSystem()->stopExplicit(m_CrowdHandle, true);
}

void NavMeshAgent::Resume()
{
    if (NeedsCrowd(*this, "Resume"))
        GetCrowdSystem()->stopExplicit(m_CrowdHandle, false);
}

bool NavMeshAgent::DistanceToEdge(NavMeshHit& hit) const
{
    if (!NeedsCrowd(*this, "DistanceToEdge"))
        return false;
    return GetNavMeshManager()->DistanceToEdge(hit, Vector3f(GetInternalAgent()->corridor.getPos()), GetFilter());
}

bool NavMeshAgent::Raycast(const Vector3f& target, NavMeshHit& hit) const
{
    if (!NeedsCrowd(*this, "Raycast"))
        return false;
    return GetNavMeshManager()->Raycast(hit, Vector3f(GetInternalAgent()->corridor.getPos()), target, GetFilter());
}

// Looks ahead along the known corners for at most maxDistance. True means something stopped the
// way, including a polygon outside areaMask; false means the way is clear as far as it was
// checked.
bool NavMeshAgent::SamplePathPosition(uint32_t areaMask, float maxDistance, NavMeshHit& hit) const
{
    if (!NeedsCrowd(*this, "SamplePathPosition"))
        return false;
    const dtCrowdAgent& agent = *GetInternalAgent();
    // No corner ahead or no distance to look: the result is the agent's own place.
    if (agent.ncorners == 0 || maxDistance <= 0.0f)
    {
        SetHit(hit, Vector3f(agent.npos), GetCurrentPolygonMask(), 0);
        return false;
    }
    // A copy, so narrowing the mask does not change the filter the agent moves with. A filter mask
    // of 7 and an areaMask of 5 leave 5.
    dtQueryFilter filter = GetFilter();
    filter.setAreaMask(filter.getAreaMask() & areaMask);
    Vector3f start(agent.corridor.getPos());
    const dtPolyRef first = agent.corridor.getFirstPoly();
    const uint32_t firstFlags = first != 0 ? GetInternalNavMesh()->getPolyFlags(first) : 0;
    // The agent already stands on a polygon the narrowed mask excludes, so the hit is right here
    // at distance 0.
    if ((firstFlags & filter.getAreaMask()) == 0)
    {
        SetHit(hit, start, GetCurrentPolygonMask(), 1);
        return true;
    }
    NavMeshManager& manager = *GetNavMeshManager();
    float travelled = 0.0f, travelledBefore = 0.0f;
    for (int i = 0; i < agent.ncorners; ++i)
    {
        const Vector3f corner(&agent.cornerVerts[i * 3]);
        const float length = Magnitude(corner - start);
        const float room = maxDistance - travelled;
        // Room is above 0 on each pass, since a leg that uses it up ends the loop. A last leg
        // therefore has a length above 0 and the division below is sound.
        const bool last = length >= room;
        // With legs of 4 and 3 and maxDistance 6, the first is walked whole; the second has room
        // for 2 and ends two thirds of the way along.
        const Vector3f end = last ? start + (corner - start) * (room / length) : corner;
        if (manager.Raycast(hit, start, end, filter))
        {
            // The ray measures from the start of its own leg, so the legs already walked are
            // added.
            hit.distance += travelled;
            return true;
        }
        if (last)
        {
            hit.distance = maxDistance;
            return false;
        }
        start = end;
        travelledBefore = travelled;
        travelled += length;
    }
    // The last ray's own length is already in its distance.
    hit.distance += travelledBefore;
    return false;
}

void NavMeshAgent::SetAreaCost(unsigned int area, float cost)
{
    if (!NeedsCrowd(*this, "SetAreaCost"))
        return;
    // The index is unsigned, so a negative number passed in turns into a huge one and is caught
    // here too.
    if (area >= unsigned(kAreaCount))
    {
        ErrorString("Area index out of bounds");
        return;
    }
    // Changes this agent's slot only; the shared area costs stay as they are.
    GetCrowdSystem()->updateAgentFilterCost(m_CrowdHandle, int(area), cost);
}

float NavMeshAgent::GetAreaCost(unsigned int area) const
{
    if (!NeedsCrowd(*this, "GetAreaCost"))
        return 0.0f;
    if (area >= unsigned(kAreaCount))
    {
        ErrorString("Area index out of bounds");
        return 0.0f;
    }
    return GetFilter().getAreaCost(int(area));
}

bool NavMeshAgent::IsOnOffMeshLink() const
{
    return IsOnNavMesh() && GetInternalAgent()->state == DT_CROWDAGENT_STATE_OFFMESH;
}

bool NavMeshAgent::GetCurrentOffMeshLinkData(OffMeshLinkData& data) const
{
    // Cleared before any test, so on failure the caller sees valid as 0 and no leftover data.
    memset(&data, 0, sizeof(data));
    if (!IsOnOffMeshLink())
        return false;
    const dtCrowdAgentAnimation& animation = *GetCrowdSystem()->getAgentAnimation(m_CrowdHandle);
    if (!SetOffMeshLinkDataFlags(data, animation.polyRef))
        return false;
    data.startPos = Vector3f(animation.startPos);
    data.endPos = Vector3f(animation.endPos);
    return true;
}

bool NavMeshAgent::GetNextOffMeshLinkData(OffMeshLinkData& data) const
{
    memset(&data, 0, sizeof(data));
    if (!IsOnNavMesh())
        return false;
    const dtPathCorridor& corridor = GetInternalAgent()->corridor;
    if (!corridor.isPathValid())
        return false;
    const dtPolyRef* path = corridor.getPath();
    // Starts at 1: a link's end points are asked for together with the polygon before it, and the
    // first entry has none.
    for (int i = 1; i < corridor.getPathCount(); ++i)
    {
        if (!SetOffMeshLinkDataFlags(data, path[i]))
            continue;
        if (dtStatusSucceed(GetInternalNavMesh()->getOffMeshConnectionEndPoints(path[i - 1], path[i], data.startPos.GetPtr(), data.endPos.GetPtr())))
            return true;
        // The flags were already filled in, so they are cleared again to keep a failed result from
        // looking valid. Links further along are not tried.
        memset(&data, 0, sizeof(data));
        return false;
    }
    return false;
}

void NavMeshAgent::ActivateCurrentOffMeshLink(bool activated)
{
    if (!IsOnOffMeshLink())
        return;
    // Turning off remembers the link crossed now; turning on reaches the link remembered,
    // which need not be the one crossed now (nothing remembered: reference 0, no link).
    if (!activated)
    {
        const dtPolyRef crossed = GetCrowdSystem()->getAgentAnimation(m_CrowdHandle)->polyRef;
        // Stays 0 when the lookup supplies no owner, which leads to the direct switch on the mesh
        // below.
        unsigned int owner = 0;
        GetInternalNavMesh()->getOffMeshConnectionUserId(crossed, &owner);
        m_DeactivatedLinkRef = crossed;
        m_DeactivatedLinkOwner = int(owner);
    }
    // A link component keeps its own setting in step with the connection.
    Object* ownerObject = m_DeactivatedLinkOwner != 0 ? PPtr<Object>(m_DeactivatedLinkOwner) : nullptr;
    // Only a link component is switched through its own setter. Without an owner, or with one of
    // another type, the connection is switched by its reference.
    if (ownerObject != nullptr && ownerObject->IsDerivedFrom(OffMeshLink::GetClassIDStatic()))
        static_cast<OffMeshLink*>(ownerObject)->SetActivated(activated);
    else
        GetNavMeshManager()->SetOffMeshConnectionActive(m_DeactivatedLinkRef, activated);
    if (activated)
    {
        // Forgotten once switched on, so a repeated activation does not reach the same link again.
        m_DeactivatedLinkOwner = 0;
        m_DeactivatedLinkRef = 0;
    }
}

void NavMeshAgent::CompleteOffMeshLink()
{
    if (NeedsCrowd(*this, "CompleteOffMeshLink"))
        GetCrowdSystem()->completeOffMeshLink(m_CrowdHandle, true);
}

void RegisterClass_NavMeshAgent()
{
    // Hands over InitializeClass along with the class registration; it attaches the handler for
    // transform changes, without which outside moves would not reach the crowd.
    RegisterInitializeClassCallback(NavMeshAgent::kClassID, &NavMeshAgent::RegisterClass, &NavMeshAgent::InitializeClass, nullptr, []() {});
}
