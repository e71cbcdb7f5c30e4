#pragma once

// Joints of the physics kit: a fixed joint over Bullet's fixed constraint and a
// distance joint of the kit's own (its spring pulls the anchors back into their
// distance range). A joint holds two actors, either of which may be null (the world)
// or static, and a frame on each; it is built into the scene of its dynamic actor
// before each step. A joint breaks when the force or torque it applied in a step
// exceeds its break values; the scene reports it once, at the fetch of that step.
// Main thread only, like the actors.

#include <cmath>
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"

namespace physx
{
struct JointBackend;

struct PxJointActorIndex { enum Enum { eACTOR0 = 0, eACTOR1 = 1 }; };
struct PxConstraintFlag
{
    enum Enum { eBROKEN = 1, ePROJECTION = 2, eCOLLISION_ENABLED = 8, eVISUALIZATION = 16, eDISABLE_PREPROCESSING = 64 };
};
typedef PxU16 PxConstraintFlags;
struct PxJointConcreteType { enum Enum { eREVOLUTE = 0x101, eFIXED = 0x103, eDISTANCE = 0x104, eD6 = 0x105 }; };

// An angular range in radians, with what happens at its ends.
struct PxJointAngularLimitPair
{
    PxJointAngularLimitPair(PxReal lowerLimit = 0, PxReal upperLimit = 0, PxReal contactDist = -1) : upper(upperLimit), lower(lowerLimit), contactDistance(contactDist) {}
    bool isValid() const
    {
        return std::isfinite(upper) && std::isfinite(lower) && lower <= upper && std::isfinite(restitution) && std::isfinite(bounceThreshold) &&
               std::isfinite(stiffness) && std::isfinite(damping) && std::isfinite(contactDistance);
    }
    PxReal upper, lower;
    PxReal restitution = 0, bounceThreshold = 0, stiffness = 0, damping = 0;
    PxReal contactDistance;
};

class PxJoint;

// The solver side of a joint: what it applied in the last step.
class PxConstraint
{
public:
    // World force and torque the joint applied to its first dynamic actor in the last step.
    void getForce(PxVec3& linear, PxVec3& angular) const { linear = m_Force; angular = m_Torque; }
    void setMinResponseThreshold(PxReal threshold) { m_MinResponseThreshold = threshold; }
    PxReal getMinResponseThreshold() const { return m_MinResponseThreshold; }
    PxConstraintFlags getFlags() const;
    PxJoint* getExternalReference() const { return m_Joint; }
private:
    friend class PxJoint;
    friend struct JointBackend;
    PxJoint* m_Joint = nullptr;
    PxVec3 m_Force, m_Torque;
    PxReal m_MinResponseThreshold = 0;
};

class PxJoint
{
    PX_KIT_INTERNALS
public:
    PxJointConcreteType::Enum getConcreteType() const { return m_Type; }
    void setActors(PxRigidActor* actor0, PxRigidActor* actor1);
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const { actor0 = m_Actors[0]; actor1 = m_Actors[1]; }
    // The joint's frame in the actor's space (in world space for a null actor).
    void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& pose);
    PxTransform getLocalPose(PxJointActorIndex::Enum actor) const { return m_LocalPoses[actor]; }
    void setBreakForce(PxReal force, PxReal torque);
    void getBreakForce(PxReal& force, PxReal& torque) const { force = m_BreakForce; torque = m_BreakTorque; }
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value);
    PxConstraintFlags getConstraintFlags() const { return m_Flags; }
    PxConstraint* getConstraint() { return &m_Constraint; }
    // Leaves the scene and frees the joint; what was reported of it stays valid until the next fetch.
    void release();
    void* userData = nullptr;

protected:
    explicit PxJoint(PxJointConcreteType::Enum type);
    virtual ~PxJoint();
    friend struct JointBackend;
    friend struct SceneBackend;
    PxJointConcreteType::Enum m_Type;
    PxRigidActor* m_Actors[2] = { nullptr, nullptr };
    PxTransform m_LocalPoses[2];
    PxReal m_BreakForce = 3.4028235e38f, m_BreakTorque = 3.4028235e38f;
    PxConstraintFlags m_Flags = 0;
    PxConstraint m_Constraint;
    JointBackend* m_Backend = nullptr;
};

class PxFixedJoint : public PxJoint
{
    PX_KIT_INTERNALS
private:
    friend PxFixedJoint* PxFixedJointCreate(PxPhysics&, PxRigidActor*, const PxTransform&, PxRigidActor*, const PxTransform&);
    PxFixedJoint() : PxJoint(PxJointConcreteType::eFIXED) {}
};

struct PxDistanceJointFlag { enum Enum { eMAX_DISTANCE_ENABLED = 2, eMIN_DISTANCE_ENABLED = 4, eSPRING_ENABLED = 8 }; };
typedef PxU16 PxDistanceJointFlags;

// Keeps the distance between the two frames' origins within [minimum, maximum]: with
// the spring, by a force of stiffness × overshoot plus damping × approach speed.
class PxDistanceJoint : public PxJoint
{
    PX_KIT_INTERNALS
public:
    PxReal getDistance() const;
    // Values that are not finite and not at least 0 are refused, with an error.
    void setMinDistance(PxReal distance);
    PxReal getMinDistance() const { return m_MinDistance; }
    void setMaxDistance(PxReal distance);
    PxReal getMaxDistance() const { return m_MaxDistance; }
    void setStiffness(PxReal stiffness);
    PxReal getStiffness() const { return m_Stiffness; }
    void setDamping(PxReal damping);
    PxReal getDamping() const { return m_Damping; }
    void setDistanceJointFlags(PxDistanceJointFlags flags) { m_DistanceFlags = flags; }
    PxDistanceJointFlags getDistanceJointFlags() const { return m_DistanceFlags; }
private:
    friend PxDistanceJoint* PxDistanceJointCreate(PxPhysics&, PxRigidActor*, const PxTransform&, PxRigidActor*, const PxTransform&);
    friend struct JointBackend;
    PxDistanceJoint() : PxJoint(PxJointConcreteType::eDISTANCE) {}
    PxReal m_MinDistance = 0, m_MaxDistance = 0, m_Stiffness = 0, m_Damping = 0;
    PxDistanceJointFlags m_DistanceFlags = PxDistanceJointFlag::eMAX_DISTANCE_ENABLED;
};

// The swing range about the frames' y and z axes, in radians (this kit holds each
// swing axis within its own angle rather than within an elliptic cone).
struct PxJointLimitCone
{
    PxJointLimitCone(PxReal yLimitAngle = 1.5707964f, PxReal zLimitAngle = 1.5707964f, PxReal contactDist = -1)
        : yAngle(yLimitAngle), zAngle(zLimitAngle), contactDistance(contactDist) {}
    bool isValid() const
    {
        return std::isfinite(yAngle) && std::isfinite(zAngle) && yAngle > 0 && zAngle > 0 && std::isfinite(restitution) && std::isfinite(stiffness) &&
               std::isfinite(damping) && std::isfinite(contactDistance);
    }
    PxReal yAngle, zAngle;
    PxReal restitution = 0, bounceThreshold = 0, stiffness = 0, damping = 0;
    PxReal contactDistance;
};

// A distance each limited linear motion keeps within, either way.
struct PxJointLinearLimit
{
    explicit PxJointLinearLimit(PxReal extent = 1e30f, PxReal contactDist = -1) : value(extent), contactDistance(contactDist) {}
    bool isValid() const
    {
        return std::isfinite(value) && value >= 0 && std::isfinite(restitution) && std::isfinite(stiffness) && std::isfinite(damping) && std::isfinite(contactDistance);
    }
    PxReal value;
    PxReal restitution = 0, bounceThreshold = 0, stiffness = 0, damping = 0;
    PxReal contactDistance;
};

struct PxRevoluteJointFlag { enum Enum { eLIMIT_ENABLED = 1, eDRIVE_ENABLED = 2, eDRIVE_FREESPIN = 4 }; };
typedef PxU16 PxRevoluteJointFlags;

// Turns about the frames' x axis; the angle is the second frame's turn from the first.
class PxRevoluteJoint : public PxJoint
{
    PX_KIT_INTERNALS
public:
    // Values that are not valid are refused, with an error.
    void setLimit(const PxJointAngularLimitPair& limit);
    PxJointAngularLimitPair getLimit() const { return m_Limit; }
    // Radians per second of the second frame's turn relative to the first.
    void setDriveVelocity(PxReal velocity);
    PxReal getDriveVelocity() const { return m_DriveVelocity; }
    void setDriveForceLimit(PxReal limit);
    PxReal getDriveForceLimit() const { return m_DriveForceLimit; }
    void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value);
    PxRevoluteJointFlags getRevoluteJointFlags() const { return m_RevoluteFlags; }
private:
    friend PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics&, PxRigidActor*, const PxTransform&, PxRigidActor*, const PxTransform&);
    friend struct JointBackend;
    PxRevoluteJoint() : PxJoint(PxJointConcreteType::eREVOLUTE) {}
    PxJointAngularLimitPair m_Limit = PxJointAngularLimitPair(-1.5707964f, 1.5707964f);
    PxReal m_DriveVelocity = 0, m_DriveForceLimit = 3.4028235e38f;
    PxRevoluteJointFlags m_RevoluteFlags = 0;
};

struct PxD6Axis { enum Enum { eX = 0, eY = 1, eZ = 2, eTWIST = 3, eSWING1 = 4, eSWING2 = 5, eCOUNT = 6 }; };
struct PxD6Motion { enum Enum { eLOCKED = 0, eLIMITED = 1, eFREE = 2 }; };
struct PxD6Drive { enum Enum { eX = 0, eY = 1, eZ = 2, eSWING = 3, eTWIST = 4, eSLERP = 5, eCOUNT = 6 }; };
struct PxD6JointDriveFlag { enum Enum { eACCELERATION = 1 }; };
struct PxD6JointDrive
{
    PxD6JointDrive(PxReal driveStiffness = 0, PxReal driveDamping = 0, PxReal driveForceLimit = 3.4028235e38f, bool isAcceleration = false)
        : stiffness(driveStiffness), damping(driveDamping), forceLimit(driveForceLimit), flags(isAcceleration ? PxD6JointDriveFlag::eACCELERATION : 0) {}
    PxReal stiffness, damping, forceLimit;
    PxU32 flags;
};

// Six motions of the second frame relative to the first, each locked, limited or free.
// A limit with stiffness is soft (a spring-damper beyond its end) and bounces only when
// met faster than its threshold. The drives pull towards the drive position and the
// drive velocity (the linear ones along x, y, z; the twist drive about x, the swing
// drive about y and z; the slerp drive, when set, along the whole rotation to the
// target), each within its force limit. With projection, a body that strays beyond
// the tolerances on the locked motions is put back after the step.
class PxD6Joint : public PxJoint
{
    PX_KIT_INTERNALS
public:
    void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion);
    PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const { return m_Motions[axis]; }
    void setTwistLimit(const PxJointAngularLimitPair& limit);
    PxJointAngularLimitPair getTwistLimit() const { return m_TwistLimit; }
    void setSwingLimit(const PxJointLimitCone& limit);
    PxJointLimitCone getSwingLimit() const { return m_SwingLimit; }
    void setLinearLimit(const PxJointLinearLimit& limit);
    PxJointLinearLimit getLinearLimit() const { return m_LinearLimit; }
    // In the first frame: the second frame's velocity relative to it.
    // Values that are not finite (or tolerances below 0) are refused, with an error.
    void setDriveVelocity(const PxVec3& linear, const PxVec3& angular);
    void getDriveVelocity(PxVec3& linear, PxVec3& angular) const { linear = m_DriveLinearVelocity; angular = m_DriveAngularVelocity; }
    // The angular tolerance holds only when all three angular motions are locked.
    void setProjectionLinearTolerance(PxReal tolerance);
    PxReal getProjectionLinearTolerance() const { return m_ProjectionLinear; }
    void setProjectionAngularTolerance(PxReal tolerance);
    PxReal getProjectionAngularTolerance() const { return m_ProjectionAngular; }
    void setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive);
    PxD6JointDrive getDrive(PxD6Drive::Enum index) const { return m_Drives[index]; }
    void setDrivePosition(const PxTransform& pose);
    PxTransform getDrivePosition() const { return m_DrivePosition; }
private:
    friend PxD6Joint* PxD6JointCreate(PxPhysics&, PxRigidActor*, const PxTransform&, PxRigidActor*, const PxTransform&);
    friend struct JointBackend;
    PxD6Joint();
    PxD6Motion::Enum m_Motions[PxD6Axis::eCOUNT];
    PxJointAngularLimitPair m_TwistLimit = PxJointAngularLimitPair(-1.5707964f, 1.5707964f);
    PxJointLimitCone m_SwingLimit;
    PxJointLinearLimit m_LinearLimit;
    PxVec3 m_DriveLinearVelocity, m_DriveAngularVelocity;
    PxReal m_ProjectionLinear = 1e10f, m_ProjectionAngular = 3.14159265f;
    PxD6JointDrive m_Drives[PxD6Drive::eCOUNT];
    PxTransform m_DrivePosition;
};

PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1, const PxTransform& localFrame1);
PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1, const PxTransform& localFrame1);
// Null when both actors are null, or an actor is not valid.
PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1, const PxTransform& localFrame1);
PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1, const PxTransform& localFrame1);
}
