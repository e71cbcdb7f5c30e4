/*
 * Declares the link component, which keeps its settings beside the state of the connection built
 * from them. The manager drives it through UpdatePositions, UpdateMovedPositions and
 * OnNavMeshCleanup, while the private methods alone create and release the connection.
 */
#pragma once

// One off-mesh connection between the positions of two transforms, such as a jump or
// a ladder, kept in step with the component's settings and with the transforms'
// movement. The connection carries the component's instance ID as its user id.

#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Transform;

class OffMeshLink : public Behaviour, public NavMeshOffMeshLinkClient
{
    ORLIM_DECLARE_OBJECT_CLASS(OffMeshLink, Behaviour, 191)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    OffMeshLink(MemLabelId label, ObjectCreationMode mode);
    ~OffMeshLink() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // What the navigation manager asks of a registered link.
    void UpdatePositions() override;
    void UpdateMovedPositions() override;
    void OnNavMeshCleanup() override;
    // Zero means the link holds no connection at the moment.
    dtPolyRef GetConnectionRef() const override { return m_ConnectionRef; }
    void SetManagerHandle(int handle) override { m_ManagerHandle = handle; }

    bool GetActivated() const { return m_Activated; }
    void SetActivated(bool activated);
    bool GetOccupied() const;
    float GetCostOverride() const { return m_CostOverride; }
    void SetCostOverride(float cost);
    bool GetBiDirectional() const { return m_BiDirectional; }
    void SetBiDirectional(bool bidirectional);
    unsigned int GetArea() const { return m_AreaIndex; }
    void SetArea(unsigned int area);
    bool GetAutoUpdatePositions() const { return m_AutoUpdatePositions; }
    void SetAutoUpdatePositions(bool value) { m_AutoUpdatePositions = value; }
    Transform* GetStartTransform() const;
    void SetStartTransform(Transform* transform);
    Transform* GetEndTransform() const;
    void SetEndTransform(Transform* transform);

    // Position recorded by the last AddConnection that got as far as trying to connect; it can
    // differ from where the transform is now, and is infinite before that.
    const Vector3f& GetStartPoint() const { return m_StartPoint; }
    const Vector3f& GetEndPoint() const { return m_EndPoint; }
    float GetTolerance() const { return m_Tolerance; }
    int GetManagerHandle() const { return m_ManagerHandle; }
    bool HasEndpointsMoved() const;

private:
    // Replaces any existing connection. Callers go through RemakeIfActive, which checks that the
    // link is active and enabled.
    void AddConnection();
    void RemoveConnection();
    void RemakeIfActive();

    dtPolyRef m_ConnectionRef;
    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    // Must stay declared before m_StartPoint: members are initialized in declaration order and the
    // constructor copies this one into the other.
    Vector3f m_EndPoint;
    Vector3f m_StartPoint;
    // Distance an end may drift before HasEndpointsMoved reports it; refreshed along with the end
    // points after a successful connection.
    float m_Tolerance;
    float m_CostOverride;
    unsigned int m_AreaIndex;
    // -1 while unregistered, which is what AddToManager tests to avoid registering twice.
    int m_ManagerHandle;
    bool m_AutoUpdatePositions;
    // A rebuild is owed; UpdateMovedPositions honours it even when m_AutoUpdatePositions is off.
    bool m_NeedsUpdate;
    bool m_BiDirectional;
    bool m_Activated;
};
