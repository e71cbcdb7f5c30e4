// Joints of the kit. Every joint is listed with the kit; before a scene steps, each
// joint whose dynamic actor is in that scene is (re)built into its world when its
// actors or frames changed, and distance joints push their spring forces. After the
// step the forces each joint applied are read back and compared with its break
// values; broken joints leave the world and are reported to the scene's callback.
#include "PlatformLayer/PhysicsKit/PhysicsJointKit.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "PlatformLayer/PhysicsKit/PhysicsKitBullet.h"
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>

namespace physx
{
bool gJointsSolvePlainHingesAsHinges = true;

struct JointBackend
{
    explicit JointBackend(PxJoint& owner) : joint(owner) {}
    ~JointBackend() { Unbuild(); }

    static JointBackend& Of(PxJoint& joint) { return *joint.m_Backend; }

    // The dynamic body of an actor, or null for the world and static actors.
    static btRigidBody* BodyOf(PxRigidActor* actor)
    {
        if (actor == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC)
            return nullptr;
        return actor->m_Backend->body;
    }
    static PxScene* SceneOf(const PxJoint& joint)
    {
        for (PxRigidActor* actor : joint.m_Actors)
            if (actor != nullptr && actor->getType() == PxActorType::eRIGID_DYNAMIC && actor->getScene() != nullptr)
                return actor->getScene();
        return nullptr;
    }
    // The joint's frame in world space.
    static PxTransform WorldFrame(const PxJoint& joint, int index)
    {
        const PxRigidActor* actor = joint.m_Actors[index];
        return actor != nullptr ? actor->getGlobalPose() * joint.m_LocalPoses[index] : joint.m_LocalPoses[index];
    }
    // The frame in the space Bullet solves the side in: the body's mass frame, or the world.
    static btTransform SolverFrame(const PxJoint& joint, int index)
    {
        PxRigidActor* actor = joint.m_Actors[index];
        if (BodyOf(actor) == nullptr)
            return ToBullet(WorldFrame(joint, index));
        const PxRigidBody& body = static_cast<const PxRigidBody&>(*actor);
        return ToBullet(body.getCMassLocalPose().getInverse() * joint.m_LocalPoses[index]);
    }

    static bool BuiltBySolver(PxJointConcreteType::Enum type)
    {
        return type == PxJointConcreteType::eFIXED || type == PxJointConcreteType::eREVOLUTE || type == PxJointConcreteType::eD6;
    }

    // One of the six motions of a generic constraint: locked, free, or limited.
    static void SetMotion(btGeneric6DofSpring2Constraint& c, int index, PxD6Motion::Enum motion, const PxJointAngularLimitPair* limit)
    {
        if (motion == PxD6Motion::eFREE)
            c.setLimit(index, 1, -1);
        else if (motion == PxD6Motion::eLIMITED && limit != nullptr)
        {
            // Bullet's stops slow an approach within reach of the end by their error
            // reduction; at 1 the end is met in full, as a hard stop.
            c.setLimit(index, limit->lower, limit->upper);
            c.setParam(BT_CONSTRAINT_STOP_ERP, 1, index);
        }
        else
            c.setLimit(index, 0, 0);
    }

    // The range of one of a D6 joint's six motions, with what happens at its ends.
    static PxJointAngularLimitPair LimitOf(const PxD6Joint& d6, int index)
    {
        PxJointAngularLimitPair range = d6.m_TwistLimit;
        if (index < 3)
        {
            const PxJointLinearLimit& linear = d6.m_LinearLimit;
            range = PxJointAngularLimitPair(-linear.value, linear.value);
            range.restitution = linear.restitution;
            range.bounceThreshold = linear.bounceThreshold;
            range.stiffness = linear.stiffness;
            range.damping = linear.damping;
        }
        else if (index > 3)
        {
            const PxJointLimitCone& cone = d6.m_SwingLimit;
            const PxReal angle = index == 4 ? cone.yAngle : cone.zAngle;
            range = PxJointAngularLimitPair(-angle, angle);
            range.restitution = cone.restitution;
            range.bounceThreshold = cone.bounceThreshold;
            range.stiffness = cone.stiffness;
            range.damping = cone.damping;
        }
        return range;
    }

    // A joint whose other five motions are locked and whose twist is free, with no
    // drive on it, is exactly a hinge: Bullet's hinge constraint solves it with fewer,
    // cheaper rows than the generic one. Limits stay with the generic constraint, whose
    // stops the kit's limits are tuned to.
    static bool IsPlainHinge(const PxJoint& joint)
    {
        if (!gJointsSolvePlainHingesAsHinges)
            return false;
        if (joint.m_Type == PxJointConcreteType::eREVOLUTE)
        {
            const PxRevoluteJointFlags flags = static_cast<const PxRevoluteJoint&>(joint).m_RevoluteFlags;
            return (flags & (PxRevoluteJointFlag::eDRIVE_ENABLED | PxRevoluteJointFlag::eLIMIT_ENABLED)) == 0;
        }
        if (joint.m_Type != PxJointConcreteType::eD6)
            return false;
        const PxD6Joint& d6 = static_cast<const PxD6Joint&>(joint);
        for (int i = 0; i < PxD6Axis::eCOUNT; ++i)
            if (d6.m_Motions[i] != (i == PxD6Axis::eTWIST ? PxD6Motion::eFREE : PxD6Motion::eLOCKED))
                return false;
        return !DriveIsSet(d6.m_Drives[PxD6Drive::eTWIST]) && !DriveIsSet(d6.m_Drives[PxD6Drive::eSLERP]);
    }
    static bool DriveIsSet(const PxD6JointDrive& drive) { return drive.stiffness > 0 || drive.damping > 0; }

    // Bullet's hinge turns about its frames' z: each frame turned to put z where the kit's x is.
    btTypedConstraint* MakeHinge(btRigidBody& first, btRigidBody& second)
    {
        const btTransform zToX(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI));
        return new btHingeConstraint(first, second, SolverFrame(joint, 0) * zToX, SolverFrame(joint, 1) * zToX);
    }

    // Revolute and D6 joints: Bullet's generic constraint, the twist about the frames' x.
    btTypedConstraint* MakeGeneric(btRigidBody& first, btRigidBody& second)
    {
        btGeneric6DofSpring2Constraint* c = new btGeneric6DofSpring2Constraint(first, second, SolverFrame(joint, 0), SolverFrame(joint, 1), RO_XYZ);
        generic = c;
        const int kTwist = 3;
        if (joint.m_Type == PxJointConcreteType::eREVOLUTE)
        {
            const PxRevoluteJoint& revolute = static_cast<const PxRevoluteJoint&>(joint);
            for (int i = 0; i < 6; ++i)
                SetMotion(*c, i, PxD6Motion::eLOCKED, nullptr);
            const bool limited = (revolute.m_RevoluteFlags & PxRevoluteJointFlag::eLIMIT_ENABLED) != 0;
            SetMotion(*c, kTwist, limited && !(revolute.m_Limit.stiffness > 0) ? PxD6Motion::eLIMITED : PxD6Motion::eFREE, &revolute.m_Limit);
            // The drive and the limit's extras are set before each step.
            return c;
        }
        const PxD6Joint& d6 = static_cast<const PxD6Joint&>(joint);
        const PxJointAngularLimitPair extent = LimitOf(d6, 0);
        for (int i = 0; i < 3; ++i)
            SetMotion(*c, i, d6.m_Motions[i], &extent);
        SetMotion(*c, kTwist, d6.m_Motions[PxD6Axis::eTWIST], &d6.m_TwistLimit);
        // Each swing within its own angle of the cone.
        const PxJointAngularLimitPair swing1 = LimitOf(d6, 4), swing2 = LimitOf(d6, 5);
        SetMotion(*c, 4, d6.m_Motions[PxD6Axis::eSWING1], &swing1);
        SetMotion(*c, 5, d6.m_Motions[PxD6Axis::eSWING2], &swing2);

        // A soft limit is no stop in Bullet: its spring takes over beyond the end (each step).
        needsPreparing = false;
        for (int i = 0; i < 6; ++i)
        {
            if (d6.m_Motions[i] != PxD6Motion::eLIMITED)
                continue;
            const PxJointAngularLimitPair range = LimitOf(d6, i);
            if (range.stiffness > 0)
                c->setLimit(i, 1, -1);
            needsPreparing = needsPreparing || range.stiffness > 0 || range.restitution > 0;
        }
        for (const PxD6JointDrive& drive : d6.m_Drives)
            needsPreparing = needsPreparing || drive.stiffness > 0 || drive.damping > 0;
        return c;
    }

    void Build(SceneBackend& scene)
    {
        Unbuild();
        if (!BuiltBySolver(joint.m_Type) || (joint.m_Flags & PxConstraintFlag::eBROKEN) != 0)
            return;
        btRigidBody* a = BodyOf(joint.m_Actors[0]);
        btRigidBody* b = BodyOf(joint.m_Actors[1]);
        if (a == nullptr && b == nullptr)
            return;
        btRigidBody& first = a != nullptr ? *a : btTypedConstraint::getFixedBody();
        btRigidBody& second = b != nullptr ? *b : btTypedConstraint::getFixedBody();
        if (joint.m_Type == PxJointConcreteType::eFIXED)
            constraint = new btFixedConstraint(first, second, SolverFrame(joint, 0), SolverFrame(joint, 1));
        else if (IsPlainHinge(joint))
            constraint = MakeHinge(first, second);
        else
            constraint = MakeGeneric(first, second);
        constraint->setJointFeedback(&feedback);
        constraint->enableFeedback(true);
        feedback = btJointFeedback();
        world = &scene.world;
        world->addConstraint(constraint, (joint.m_Flags & PxConstraintFlag::eCOLLISION_ENABLED) == 0);
        for (btRigidBody* body : { a, b })
            if (body != nullptr)
                body->activate(true);
    }
    void Unbuild()
    {
        if (constraint == nullptr)
            return;
        if (world != nullptr)
            world->removeConstraint(constraint);
        delete constraint;
        constraint = nullptr;
        generic = nullptr;
        world = nullptr;
    }

    // A distance joint's spring: outside its range it pulls the frames back.
    void PushSpring(PxReal)
    {
        PxDistanceJoint& distance = static_cast<PxDistanceJoint&>(joint);
        force = PxVec3();
        torque = PxVec3();
        if ((distance.m_DistanceFlags & PxDistanceJointFlag::eSPRING_ENABLED) == 0 || (joint.m_Flags & PxConstraintFlag::eBROKEN) != 0)
            return;
        btRigidBody* a = BodyOf(joint.m_Actors[0]);
        btRigidBody* b = BodyOf(joint.m_Actors[1]);
        if (a == nullptr && b == nullptr)
            return;
        const PxVec3 pa = WorldFrame(joint, 0).p, pb = WorldFrame(joint, 1).p;
        const PxVec3 d = pb - pa;
        const PxReal length = d.magnitude();
        if (!(length > 1e-6f))
            return;
        const PxVec3 n = d * (1.0f / length);
        PxReal overshoot = 0;
        if ((distance.m_DistanceFlags & PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) != 0 && length > distance.m_MaxDistance)
            overshoot = length - distance.m_MaxDistance;
        else if ((distance.m_DistanceFlags & PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) != 0 && length < distance.m_MinDistance)
            overshoot = length - distance.m_MinDistance;
        if (overshoot == 0)
            return;
        const btVector3 velocityA = a != nullptr ? a->getVelocityInLocalPoint(ToBullet(pa) - a->getCenterOfMassPosition()) : btVector3(0, 0, 0);
        const btVector3 velocityB = b != nullptr ? b->getVelocityInLocalPoint(ToBullet(pb) - b->getCenterOfMassPosition()) : btVector3(0, 0, 0);
        const PxReal approach = FromBullet(velocityB - velocityA).dot(n);
        // Pulls A towards B (and B towards A) when too far apart, pushes when too close.
        const PxReal magnitude = distance.m_Stiffness * overshoot + distance.m_Damping * approach;
        const PxVec3 onA = n * magnitude;
        if (a != nullptr)
        {
            a->activate(true);
            a->applyForce(ToBullet(onA), ToBullet(pa) - a->getCenterOfMassPosition());
            force = onA;
            torque = FromBullet((ToBullet(pa) - a->getCenterOfMassPosition()).cross(ToBullet(onA)));
        }
        if (b != nullptr)
        {
            b->activate(true);
            b->applyForce(ToBullet(-onA), ToBullet(pb) - b->getCenterOfMassPosition());
            if (a == nullptr)
            {
                force = -onA;
                torque = FromBullet((ToBullet(pb) - b->getCenterOfMassPosition()).cross(ToBullet(-onA)));
            }
        }
    }

    // What the joint applied in the step, on its first dynamic side.
    void ReadForces()
    {
        if (constraint == nullptr)
            return;
        const bool firstDynamic = BodyOf(joint.m_Actors[0]) != nullptr;
        force = FromBullet(firstDynamic ? feedback.m_appliedForceBodyA : feedback.m_appliedForceBodyB);
        torque = FromBullet(firstDynamic ? feedback.m_appliedTorqueBodyA : feedback.m_appliedTorqueBodyB);
    }

    // Where the second frame stands relative to the first, in the first frame: the
    // offset, the turn, and their rates.
    struct Relative
    {
        PxTransform frame0, frame1;
        PxVec3 offset, linearRate, angularRate;
        PxQuat turn;
    };
    static PxVec3 PointVelocity(const btRigidBody* body, const PxVec3& point)
    {
        return body != nullptr ? FromBullet(body->getVelocityInLocalPoint(ToBullet(point) - body->getCenterOfMassPosition())) : PxVec3();
    }
    static PxVec3 AngularVelocity(const btRigidBody* body) { return body != nullptr ? FromBullet(body->getAngularVelocity()) : PxVec3(); }
    Relative Measure() const
    {
        Relative r;
        r.frame0 = WorldFrame(joint, 0);
        r.frame1 = WorldFrame(joint, 1);
        const btRigidBody* a = BodyOf(joint.m_Actors[0]);
        const btRigidBody* b = BodyOf(joint.m_Actors[1]);
        r.offset = r.frame0.q.rotateInv(r.frame1.p - r.frame0.p);
        r.linearRate = r.frame0.q.rotateInv(PointVelocity(b, r.frame1.p) - PointVelocity(a, r.frame1.p));
        r.angularRate = r.frame0.q.rotateInv(AngularVelocity(b) - AngularVelocity(a));
        r.turn = r.frame0.q.getConjugate() * r.frame1.q;
        return r;
    }
    // The rotation vector (axis × angle, shortest way) of a unit quaternion.
    static PxVec3 RotationVector(PxQuat q)
    {
        if (q.w < 0)
            q = PxQuat(-q.x, -q.y, -q.z, -q.w);
        const PxVec3 v(q.x, q.y, q.z);
        const PxReal s = v.magnitude();
        if (!(s > 1e-9f))
            return v * 2.0f;
        return v * (2.0f * std::atan2(s, q.w) / s);
    }
    static PxQuat FromRotationVector(const PxVec3& v)
    {
        const PxReal angle = v.magnitude();
        if (!(angle > 1e-9f))
            return PxQuat();
        const PxVec3 axis = v * (std::sin(0.5f * angle) / angle);
        return PxQuat(axis.x, axis.y, axis.z, std::cos(0.5f * angle));
    }

    static PxReal TwistAngle(const PxQuat& turn) { return 2.0f * std::atan2(turn.w < 0 ? -turn.x : turn.x, std::fabs(turn.w)); }
    void Prepare(PxReal dt);
    void Project();

    static void BeforeStep(SceneBackend& scene, PxReal dt);
    static void AfterStep(SceneBackend& scene);
    static void ForgetActor(PxRigidActor& actor);
    static void LeaveWorld(btDynamicsWorld& world);

    PxJoint& joint;
    btTypedConstraint* constraint = nullptr;
    btGeneric6DofSpring2Constraint* generic = nullptr;
    // A D6 joint with drives, soft or bouncing limits: its motors and springs are set each step.
    bool needsPreparing = false;
    btDynamicsWorld* world = nullptr;
    btJointFeedback feedback;
    PxVec3 force, torque;
    bool dirty = true;
};

namespace
{
std::vector<PxJoint*>& Joints()
{
    static std::vector<PxJoint*> joints;
    return joints;
}

bool ActorIsValid(const PxRigidActor* actor)
{
    return actor == nullptr || actor->getType() == PxActorType::eRIGID_DYNAMIC || actor->getType() == PxActorType::eRIGID_STATIC;
}

template<class T>
T* CreateJoint(PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1, const PxTransform& frame1)
{
    if ((actor0 == nullptr && actor1 == nullptr) || actor0 == actor1 || !ActorIsValid(actor0) || !ActorIsValid(actor1) || !frame0.isFinite() || !frame1.isFinite())
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxJointCreate: the actors or frames are not valid.");
        return nullptr;
    }
    T* joint = KitNew<T>();
    joint->setActors(actor0, actor1);
    joint->setLocalPose(PxJointActorIndex::eACTOR0, frame0);
    joint->setLocalPose(PxJointActorIndex::eACTOR1, frame1);
    return joint;
}
}

PxConstraintFlags PxConstraint::getFlags() const
{
    return m_Joint != nullptr ? m_Joint->getConstraintFlags() : 0;
}

PxJoint::PxJoint(PxJointConcreteType::Enum type) : m_Type(type)
{
    m_Constraint.m_Joint = this;
    m_Backend = KitNew<JointBackend>(*this);
    Joints().push_back(this);
}

PxJoint::~PxJoint()
{
    std::vector<PxJoint*>& joints = Joints();
    joints.erase(std::remove(joints.begin(), joints.end(), this), joints.end());
    KitDelete(m_Backend);
}

void PxJoint::release()
{
    KitDelete(this);
}

void PxJoint::setActors(PxRigidActor* actor0, PxRigidActor* actor1)
{
    if (!ActorIsValid(actor0) || !ActorIsValid(actor1) || (actor0 != nullptr && actor0 == actor1))
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxJoint::setActors: the actors are not valid.");
        return;
    }
    m_Actors[0] = actor0;
    m_Actors[1] = actor1;
    m_Backend->Unbuild();
    m_Backend->dirty = true;
}

void PxJoint::setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& pose)
{
    if (!pose.isFinite())
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxJoint::setLocalPose: pose is not valid.");
        return;
    }
    m_LocalPoses[actor] = pose;
    m_Backend->dirty = true;
}

void PxJoint::setBreakForce(PxReal force, PxReal torque)
{
    // Not a number never reaches the comparison: it would never break.
    if (!(force >= 0) || !(torque >= 0))
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxJoint::setBreakForce: the values are not valid.");
        return;
    }
    m_BreakForce = force;
    m_BreakTorque = torque;
}

void PxJoint::setConstraintFlag(PxConstraintFlag::Enum flag, bool value)
{
    const PxConstraintFlags before = m_Flags;
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~flag);
    if ((before ^ m_Flags) & PxConstraintFlag::eCOLLISION_ENABLED)
        m_Backend->dirty = true;
}

namespace
{
bool DistanceValueIsValid(PxReal value, const char* call)
{
    if (std::isfinite(value) && value >= 0)
        return true;
    GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, call);
    return false;
}
}

void PxDistanceJoint::setMinDistance(PxReal distance)
{
    if (DistanceValueIsValid(distance, "PxDistanceJoint::setMinDistance: the value is not valid."))
        m_MinDistance = distance;
}

void PxDistanceJoint::setMaxDistance(PxReal distance)
{
    if (DistanceValueIsValid(distance, "PxDistanceJoint::setMaxDistance: the value is not valid."))
        m_MaxDistance = distance;
}

void PxDistanceJoint::setStiffness(PxReal stiffness)
{
    if (DistanceValueIsValid(stiffness, "PxDistanceJoint::setStiffness: the value is not valid."))
        m_Stiffness = stiffness;
}

void PxDistanceJoint::setDamping(PxReal damping)
{
    if (DistanceValueIsValid(damping, "PxDistanceJoint::setDamping: the value is not valid."))
        m_Damping = damping;
}

PxReal PxDistanceJoint::getDistance() const
{
    return (JointBackend::WorldFrame(*this, 1).p - JointBackend::WorldFrame(*this, 0).p).magnitude();
}

namespace
{
bool LimitIsValid(const PxJointAngularLimitPair& limit, const char* call)
{
    if (limit.isValid())
        return true;
    GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, call);
    return false;
}
}

void PxRevoluteJoint::setLimit(const PxJointAngularLimitPair& limit)
{
    if (!LimitIsValid(limit, "PxRevoluteJoint::setLimit: the limit is not valid."))
        return;
    m_Limit = limit;
    m_Backend->dirty = true;
}

void PxRevoluteJoint::setDriveVelocity(PxReal velocity)
{
    if (!std::isfinite(velocity))
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxRevoluteJoint::setDriveVelocity: the value is not valid.");
        return;
    }
    m_DriveVelocity = velocity;
    m_Backend->dirty = true;
}

void PxRevoluteJoint::setDriveForceLimit(PxReal limit)
{
    if (!(limit >= 0))
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxRevoluteJoint::setDriveForceLimit: the value is not valid.");
        return;
    }
    m_DriveForceLimit = limit;
    m_Backend->dirty = true;
}

void PxRevoluteJoint::setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value)
{
    m_RevoluteFlags = value ? (m_RevoluteFlags | flag) : (m_RevoluteFlags & ~flag);
    m_Backend->dirty = true;
}

PxD6Joint::PxD6Joint() : PxJoint(PxJointConcreteType::eD6)
{
    for (PxD6Motion::Enum& motion : m_Motions)
        motion = PxD6Motion::eLOCKED;
}

void PxD6Joint::setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion)
{
    m_Motions[axis] = motion;
    m_Backend->dirty = true;
}

void PxD6Joint::setTwistLimit(const PxJointAngularLimitPair& limit)
{
    if (!LimitIsValid(limit, "PxD6Joint::setTwistLimit: the limit is not valid."))
        return;
    m_TwistLimit = limit;
    m_Backend->dirty = true;
}

void PxD6Joint::setSwingLimit(const PxJointLimitCone& limit)
{
    if (!limit.isValid())
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxD6Joint::setSwingLimit: the limit is not valid.");
        return;
    }
    m_SwingLimit = limit;
    m_Backend->dirty = true;
}

void PxD6Joint::setLinearLimit(const PxJointLinearLimit& limit)
{
    if (!limit.isValid())
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxD6Joint::setLinearLimit: the limit is not valid.");
        return;
    }
    m_LinearLimit = limit;
    m_Backend->dirty = true;
}

void PxD6Joint::setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive)
{
    if (!(drive.stiffness >= 0) || !(drive.damping >= 0) || !(drive.forceLimit >= 0) || !std::isfinite(drive.stiffness) || !std::isfinite(drive.damping))
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxD6Joint::setDrive: the drive is not valid.");
        return;
    }
    m_Drives[index] = drive;
    m_Backend->dirty = true;
}

void PxD6Joint::setDrivePosition(const PxTransform& pose)
{
    if (!pose.isFinite())
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxD6Joint::setDrivePosition: pose is not valid.");
        return;
    }
    m_DrivePosition = pose;
    m_Backend->dirty = true;
}

void PxD6Joint::setDriveVelocity(const PxVec3& linear, const PxVec3& angular)
{
    if (!linear.isFinite() || !angular.isFinite())
    {
        GetKitFoundation()->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxD6Joint::setDriveVelocity: the velocity is not valid.");
        return;
    }
    m_DriveLinearVelocity = linear;
    m_DriveAngularVelocity = angular;
}

void PxD6Joint::setProjectionLinearTolerance(PxReal tolerance)
{
    if (DistanceValueIsValid(tolerance, "PxD6Joint::setProjectionLinearTolerance: the value is not valid."))
        m_ProjectionLinear = tolerance;
}

void PxD6Joint::setProjectionAngularTolerance(PxReal tolerance)
{
    if (DistanceValueIsValid(tolerance, "PxD6Joint::setProjectionAngularTolerance: the value is not valid."))
        m_ProjectionAngular = tolerance;
}

PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1, const PxTransform& localFrame1)
{
    return CreateJoint<PxRevoluteJoint>(actor0, localFrame0, actor1, localFrame1);
}

PxD6Joint* PxD6JointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1, const PxTransform& localFrame1)
{
    return CreateJoint<PxD6Joint>(actor0, localFrame0, actor1, localFrame1);
}

PxFixedJoint* PxFixedJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1, const PxTransform& localFrame1)
{
    return CreateJoint<PxFixedJoint>(actor0, localFrame0, actor1, localFrame1);
}

PxDistanceJoint* PxDistanceJointCreate(PxPhysics&, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1, const PxTransform& localFrame1)
{
    return CreateJoint<PxDistanceJoint>(actor0, localFrame0, actor1, localFrame1);
}

namespace
{
PxReal Component(const PxVec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// A drive as one of Bullet's motors: the motor aims at the velocity an implicit
// spring-damper would reach in the step and pushes with at most the force that
// spring-damper gives, within the drive's force limit.
// What a drive aims at in the step: the velocity an implicit spring-damper would reach,
// and the force that spring-damper gives (0 without a drive).
PxReal DriveGoal(const PxD6JointDrive& drive, PxReal error, PxReal rate, PxReal targetRate, PxReal dt, PxReal& force)
{
    const PxReal k = drive.stiffness, d = drive.damping;
    const PxReal denominator = k * dt + d;
    force = 0;
    if (!(denominator > 0))
        return 0;
    force = k * (error - dt * rate) + d * (targetRate - rate);
    return (k * error + d * targetRate) / denominator;
}

// A drive as one of Bullet's motors: it aims at the drive's goal and pushes with at
// most the drive's force, within the force limit.
void SetMotor(btGeneric6DofSpring2Constraint& c, int index, const PxD6JointDrive& drive, PxReal error, PxReal rate, PxReal targetRate, PxReal dt, PxReal sign)
{
    PxReal force;
    const PxReal goal = DriveGoal(drive, error, rate, targetRate, dt, force);
    c.enableMotor(index, drive.stiffness > 0 || drive.damping > 0);
    c.setTargetVelocity(index, sign * goal);
    c.setMaxMotorForce(index, std::min(std::fabs(force), std::min(drive.forceLimit, 1e30f)));
}

// A limit beyond what Bullet's stops do. Soft (with stiffness): beyond an end, a
// spring-damper towards it, as a drive's motor would be (Bullet's own springs are
// exact only for bodies of at least unit mass). Hard and bouncy: an end met within the
// step faster than the threshold sends the motion back at the restitution's share of
// its speed.
void ApplyLimit(btGeneric6DofSpring2Constraint& c, int i, const PxJointAngularLimitPair& range, PxReal x, PxReal v, PxReal dt)
{
    if (range.stiffness > 0)
    {
        if (x > range.upper || x < range.lower)
            SetMotor(c, i, PxD6JointDrive(range.stiffness, range.damping), (x > range.upper ? range.upper : range.lower) - x, v, 0, dt, -1.0f);
        return;
    }
    const bool meetsEnd = (v > 0 && x + v * dt >= range.upper) || (v < 0 && x + v * dt <= range.lower);
    if (range.restitution > 0 && meetsEnd && std::fabs(v) > range.bounceThreshold)
    {
        c.enableMotor(i, true);
        c.setTargetVelocity(i, range.restitution * v);
        c.setMaxMotorForce(i, 1e30f);
    }
}
}

// Before a step: the drives become Bullet's motors, and soft and bouncing limits act.
void JointBackend::Prepare(PxReal dt)
{
    btGeneric6DofSpring2Constraint& c = *generic;
    if (joint.m_Type == PxJointConcreteType::eREVOLUTE)
    {
        const PxRevoluteJoint& revolute = static_cast<const PxRevoluteJoint&>(joint);
        const bool driven = (revolute.m_RevoluteFlags & PxRevoluteJointFlag::eDRIVE_ENABLED) != 0;
        c.enableMotor(3, driven);
        if (driven)
        {
            c.setTargetVelocity(3, -revolute.m_DriveVelocity);
            c.setMaxMotorForce(3, std::min(revolute.m_DriveForceLimit, 1e30f));
        }
        const PxJointAngularLimitPair& limit = revolute.m_Limit;
        if ((revolute.m_RevoluteFlags & PxRevoluteJointFlag::eLIMIT_ENABLED) != 0 && (limit.restitution > 0 || limit.stiffness > 0))
        {
            const Relative r = Measure();
            ApplyLimit(c, 3, limit, TwistAngle(r.turn), r.angularRate.x, dt);
        }
        return;
    }
    const PxD6Joint& d6 = static_cast<const PxD6Joint&>(joint);
    if (!needsPreparing)
        return;
    const Relative r = Measure();
    // Linear drives along the first frame's axes. Bullet's motors aim at the first
    // frame's motion relative to the second: the kit's rates, negated.
    const PxTransform& target = d6.m_DrivePosition;
    for (int i = 0; i < 3; ++i)
    {
        if (d6.m_Motions[i] == PxD6Motion::eLOCKED)
            c.enableMotor(i, false);
        else
            SetMotor(c, i, d6.m_Drives[i], Component(target.p, i) - Component(r.offset, i), Component(r.linearRate, i), Component(d6.m_DriveLinearVelocity, i), dt, -1.0f);
    }
    // Angular drives on the rotation that takes the current turn to the target one.
    // The slerp drive pulls along that rotation as a whole, its force limit bounding
    // the whole torque; otherwise the twist drive takes x and the swing drive y and z.
    const PxVec3 error = RotationVector(target.q * r.turn.getConjugate());
    const PxD6JointDrive& slerp = d6.m_Drives[PxD6Drive::eSLERP];
    const bool useSlerp = DriveIsSet(slerp);
    PxVec3 goal, force;
    PxReal forceLimit[3];
    for (int i = 0; i < 3; ++i)
    {
        const PxD6JointDrive& drive = useSlerp ? slerp : d6.m_Drives[i == 0 ? PxD6Drive::eTWIST : PxD6Drive::eSWING];
        PxReal f;
        const PxReal g = DriveGoal(drive, Component(error, i), Component(r.angularRate, i), Component(d6.m_DriveAngularVelocity, i), dt, f);
        (i == 0 ? goal.x : (i == 1 ? goal.y : goal.z)) = g;
        (i == 0 ? force.x : (i == 1 ? force.y : force.z)) = f;
        forceLimit[i] = std::min(drive.forceLimit, 1e30f);
    }
    if (useSlerp && force.magnitude() > forceLimit[0])
        force = force * (forceLimit[0] / force.magnitude());
    // Bullet's angular motors act about its own axes of the relative turn: the goal and
    // force in world space, as seen along each of them.
    c.calculateTransforms();
    const PxVec3 goalInWorld = r.frame0.q.rotate(goal), forceInWorld = r.frame0.q.rotate(force);
    for (int i = 0; i < 3; ++i)
    {
        const PxD6JointDrive& drive = useSlerp ? slerp : d6.m_Drives[i == 0 ? PxD6Drive::eTWIST : PxD6Drive::eSWING];
        const bool driven = d6.m_Motions[PxD6Axis::eTWIST + i] != PxD6Motion::eLOCKED && DriveIsSet(drive);
        c.enableMotor(3 + i, driven);
        if (!driven)
            continue;
        const PxVec3 axis = FromBullet(c.getAxis(i));
        c.setTargetVelocity(3 + i, -goalInWorld.dot(axis));
        c.setMaxMotorForce(3 + i, std::min(std::fabs(forceInWorld.dot(axis)), useSlerp ? forceLimit[0] : forceLimit[i]));
    }

    // Limits. The coordinates: the offset along x, y, z, the twist angle about x, and
    // the rotation's parts about y and z for the two swings.
    const PxVec3 rotation = RotationVector(r.turn);
    const PxReal coordinates[6] = { r.offset.x, r.offset.y, r.offset.z, TwistAngle(r.turn), rotation.y, rotation.z };
    const PxReal rates[6] = { r.linearRate.x, r.linearRate.y, r.linearRate.z, r.angularRate.x, r.angularRate.y, r.angularRate.z };
    for (int i = 0; i < 6; ++i)
    {
        if (d6.m_Motions[i] != PxD6Motion::eLIMITED)
            continue;
        ApplyLimit(c, i, LimitOf(d6, i), coordinates[i], rates[i], dt);
    }
}

// After a step: a projecting joint puts its second body (or its first, when the second
// is the world) back within the tolerances on its locked motions.
void JointBackend::Project()
{
    const PxD6Joint& d6 = static_cast<const PxD6Joint&>(joint);
    if (constraint == nullptr || (joint.m_Flags & PxConstraintFlag::ePROJECTION) == 0)
        return;
    const bool second = BodyOf(joint.m_Actors[1]) != nullptr;
    btRigidBody* moved = second ? BodyOf(joint.m_Actors[1]) : BodyOf(joint.m_Actors[0]);
    if (moved == nullptr)
        return;
    const Relative r = Measure();
    PxVec3 error;
    error.x = d6.m_Motions[PxD6Axis::eX] == PxD6Motion::eLOCKED ? r.offset.x : 0;
    error.y = d6.m_Motions[PxD6Axis::eY] == PxD6Motion::eLOCKED ? r.offset.y : 0;
    error.z = d6.m_Motions[PxD6Axis::eZ] == PxD6Motion::eLOCKED ? r.offset.z : 0;
    PxVec3 shift;
    const PxReal length = error.magnitude();
    if (length > d6.m_ProjectionLinear)
        shift = r.frame0.q.rotate(error * (1.0f - d6.m_ProjectionLinear / length)) * (second ? -1.0f : 1.0f);
    PxQuat turn;
    bool turned = false;
    if (d6.m_Motions[PxD6Axis::eTWIST] == PxD6Motion::eLOCKED && d6.m_Motions[PxD6Axis::eSWING1] == PxD6Motion::eLOCKED &&
        d6.m_Motions[PxD6Axis::eSWING2] == PxD6Motion::eLOCKED)
    {
        const PxVec3 rotation = RotationVector(r.turn);
        const PxReal angle = rotation.magnitude();
        if (angle > d6.m_ProjectionAngular)
        {
            // The part of the turn beyond the tolerance, taken back in world space.
            const PxQuat back = FromRotationVector(rotation * ((d6.m_ProjectionAngular - angle) / angle * (second ? 1.0f : -1.0f)));
            turn = r.frame0.q * back * r.frame0.q.getConjugate();
            turned = true;
        }
    }
    if (!turned && shift.magnitude() == 0)
        return;
    const PxVec3 pivot = second ? r.frame1.p : r.frame0.p;
    const PxTransform pose = FromBullet(moved->getCenterOfMassTransform());
    const PxTransform projected(pivot + turn.rotate(pose.p - pivot) + shift, turn * pose.q);
    moved->setCenterOfMassTransform(ToBullet(projected));
    moved->setInterpolationWorldTransform(ToBullet(projected));
}

void JointBackend::BeforeStep(SceneBackend& scene, PxReal dt)
{
    for (PxJoint* joint : Joints())
    {
        if (JointBackend::SceneOf(*joint) != &scene.scene)
            continue;
        JointBackend& backend = JointBackend::Of(*joint);
        if (backend.dirty || (backend.constraint == nullptr && BuiltBySolver(joint->getConcreteType())))
        {
            backend.Build(scene);
            backend.dirty = false;
        }
        if (backend.generic != nullptr)
            backend.Prepare(dt);
        if (joint->getConcreteType() == PxJointConcreteType::eDISTANCE)
            backend.PushSpring(dt);
    }
}

void JointBackend::AfterStep(SceneBackend& scene)
{
    std::vector<PxConstraintInfo> broken;
    for (PxJoint* joint : Joints())
    {
        if (JointBackend::SceneOf(*joint) != &scene.scene || (joint->getConstraintFlags() & PxConstraintFlag::eBROKEN) != 0)
            continue;
        JointBackend& backend = JointBackend::Of(*joint);
        backend.ReadForces();
        joint->m_Constraint.m_Force = backend.force;
        joint->m_Constraint.m_Torque = backend.torque;
        PxReal breakForce, breakTorque;
        joint->getBreakForce(breakForce, breakTorque);
        if (backend.force.magnitude() <= breakForce && backend.torque.magnitude() <= breakTorque)
        {
            if (joint->getConcreteType() == PxJointConcreteType::eD6)
                backend.Project();
            continue;
        }
        joint->setConstraintFlag(PxConstraintFlag::eBROKEN, true);
        backend.Unbuild();
        broken.push_back(PxConstraintInfo { joint->getConstraint(), joint, PxU32(joint->getConcreteType()) });
    }
    if (!broken.empty() && scene.scene.getSimulationEventCallback() != nullptr)
        scene.scene.getSimulationEventCallback()->onConstraintBreak(broken.data(), PxU32(broken.size()));
}

void JointBackend::ForgetActor(PxRigidActor& actor)
{
    for (PxJoint* joint : Joints())
    {
        for (PxRigidActor*& side : joint->m_Actors)
        {
            if (side == &actor)
            {
                JointBackend::Of(*joint).Unbuild();
                side = nullptr;
                JointBackend::Of(*joint).dirty = true;
            }
        }
    }
}

void JointBackend::LeaveWorld(btDynamicsWorld& world)
{
    for (PxJoint* joint : Joints())
    {
        JointBackend& backend = JointBackend::Of(*joint);
        if (backend.world == &world)
        {
            backend.Unbuild();
            backend.dirty = true;
        }
    }
}

void JointsBeforeStep(SceneBackend& scene, PxReal dt) { JointBackend::BeforeStep(scene, dt); }
void JointsAfterStep(SceneBackend& scene) { JointBackend::AfterStep(scene); }
void JointsForgetActor(PxRigidActor& actor) { JointBackend::ForgetActor(actor); }
void JointsLeaveWorld(btDynamicsWorld& world) { JointBackend::LeaveWorld(world); }
const btTypedConstraint* JointSolverConstraint(PxJoint& joint) { return JointBackend::Of(joint).constraint; }
}
