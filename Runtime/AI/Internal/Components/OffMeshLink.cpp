/*
 * Builds, rebuilds and removes one connection in the navigation mesh from two transforms.
 * RemakeIfActive is the common path to AddConnection, reached from loading, from an area change
 * and from the manager's update calls. m_ConnectionRef is nonzero only while a connection is held,
 * and the setters use it to decide whether to pass a value on at once. The stored end points and
 * tolerance form the reference for judging later movement.
 */
#include "Runtime/AI/Internal/Components/OffMeshLink.h"

#include <limits>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(OffMeshLink, false)

namespace
{
    // "Not Walkable" in every area table: no agent may cross it.
    const unsigned int kNotWalkableArea = 1;
}

// Infinite end points make HasEndpointsMoved true until AddConnection has recorded real ones.
// m_StartPoint copies m_EndPoint, which works because the class declares m_EndPoint first.
OffMeshLink::OffMeshLink(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_ConnectionRef(0)
    , m_EndPoint(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity())
    , m_StartPoint(m_EndPoint)
    , m_Tolerance(0.5f)
    , m_CostOverride(-1.0f)
    , m_AreaIndex(0)
    , m_ManagerHandle(-1)
    , m_AutoUpdatePositions(false)
    , m_NeedsUpdate(false)
    , m_BiDirectional(true)
    , m_Activated(true)
{
}

OffMeshLink::~OffMeshLink()
{
}

template<class TransferFunction>
void OffMeshLink::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // This kind of pass handles only object references, so just the two transforms are visited.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_End, "m_End");
        return;
    }
    // Version 1 stored the same area index under another name.
    if (transfer.IsVersionSmallerOrEqual(1))
        transfer.Transfer(m_AreaIndex, "m_NavMeshLayer");
    else
        transfer.Transfer(m_AreaIndex, "m_AreaIndex");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_End, "m_End");
    transfer.Transfer(m_CostOverride, "m_CostOverride");
    transfer.Align();
    transfer.Transfer(m_BiDirectional, "m_BiDirectional");
    transfer.Transfer(m_Activated, "m_Activated");
    transfer.Transfer(m_AutoUpdatePositions, "m_AutoUpdatePositions");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(OffMeshLink)

void OffMeshLink::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    RemakeIfActive();
}

// Registers once, guarded by the handle, and leaves the building of the connection to the next
// UpdateMovedPositions through m_NeedsUpdate.
void OffMeshLink::AddToManager()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr || m_ManagerHandle != -1)
        return;
    manager->RegisterOffMeshLink(*this, m_ManagerHandle);
    m_NeedsUpdate = true;
}

void OffMeshLink::RemoveFromManager()
{
    // Done before the handle check, since loading can create a connection without the link being
    // registered.
    RemoveConnection();
    if (m_ManagerHandle == -1)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterOffMeshLink(m_ManagerHandle);
    m_ManagerHandle = -1;
}

// Drops the connection but keeps the registration, so the manager can still ask for a rebuild.
void OffMeshLink::OnNavMeshCleanup()
{
    RemoveConnection();
}

// Can be called repeatedly. The reference is zeroed even when the manager is gone, so a stale one
// is never kept.
void OffMeshLink::RemoveConnection()
{
    if (m_ConnectionRef == 0)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveOffMeshConnection(m_ConnectionRef);
    m_ConnectionRef = 0;
}

void OffMeshLink::AddConnection()
{
    // The old connection goes first, so a missing transform or a non-walkable area leaves the link
    // with none.
    RemoveConnection();
    Transform* start = m_Start;
    Transform* end = m_End;
    if (start == nullptr || end == nullptr || m_AreaIndex == kNotWalkableArea)
        return;
    const Vector3f startPosition = start->GetPosition();
    const Vector3f endPosition = end->GetPosition();
    NavMeshManager* manager = GetNavMeshManager();
    if (manager != nullptr)
        m_ConnectionRef = manager->AddOffMeshConnection(startPosition, endPosition, GetInstanceID(), m_BiDirectional, (unsigned char)m_AreaIndex);
    // Also covers a missing manager, so the calls below can use the pointer. Recording the
    // attempted positions stops HasEndpointsMoved from asking for a retry every frame; the next
    // attempt on that path waits until an end moves.
    if (m_ConnectionRef == 0)
    {
        m_StartPoint = startPosition;
        m_EndPoint = endPosition;
        return;
    }
    manager->SetOffMeshConnectionCostOverride(m_ConnectionRef, m_CostOverride);
    manager->SetOffMeshConnectionActive(m_ConnectionRef, m_Activated);
    // Movement is measured from the points and tolerance the manager reports for the connection,
    // not from the raw transform positions.
    manager->GetOffMeshConnection(m_ConnectionRef, m_StartPoint, m_EndPoint, m_Tolerance);
}

void OffMeshLink::RemakeIfActive()
{
    // Returning here leaves m_NeedsUpdate set, so the request survives until the link is active
    // and enabled.
    if (!IsActive() || !GetEnabled())
        return;
    AddConnection();
    m_NeedsUpdate = false;
}

bool OffMeshLink::HasEndpointsMoved() const
{
    Transform* start = m_Start;
    Transform* end = m_End;
    if (start == nullptr || end == nullptr)
        return false;
    // Squared comparison: a tolerance of 0.5 gives 0.25, so an end that shifts by 0.4 (0.16) stays
    // and one that shifts by 0.6 (0.36) counts as moved.
    const float limit = m_Tolerance * m_Tolerance;
    return SqrMagnitude(start->GetPosition() - m_StartPoint) > limit || SqrMagnitude(end->GetPosition() - m_EndPoint) > limit;
}

void OffMeshLink::UpdateMovedPositions()
{
    if (m_NeedsUpdate || (m_AutoUpdatePositions && HasEndpointsMoved()))
        RemakeIfActive();
}

// Rebuilds without testing for movement, unlike UpdateMovedPositions.
void OffMeshLink::UpdatePositions()
{
    RemakeIfActive();
}

void OffMeshLink::SetActivated(bool activated)
{
    if (activated == m_Activated)
        return;
    m_Activated = activated;
    // A live connection is switched in place with no rebuild; otherwise AddConnection applies the
    // stored value later.
    if (m_ConnectionRef != 0)
        GetNavMeshManager()->SetOffMeshConnectionActive(m_ConnectionRef, activated);
}

bool OffMeshLink::GetOccupied() const
{
    NavMeshManager* manager = GetNavMeshManager();
    return m_ConnectionRef != 0 && manager != nullptr && manager->IsOffMeshConnectionOccupied(m_ConnectionRef);
}

void OffMeshLink::SetCostOverride(float cost)
{
    if (cost == m_CostOverride)
        return;
    m_CostOverride = cost;
    if (m_ConnectionRef != 0)
        GetNavMeshManager()->SetOffMeshConnectionCostOverride(m_ConnectionRef, cost);
}

// Only stored here; the direction is handed over when AddConnection next creates the connection.
void OffMeshLink::SetBiDirectional(bool bidirectional)
{
    m_BiDirectional = bidirectional;
}

void OffMeshLink::SetArea(unsigned int area)
{
    if (area == m_AreaIndex)
        return;
    m_AreaIndex = area;
    // The area is given when a connection is created, so a change needs a rebuild, and switching
    // to the non-walkable area removes the connection.
    RemakeIfActive();
}

Transform* OffMeshLink::GetStartTransform() const
{
    return m_Start;
}

void OffMeshLink::SetStartTransform(Transform* transform)
{
    m_Start = transform;
    m_NeedsUpdate = m_AutoUpdatePositions;
}

Transform* OffMeshLink::GetEndTransform() const
{
    return m_End;
}

void OffMeshLink::SetEndTransform(Transform* transform)
{
    m_End = transform;
    m_NeedsUpdate = m_AutoUpdatePositions;
}

void RegisterClass_OffMeshLink()
{
    RegisterInitializeClassCallback(OffMeshLink::kClassID, &OffMeshLink::RegisterClass, nullptr, nullptr, []() {});
}
