/*
 * Declares the component as both an engine behaviour and a client of the navigation manager. Calls
 * that alter the shape or the carving options leave a mark in m_ChangeFlags, and UpdateState turns
 * marks into the results read through IsMoving and GetCarveRevision. The geometry getters are
 * separate from that cycle and can be called between updates.
 */
#pragma once

// A box or upright capsule that agents steer around or that is carved into the mesh.
// The component keeps the shape, follows how far its transform moved since the last
// snapshot and decides when it counts as moving; the navigation manager reads that
// state every frame.

#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"

class NavMeshObstacle : public Behaviour, public NavMeshObstacleClient
{
    ORLIM_DECLARE_OBJECT_CLASS(NavMeshObstacle, Behaviour, 208)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // m_Shape is serialized as a plain int, so these numbers are part of the stored data and must
    // not be reordered.
    enum Shape
    {
        kObstacleShapeCapsule = 0,
        kObstacleShapeBox = 1
    };
    // Bits that combine: a move plus a settings change is 1 | 8 = 9, and 0 means nothing has
    // changed since the snapshot.
    enum ChangeFlags
    {
        kChangedPosition = 1 << 0,
        kChangedRotation = 1 << 1,
        kChangedScale = 1 << 2,
        kChangedSettings = 1 << 3
    };
    // Half sizes: radius 0.5 and a full height of 2.
    static const Vector3f s_DefaultCylinderExtents;
    static const Vector3f s_DefaultBoxExtents;

    NavMeshObstacle(MemLabelId label, ObjectCreationMode mode);
    ~NavMeshObstacle() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    int CalculateSupportedMessages() override { return 0x20; }
    void AddToManager() override;
    void RemoveFromManager() override;
    static void InitializeClass();

    // What the navigation manager asks of a registered obstacle.
    void UpdateState() override;
    void OnNavMeshInitialize() override {}
    void OnNavMeshCleanup() override {}
    bool GetCarving() const override { return m_Carve; }
    bool IsMoving() const override { return m_Moving != 0; }
    bool IsBox() const override { return m_Shape == kObstacleShapeBox; }
    Vector3f GetVelocity() const override { return m_Velocity; }
    Vector3f GetWorldExtents() const override;
    void GetWorldCenterAndAxes(Vector3f& center, Vector3f* axes) const override;
    void GetCarveData(NavMeshCarveData& data) const override;
    int GetGameObjectInstanceID() const override;
    void SetManagerHandle(int handle) override { m_ManagerHandle = handle; }

    int GetShape() const { return m_Shape; }
    void SetShape(int shape);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetExtents() const { return m_Extents; }
    void SetExtents(const Vector3f& extents);
    Vector3f GetSize() const { return m_Extents * 2.0f; }
    // Goes through SetExtents, so the change is flagged for the next UpdateState.
    void SetSize(const Vector3f& size) { SetExtents(size * 0.5f); }
    float GetRadius() const { return m_Extents.x; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Extents.y * 2.0f; }
    void SetHeight(float height);
    void SetCarving(bool carve);
    bool GetCarveOnlyStationary() const { return m_CarveOnlyStationary; }
    void SetCarveOnlyStationary(bool value);
    float GetMoveThreshold() const { return m_MoveThreshold; }
    // Raises no flag because UpdateState reads the threshold afresh on each call; the carved shape
    // does not depend on it.
    void SetMoveThreshold(float value) { m_MoveThreshold = value; }
    float GetTimeToStationary() const { return m_TimeToStationary; }
    void SetTimeToStationary(float value) { m_TimeToStationary = value; }
    // Kept only to be reported by GetVelocity; HasMoved looks at the transform and ignores it.
    void SetVelocity(const Vector3f& velocity) { m_Velocity = velocity; }
    void FitExtents();

    Vector3f GetWorldCenter() const;
    void OnTransformChanged(int mask);
    bool HasMoved(float threshold) const;
    void SnapshotTransform();
    // The frame's step with an explicit time, for the manager's own update and for tests.
    void UpdateState(float deltaTime);
    int GetChangeFlags() const { return m_ChangeFlags; }
    // The count only rises, so a reader can detect a change by comparing it with the value it saw
    // last.
    int GetCarveRevision() const override { return m_CarveRevision; }
    float GetStationaryTime() const { return m_StationaryTime; }
    int GetManagerHandle() const { return m_ManagerHandle; }

private:
    int m_ManagerHandle;
    int m_Shape;
    Vector3f m_Center;
    // Local half sizes. For a capsule x is the radius and y half the height; GetWorldExtents does
    // not read z in that case.
    Vector3f m_Extents;
    bool m_Carve;
    bool m_CarveOnlyStationary;
    float m_MoveThreshold;
    float m_TimeToStationary;
    Vector3f m_Velocity;
    Vector3f m_SnapshotPosition;
    Quaternionf m_SnapshotRotation;
    Vector3f m_SnapshotScale;
    // Squared length of the world extents at the snapshot, not a length: (0.5, 1, 0.5) at unit
    // scale gives 1.5.
    float m_SnapshotSize;
    int m_ChangeFlags;
    // 1 from the first move past the threshold until the obstacle has rested longer than
    // m_TimeToStationary, else 0.
    int m_Moving;
    // Time gathered without movement while m_Moving is 1. It keeps its last value after settling,
    // until the next move resets it.
    float m_StationaryTime;
    int m_CarveRevision;
};
