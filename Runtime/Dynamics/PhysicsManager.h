#pragma once

// The global settings manager of 3D physics (manager-context slot 9): gravity, the
// defaults of new bodies and shapes, the layer collision matrix, the filter shader
// over it, and the frame work: the fixed step on the job workers, the depth-ordered
// write-back and the interpolation between steps. The kit and its one scene belong
// to the class (PhysicsSetup.h), not to the object. Main thread only, but for the
// filter shader, which the step runs on a job worker.

#include <cstdint>
#include <map>
#include <vector>
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/LinkedList.h"

namespace Orlim { class Cloth; }

class Rigidbody;
class Collider;
namespace physx { class PxVehicleNoDrive; struct PxWheelQueryResult; }
class PhysicMaterial;
class Ray;
struct MessageIdentifier;

// A body's pose before the last fixed step, for the per-frame blend.
struct InterpolationInfo
{
    explicit InterpolationInfo(Rigidbody* owner) : node(this), body(owner) {}
    ListNode<InterpolationInfo> node;
    Vector3f position = Vector3f::zero;
    Quaternionf rotation = Quaternionf(0, 0, 0, 1);
    Rigidbody* body;
    // Non-zero: placed at its physics pose, not blended, until the next fixed step.
    int32_t disableInterpolation = 1;
};

// An error a collider could not log where it happened; the next fixed step logs it.
struct DeferredError
{
    DeferredError() : node(this) {}
    ListNode<DeferredError> node;
    const char* message = nullptr;
    Object* object = nullptr;
};

// One contact of a recorded pair, as the kit saw it for the pair's sides 0 and 1.
struct ContactPoint
{
    Collider* collider[2];
    Vector3f point;
    Vector3f normal;
};

// One touching pair of the current step: the parameter of the collision messages.
// reversed tells which side the message is being delivered to.
struct Collision
{
    enum { kMaxContacts = 16 };
    int events;
    bool reversed;
    Rigidbody* bodies[2];
    Collider* colliders[2];
    Vector3f relativeVelocity;
    int contactCount;
    ContactPoint contacts[kMaxContacts];
};

enum RigidbodyInterpolation
{
    kNoInterpolation = 0,
    kInterpolate = 1,
    kExtrapolate = 2,
};

class PhysicsManager : public GlobalGameManager, public physx::PxSimulationEventCallback
{
    ORLIM_DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager, 55)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum { kMaxLayers = 32, kMaxDepth = 64 };
    typedef std::pair<physx::PxShape*, physx::PxShape*> ShapePair;
    struct TriggerStayState
    {
        bool fresh = false;
        Collider* triggerCollider = nullptr;
        Collider* otherCollider = nullptr;
    };
    typedef std::map<ShapePair, TriggerStayState> TriggerStayStates;
    struct RecordedTrigger
    {
        int status;
        Collider* triggerCollider;
        Collider* otherCollider;
    };

    PhysicsManager(MemLabelId label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void MainThreadCleanup() override;

    static void InitializeClass();
    static void CleanupClass();

    // Settings.
    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    void SetBounceThreshold(float threshold);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float threshold);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float offset);
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    void SetSolverIterationCount(int count);
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    void SetRaycastsHitTriggers(bool value) { m_RaycastsHitTriggers = value; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    void SetEnableAdaptiveForce(bool value) { m_EnableAdaptiveForce = value; }
    float GetSleepVelocity() const { return 0; }
    float GetSleepAngularVelocity() const { return 0; }
    void SetSleepVelocity(float) {}
    void SetSleepAngularVelocity(float) {}
    bool GetPvdConnectionEnabled() const { return false; }
    bool GetPvdVisualizeConstraints() const { return false; }
    void CreatePvdConnection() {}
    void ReleasePvdConnection() {}
    bool IsTransformMessageEnabled() const { return m_TransformMessageEnabled; }
    void SetTransformMessageEnabled(bool enable);
    void WakeUpScene();
    void CreateReports();
    void CleanupReports();
    void SetupDefaultMaterial();
    const PPtr<PhysicMaterial>& GetDefaultMaterialReference() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(const PPtr<PhysicMaterial>& material) { m_DefaultMaterial = material; SetupDefaultMaterial(); }
    // The default material as resolved at the last set-up.
    const PhysicMaterial* GetDefaultMaterial() const { return m_CachedDefaultMaterial; }
    static physx::PxMaterial* GetDefaultPxMaterial();
    // Every loaded material, after each has let go of its kit material.
    static void ReleasePxMaterials(std::vector<PhysicMaterial*>& materials);

    // Collision switches.
    void IgnoreCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreCollision(int layer1, int layer2) const;
    void IgnoreCollision(Collider& a, Collider& b, bool ignore);
    static bool GetIgnoreCollision(const physx::PxFilterData& a, const physx::PxFilterData& b);
    const uint32_t* GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    // Trigger caches, kept by the contact reports.
    void RemoveFromTriggerEnterCacheIfRequired(Collider& collider);
    void RemoveFromTriggerEnterCacheIfRequired(Rigidbody& body);
    void AddToTriggerStayStatesIfRequired(Collider& collider);
    void AddToTriggerStayStatesIfRequired(Rigidbody& body);

    // Frame work: the five player-loop hooks and what they use.
    void FixedUpdate();
    void Update() override;
    void RefreshWhenPaused() {}
    void ResetInterpolatedTransformPosition();
    // Skins the cloth renderers, steps every built cloth by the frame's time while the
    // world plays, writes the results back into the renderers and uploads them.
    void SkinnedClothUpdate();
    // Steps every built cloth by the frame's time on the job workers while the world plays.
    void SimulateClothingScene();
    // The built cloths the cloth step simulates, in building order.
    void AddCloth(Orlim::Cloth& cloth);
    void RemoveCloth(Orlim::Cloth& cloth);
    const std::vector<Orlim::Cloth*>& GetCloths() const { return m_Cloths; }
    void AddBody(int depth, ListNode<Rigidbody>& node);
    void AddInterpolation(InterpolationInfo& info) { m_InterpolationList.push_back(info.node); }
    void AddDeferredError(DeferredError& error) { m_DeferredErrors.push_back(error.node); }
    double GetSimulatedTime() const { return m_SimulatedTime; }

    // The vehicles of the wheel colliders, numbered densely from 0: removing one moves
    // the last into its number. Their suspension rays and wheels run before each step.
    static int AddVehicle(physx::PxVehicleNoDrive* vehicle, int wheelCount, physx::PxWheelQueryResult* results);
    static void RemoveVehicle(physx::PxVehicleNoDrive* vehicle, int number);
    static void UpdateVehicles(float dt);
    static int GetVehicleCount();
    static void ForgetVehicles();

    // The layer matrix and the colliders' ignore lists decide the pair.
    static physx::PxFilterFlags SimulationFilterShader(physx::PxFilterObjectAttributes attributes0, physx::PxFilterData filterData0,
                                                       physx::PxFilterObjectAttributes attributes1, physx::PxFilterData filterData1,
                                                       physx::PxPairFlags& pairFlags, const void* constantBlock, physx::PxU32 constantBlockSize);

    // Scene life: made at class initialisation, rebuilt after the last actor's scene unloads.
    static void CreateDynamicsScene(bool adaptiveForce);
    static void CleanupDynamicsScene();
    void RecreateScene();

    // physx::PxSimulationEventCallback: record only; the messages go out after the write-back.
    void onConstraintBreak(physx::PxConstraintInfo* constraints, physx::PxU32 count) override;
    void onWake(physx::PxActor**, physx::PxU32) override {}
    void onSleep(physx::PxActor**, physx::PxU32) override {}
    void onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs, physx::PxU32 count) override;
    void onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count) override;

    void ProcessTriggerEnterExits();
    void ProcessTriggerStays();
    void ProcessContacts();
    void ProcessJointBreaks();
    // The four passes with immediate destruction forbidden.
    void ProcessRecordedReports();
    void SendTriggerEvent(Collider& trigger, Collider& other, const MessageIdentifier& message);
    const std::vector<Collision>& GetRecordedContacts() const { return m_Contacts; }
    const TriggerStayStates& GetTriggerStayStates() const { return m_TriggerStayStates; }
    const TriggerStayStates& GetTriggerEnterCache() const { return m_TriggerEnterCache; }

    // Scene queries (PhysicsQueries.cpp). The arrays returned are the manager's own and
    // hold until the next query of the same kind.
    bool Raycast(const Ray& ray, float distance, RaycastHit& hit, int mask);
    bool RaycastTest(const Ray& ray, float distance, int mask);
    const std::vector<RaycastHit>& RaycastAll(const Ray& ray, float distance, int mask);
    bool CapsuleCast(const Vector3f& p0, const Vector3f& p1, float radius, const Vector3f& direction, float distance, RaycastHit& hit, int mask);
    const std::vector<RaycastHit>& CapsuleCastAll(const Vector3f& p0, const Vector3f& p1, float radius, const Vector3f& direction, float distance, int mask);
    bool CapsuleTest(const Vector3f& p0, const Vector3f& p1, float radius, int mask);
    bool SphereTest(const Vector3f& centre, float radius, int mask);
    const std::vector<Collider*>& OverlapSphere(const Vector3f& centre, float radius, int mask);
    bool SweepRigidbodyTest(physx::PxRigidActor* body, const Vector3f& direction, float distance, RaycastHit& hit, int layer);
    const std::vector<RaycastHit>& SweepRigidbodyTestAll(physx::PxRigidActor* body, const Vector3f& direction, float distance, int layer);

private:
    std::vector<Orlim::Cloth*> m_Cloths;
    void StepScene(float dt);
    void ReportDeferredErrors();
    void SetCollidersTransformMessageEnabled(bool enable, bool includeBodies);
    void ResolveLayerMatrix();

    // Hot per-step fields first.
    List<Rigidbody> m_BodyLists[kMaxDepth];
    List<InterpolationInfo> m_InterpolationList;
    List<DeferredError> m_DeferredErrors;
    uint32_t m_LayerCollisionMatrix[kMaxLayers];
    double m_SimulatedTime;
    bool m_TransformMessageEnabled;
    bool m_RigidbodiesRegistered;

    Vector3f m_Gravity;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    float m_BounceThreshold;
    bool m_RaycastsHitTriggers;
    bool m_EnableAdaptiveForce;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    PhysicMaterial* m_CachedDefaultMaterial;
    int m_SolverIterationCount;
    std::vector<int> m_ColliderClassIDs;
    // The matrix as stored; the one in use always has 32 rows (ResolveLayerMatrix).
    std::vector<uint32_t> m_StoredLayerCollisionMatrix;
    TriggerStayStates m_TriggerStayStates;
    TriggerStayStates m_TriggerEnterCache;
    std::vector<RecordedTrigger> m_RecordedTriggers;
    std::vector<Collision> m_Contacts;
    std::vector<int> m_BrokenJoints;
    // The queries' shared buffers.
    enum { kQueryBufferSize = 128 };
    physx::PxRaycastHit m_RaycastHits[kQueryBufferSize];
    physx::PxSweepHit m_SweepHits[kQueryBufferSize];
    physx::PxOverlapHit m_OverlapHits[kQueryBufferSize];
    std::vector<RaycastHit> m_QueryResults;
    std::vector<Collider*> m_OverlapResults;
};

// Fill an engine hit from a kit hit.
void PxToRaycastHit(const physx::PxRaycastHit& from, RaycastHit& to);
void PxToRaycastHit(const physx::PxSweepHit& from, RaycastHit& to);
void PxLocationHitToRaycastHit(const physx::PxLocationHit& from, RaycastHit& to);
// The texture coordinate of a mesh hit, from its triangle's corners; (0, 0) for
// other colliders and for meshes without the coordinates.
Vector2f CalculateRaycastTexcoord(Collider* collider, const Vector2f& barycentric, const Vector3f& point, uint32_t faceID, int texcoordSet);

PhysicsManager& GetPhysicsManager();
PhysicsManager* GetPhysicsManagerPtr();
