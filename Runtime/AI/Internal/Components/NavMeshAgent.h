/*
 * Declares the agent component and the small link record it gives to scripts. The class serves two
 * sides: game code calls the settings, movement, path and link methods, while the navigation
 * manager drives it through the NavMeshAgentClient overrides. Both sides meet in m_CrowdHandle,
 * which decides whether a call reaches the crowd or falls back to the transform or a fixed answer.
 * Setters may be used at any time, since values set outside the crowd are handed over on joining.
 */
#pragma once

// A game object walking the loaded navigation mesh as one agent of the crowd. The
// component keeps the agent's settings, pushes them to its crowd slot, turns the
// game's requests into crowd and manager calls, and once a frame (from the manager's
// jobs) writes the crowd's position and a rate-limited yaw into its transform.

#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"

// Named here only as pointers and references, so forward declarations are enough and the crowd
// headers stay out of this one.
class dtCrowd;
class dtQueryFilter;
class NavMeshPath;
struct dtCrowdAgent;
struct dtCrowdAgentParams;
struct NavMeshHit;

// Handed to scripts by value.
struct OffMeshLinkData
{
    // 1 in a filled record, 0 in a cleared one. The getters clear the record with memset, so its
    // members have to stay plain data.
    uint32_t valid;
    uint32_t activated;
    // Comes from the connection's userId. ActivateCurrentOffMeshLink resolves the same number to
    // find a link component; 0 means no owner.
    int32_t ownerInstanceID;
    uint32_t linkType;
    Vector3f startPos;
    Vector3f endPos;
};

// Fills valid, activated, owner and link type; false (record untouched) without a connection.
bool SetOffMeshLinkDataFlags(OffMeshLinkData& data, dtPolyRef ref);

class NavMeshAgent : public Behaviour, public NavMeshAgentClient
{
    ORLIM_DECLARE_OBJECT_CLASS(NavMeshAgent, Behaviour, 195)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum
    {
        // Separate bits that are combined in m_UpdateFlags, so a further flag needs the next power
        // of two.
        kUpdatePosition = 1,
        kUpdateRotation = 2
    };

    NavMeshAgent(MemLabelId label, ObjectCreationMode mode);
    ~NavMeshAgent() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    static void InitializeClass();

    // What the navigation manager asks of a registered agent.
    void OnNavMeshAdded() override;
    void RemoveFromCrowdSystem() override;
    dtPolyRef GetInternalAnimationPolyRef() const override;
    void SetInternalAnimationPolyRef(dtPolyRef ref) override;
    // Returns which parts of the transform were written, as kChange bits, so the caller can
    // announce them. Outside the crowd it returns 0 and leaves the pointer unset.
    int UpdateTransformGetMessageMask(float deltaTime, Transform** transform) override;
    int GetGameObjectInstanceID() const override;
    // Lets the manager tell the agent its current registration; RemoveFromManager gives the same
    // number back.
    void SetManagerHandle(int handle) override { m_ManagerHandle = handle; }

    // Settings.
    float GetRadius() const { return m_Radius; }
    void SetRadius(float value);
    float GetHeight() const { return m_Height; }
    void SetHeight(float value);
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float value);
    float GetAcceleration() const { return m_Acceleration; }
    void SetAcceleration(float value);
    float GetAngularSpeed() const { return m_AngularSpeed; }
    void SetAngularSpeed(float value);
    float GetStoppingDistance() const { return m_StoppingDistance; }
    void SetStoppingDistance(float value);
    int GetAvoidancePriority() const { return m_AvoidancePriority; }
    void SetAvoidancePriority(int value);
    int GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    void SetObstacleAvoidanceType(int value);
    uint32_t GetAreaMask() const { return m_WalkableMask; }
    void SetAreaMask(uint32_t mask);
    bool GetAutoTraverseOffMeshLink() const { return m_AutoTraverseOffMeshLink; }
    void SetAutoTraverseOffMeshLink(bool value);
    bool GetAutoBraking() const { return m_AutoBraking; }
    void SetAutoBraking(bool value);
    bool GetAutoRepath() const { return m_AutoRepath; }
    void SetAutoRepath(bool value);
    float GetBaseOffset() const { return m_BaseOffset; }
    void SetBaseOffset(float value);
    bool GetUpdatePosition() const { return (m_UpdateFlags & kUpdatePosition) != 0; }
    void SetUpdatePosition(bool value);
    bool GetUpdateRotation() const { return (m_UpdateFlags & kUpdateRotation) != 0; }
    void SetUpdateRotation(bool value);
    // True from a successful join until removal; it does not look at the mesh itself.
    bool IsOnNavMesh() const { return m_CrowdHandle != -1; }
    float GetHeading() const { return m_Heading; }
    // In radians, unlike the angular speed. Infinity makes the next update read the yaw from the
    // transform.
    void SetHeading(float heading) { m_Heading = heading; }

    // Movement and paths.
    bool SetDestination(const Vector3f& target);
    Vector3f GetDestination() const;
    Vector3f GetPosition() const;
    // Takes a pivot position and does nothing outside the crowd, whereas Move takes an offset and
    // reports an error there.
    void SetPosition(const Vector3f& position);
    void Move(const Vector3f& offset);
    bool Warp(const Vector3f& position);
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetDesiredVelocity() const;
    Vector3f GetSteeringTarget() const;
    float GetRemainingDistance() const;
    Vector3f GetEndPositionOfCurrentPath() const;
    bool HasPath() const;
    bool PathPending() const;
    int GetPathStatus() const;
    bool IsPathStale() const;
    bool IsPathValid() const;
    bool IsPathPartial() const;
    // False for an invalid or empty path, which also clears the current one, and when the corridor
    // does not end in the path's last polygon.
    bool SetPath(const NavMeshPath& path);
    void ResetPath();
    void CopyPath(NavMeshPath& path) const;
    int CalculatePolygonPath(const Vector3f& target, NavMeshPath& path);
    void Stop();
    void Resume();
    bool DistanceToEdge(NavMeshHit& hit) const;
    bool Raycast(const Vector3f& target, NavMeshHit& hit) const;
    // True means the way is blocked within the distance, not that sampling succeeded.
    bool SamplePathPosition(uint32_t areaMask, float maxDistance, NavMeshHit& hit) const;
    void SetAreaCost(unsigned int area, float cost);
    float GetAreaCost(unsigned int area) const;

    // Off-mesh links.
    bool IsOnOffMeshLink() const;
    bool GetCurrentOffMeshLinkData(OffMeshLinkData& data) const;
    bool GetNextOffMeshLinkData(OffMeshLinkData& data) const;
    void ActivateCurrentOffMeshLink(bool activated);
    void CompleteOffMeshLink();

    // Valid only in the crowd.
    const dtCrowdAgent* GetInternalAgent() const;
    const dtQueryFilter& GetFilter() const;
    uint32_t GetCurrentPolygonMask() const;
    int GetCrowdHandle() const { return m_CrowdHandle; }
    int GetManagerHandle() const { return m_ManagerHandle; }

    static dtCrowd* GetCrowdSystem();
    static dtNavMesh* GetInternalNavMesh();
    Vector3f GetGroundPosition() const;
    float CalculateScaledRadius() const;
    float CalculateScaledHeight() const;
    void CalculateDimensionScales(float& horizontal, float& vertical) const;
    void FillAgentParams(dtCrowdAgentParams& params) const;
    void UpdateActiveAgentParameters();
    void UpdateRotation(Transform& transform, float deltaTime);
    void OnTransformChanged(int mask);

private:
    void AddToCrowdSystem();
    void RemoveFromCrowd();
    Transform& GetTransform() const;
    void PlaceTransformAtCrowdPosition();
    void SetDefaults();

    // Radius and height are stored unscaled; the transform's scale is applied when the crowd
    // parameters are filled.
    float m_Radius;
    float m_Height;
    // How far the pivot lies above the foot, in the object's local space.
    float m_BaseOffset;
    float m_Speed;
    float m_AngularSpeed;
    // Yaw in radians kept from frame to frame, or infinity when it has to be read from the
    // transform.
    float m_Heading;
    float m_Acceleration;
    float m_StoppingDistance;
    // The slot in the crowd, -1 without one. It is separate from m_ManagerHandle: an agent can be
    // registered and still have no slot.
    int m_CrowdHandle;
    // This and the reference below remember the link last switched off, so it can be switched on
    // again after the agent has left it. Both are 0 when nothing is remembered.
    int m_DeactivatedLinkOwner;
    dtPolyRef m_DeactivatedLinkRef;
    int m_ManagerHandle;
    int m_ObstacleAvoidanceType;
    uint32_t m_WalkableMask;
    // 0 to 99 after clamping; the crowd receives 99 minus this.
    int m_AvoidancePriority;
    bool m_AutoTraverseOffMeshLink;
    bool m_AutoBraking;
    bool m_AutoRepath;
    // Not serialized, so a loaded agent starts with both updates on.
    uint8_t m_UpdateFlags;
};
