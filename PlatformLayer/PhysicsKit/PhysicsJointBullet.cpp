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

namespace physx
{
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
            c.setLimit(index, limit->lower, limit->upper);
            c.setBounce(index, limit->restitution);
        }
        else
            c.setLimit(index, 0, 0);
    }

    // Revolute and D6 joints: Bullet's generic constraint, the twist about the frames' x.
    btTypedConstraint* MakeGeneric(btRigidBody& first, btRigidBody& second)
    {
        btGeneric6DofSpring2Constraint* c = new btGeneric6DofSpring2Constraint(first, second, SolverFrame(joint, 0), SolverFrame(joint, 1), RO_XYZ);
        const int kTwist = 3;
        if (joint.m_Type == PxJointConcreteType::eREVOLUTE)
        {
            const PxRevoluteJoint& revolute = static_cast<const PxRevoluteJoint&>(joint);
            for (int i = 0; i < 6; ++i)
                SetMotion(*c, i, PxD6Motion::eLOCKED, nullptr);
            const bool limited = (revolute.m_RevoluteFlags & PxRevoluteJointFlag::eLIMIT_ENABLED) != 0;
            SetMotion(*c, kTwist, limited ? PxD6Motion::eLIMITED : PxD6Motion::eFREE, &revolute.m_Limit);
            if ((revolute.m_RevoluteFlags & PxRevoluteJointFlag::eDRIVE_ENABLED) != 0)
            {
                // Bullet's motor and spring act on the first frame's turn relative to the second.
                c->enableMotor(kTwist, true);
                c->setTargetVelocity(kTwist, -revolute.m_DriveVelocity);
                c->setMaxMotorForce(kTwist, std::min(revolute.m_DriveForceLimit, 1e30f));
            }
            return c;
        }
        const PxD6Joint& d6 = static_cast<const PxD6Joint&>(joint);
        const PxJointLinearLimit& linear = d6.m_LinearLimit;
        PxJointAngularLimitPair extent(-linear.value, linear.value);
        extent.restitution = linear.restitution;
        for (int i = 0; i < 3; ++i)
            SetMotion(*c, i, d6.m_Motions[i], &extent);
        SetMotion(*c, kTwist, d6.m_Motions[PxD6Axis::eTWIST], &d6.m_TwistLimit);
        // Each swing within its own angle of the cone.
        const PxJointLimitCone& cone = d6.m_SwingLimit;
        PxJointAngularLimitPair swing1(-cone.yAngle, cone.yAngle), swing2(-cone.zAngle, cone.zAngle);
        swing1.restitution = swing2.restitution = cone.restitution;
        SetMotion(*c, 4, d6.m_Motions[PxD6Axis::eSWING1], &swing1);
        SetMotion(*c, 5, d6.m_Motions[PxD6Axis::eSWING2], &swing2);

        // The drive position as Bullet's six coordinates: the position, then the turn
        // about x, y and z (small turns; Bullet's springs act on its own angles).
        const PxTransform& target = d6.m_DrivePosition;
        const PxQuat q = target.q;
        const PxReal goal[6] = { target.p.x, target.p.y, target.p.z, 2.0f * std::atan2(q.x, q.w), 2.0f * std::atan2(q.y, q.w), 2.0f * std::atan2(q.z, q.w) };
        const PxD6JointDrive* drives[6] = { &d6.m_Drives[PxD6Drive::eX], &d6.m_Drives[PxD6Drive::eY], &d6.m_Drives[PxD6Drive::eZ],
                                            &d6.m_Drives[PxD6Drive::eTWIST], &d6.m_Drives[PxD6Drive::eSWING], &d6.m_Drives[PxD6Drive::eSWING] };
        const PxD6JointDrive& slerp = d6.m_Drives[PxD6Drive::eSLERP];
        if (slerp.stiffness > 0 || slerp.damping > 0)
            drives[3] = drives[4] = drives[5] = &slerp;
        for (int i = 0; i < 6; ++i)
        {
            const PxD6JointDrive& drive = *drives[i];
            if (!(drive.stiffness > 0 || drive.damping > 0))
                continue;
            c->enableSpring(i, true);
            c->setStiffness(i, drive.stiffness, true);
            c->setDamping(i, drive.damping, true);
            // Bullet's springs act on the first frame relative to the second.
            c->setEquilibriumPoint(i, -goal[i]);
        }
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

    static void BeforeStep(SceneBackend& scene, PxReal dt);
    static void AfterStep(SceneBackend& scene);
    static void ForgetActor(PxRigidActor& actor);
    static void LeaveWorld(btDynamicsWorld& world);

    PxJoint& joint;
    btTypedConstraint* constraint = nullptr;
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
            continue;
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
}
