#pragma once

// Character controllers of the physics kit: upright capsules that a move sweeps
// through the scene, climbing steps, sliding along walls and refusing slopes steeper
// than their limit. Each has a kinematic actor of its own in the scene, so bodies
// collide with it. Built over the kit's scene queries; main thread only, and the
// filter and report callbacks run inside move.

#include "PlatformLayer/PhysicsKit/PhysicsKit.h"

namespace physx
{
struct PxExtendedVec3
{
    double x, y, z;
    PxExtendedVec3() : x(0), y(0), z(0) {}
    PxExtendedVec3(double a, double b, double c) : x(a), y(b), z(c) {}
};

struct PxControllerShapeType { enum Enum { eBOX = 0, eCAPSULE = 1 }; };
struct PxControllerNonWalkableMode { enum Enum { ePREVENT_CLIMBING = 0, ePREVENT_CLIMBING_AND_FORCE_SLIDING = 1 }; };
struct PxCapsuleClimbingMode { enum Enum { eEASY = 0, eCONSTRAINED = 1 }; };
struct PxControllerCollisionFlag { enum Enum { eCOLLISION_SIDES = 1, eCOLLISION_UP = 2, eCOLLISION_DOWN = 4 }; };
typedef PxU8 PxControllerCollisionFlags;

class PxController;
class PxControllerManager;
class PxObstacleContext;
class PxControllerBehaviorCallback;

struct PxControllerHit
{
    PxController* controller = nullptr;
    PxExtendedVec3 worldPos;
    PxVec3 worldNormal;
    // The direction and length of the motion the touch stopped.
    PxVec3 dir;
    PxReal length = 0;
};
struct PxControllerShapeHit : public PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 triangleIndex = 0xFFFFFFFF;
};
struct PxControllersHit : public PxControllerHit
{
    PxController* other = nullptr;
};
struct PxControllerObstacleHit : public PxControllerHit
{
    const void* userData = nullptr;
};

class PxUserControllerHitReport
{
public:
    virtual ~PxUserControllerHitReport() {}
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;
};

// Whether two controllers collide.
class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() {}
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

struct PxControllerFilters
{
    explicit PxControllerFilters(const PxFilterData* filterData = nullptr, PxQueryFilterCallback* callback = nullptr, PxControllerFilterCallback* cctFilter = nullptr)
        : mFilterData(filterData), mFilterCallback(callback), mFilterFlags(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER), mCCTFilterCallback(cctFilter) {}
    const PxFilterData* mFilterData;
    PxQueryFilterCallback* mFilterCallback;
    PxQueryFlags mFilterFlags;
    PxControllerFilterCallback* mCCTFilterCallback;
};

class PxCapsuleControllerDesc
{
public:
    PxCapsuleControllerDesc() { setToDefault(); }
    void setToDefault();
    bool isValid() const;
    PxControllerShapeType::Enum getType() const { return PxControllerShapeType::eCAPSULE; }

    PxExtendedVec3 position;
    PxVec3 upDirection;
    // The cosine of the steepest walkable slope.
    PxReal slopeLimit;
    PxReal invisibleWallHeight;
    PxReal maxJumpHeight;
    PxReal contactOffset;
    PxReal stepOffset;
    PxReal density;
    PxReal scaleCoeff;
    PxReal volumeGrowth;
    PxUserControllerHitReport* reportCallback;
    PxControllerBehaviorCallback* behaviorCallback;
    PxControllerNonWalkableMode::Enum nonWalkableMode;
    PxMaterial* material;
    void* userData;
    PxReal radius;
    // The distance between the centres of the two caps.
    PxReal height;
    PxCapsuleClimbingMode::Enum climbingMode;
};

class PxController
{
    PX_KIT_INTERNALS
public:
    PxControllerShapeType::Enum getType() const { return PxControllerShapeType::eCAPSULE; }
    // Sweeps up by the step offset, along the wall-free part of the sideways motion,
    // then down by the step offset and the downward motion; the flags of what stopped it.
    PxControllerCollisionFlags move(const PxVec3& displacement, PxReal minDistance, PxReal elapsedTime, const PxControllerFilters& filters,
                                    const PxObstacleContext* obstacles = nullptr);
    // The capsule's centre.
    const PxExtendedVec3& getPosition() const { return m_Position; }
    bool setPosition(const PxExtendedVec3& position);
    PxRigidDynamic* getActor() const { return m_Actor; }
    void setStepOffset(PxReal offset) { m_StepOffset = offset; }
    PxReal getStepOffset() const { return m_StepOffset; }
    PxReal getContactOffset() const { return m_ContactOffset; }
    PxReal getSlopeLimit() const { return m_SlopeLimit; }
    PxVec3 getUpDirection() const { return m_UpDirection; }
    PxReal getRadius() const { return m_Radius; }
    bool setRadius(PxReal radius);
    PxReal getHeight() const { return m_Height; }
    bool setHeight(PxReal height);
    PxCapsuleClimbingMode::Enum getClimbingMode() const { return m_ClimbingMode; }
    PxControllerNonWalkableMode::Enum getNonWalkableMode() const { return m_NonWalkableMode; }
    // Forgets the touched shapes kept from the last move.
    void invalidateCache() { ++m_CacheResets; }
    void* getUserData() const { return m_UserData; }
    void setUserData(void* userData) { m_UserData = userData; }
    PxControllerManager* getControllerManager() const { return m_Manager; }
    void release();
    // The elapsed time the last move was given and the cache resets, for tests and diagnostics.
    PxReal getLastElapsedTime() const { return m_LastElapsedTime; }
    PxU32 getCacheResetCount() const { return m_CacheResets; }

private:
    friend class PxControllerManager;
    PxController(PxControllerManager& manager, const PxCapsuleControllerDesc& desc, PxRigidDynamic& actor);
    ~PxController();
    void PlaceActor();

    PxControllerManager* m_Manager;
    PxRigidDynamic* m_Actor;
    PxExtendedVec3 m_Position;
    PxVec3 m_UpDirection;
    PxReal m_SlopeLimit;
    PxReal m_ContactOffset;
    PxReal m_StepOffset;
    PxReal m_Radius;
    PxReal m_Height;
    PxCapsuleClimbingMode::Enum m_ClimbingMode;
    PxControllerNonWalkableMode::Enum m_NonWalkableMode;
    PxUserControllerHitReport* m_Report;
    void* m_UserData;
    PxReal m_LastElapsedTime = 0;
    PxU32 m_CacheResets = 0;
    bool m_Grounded = false;
};

// The controllers of one scene.
class PxControllerManager
{
    PX_KIT_INTERNALS
public:
    // Releases every controller, then the manager.
    void release();
    PxScene& getScene() const { return *m_Scene; }
    PxU32 getNbControllers() const { return m_Count; }
    PxController* getController(PxU32 index) const { return index < m_Count ? m_Controllers[index] : nullptr; }
    // Null for an invalid description or when the kinematic actor cannot be made.
    PxController* createController(const PxCapsuleControllerDesc& desc);
    void purgeControllers();
    // The controller whose kinematic actor this is, or null.
    PxController* findController(const PxRigidActor* actor) const;

private:
    friend PxControllerManager* PxCreateControllerManager(PxScene& scene);
    friend class PxController;
    explicit PxControllerManager(PxScene& scene) : m_Scene(&scene) {}
    ~PxControllerManager();
    void Remove(PxController& controller);
    PxScene* m_Scene;
    PxController** m_Controllers = nullptr;
    PxU32 m_Count = 0;
    PxU32 m_Capacity = 0;
};

PxControllerManager* PxCreateControllerManager(PxScene& scene);
}
