#pragma once

// Cloth of the physics kit: a position-based solver of our own, not Bullet's soft
// bodies, because the engine keeps each particle within a distance of its skinned
// position (motion constraints) and outside a sphere behind it (separation
// constraints), per particle and per frame.
//
// Particles live in the cloth's own frame (its global pose). A step runs
// solverFrequency × dt substeps: integrate with damping, gravity and the external
// acceleration, then the fabric's distance phases, tethers, motion and separation
// constraints and the collision spheres and capsules (also against one virtual
// particle per listed triangle), each once per substep.

#include "PlatformLayer/PhysicsKit/PhysicsKit.h"

namespace physx
{
struct PxVec4
{
    float x, y, z, w;
    PxVec4() : x(0), y(0), z(0), w(0) {}
    PxVec4(float a, float b, float c, float d) : x(a), y(b), z(c), w(d) {}
    PxVec4(const PxVec3& v, float d) : x(v.x), y(v.y), z(v.z), w(d) {}
    PxVec3 getXYZ() const { return PxVec3(x, y, z); }
};

// Position and inverse weight (0: the particle never moves by itself).
struct PxClothParticle
{
    PxVec3 pos;
    PxReal invWeight;
    PxClothParticle() : invWeight(0) {}
    PxClothParticle(const PxVec3& p, PxReal w) : pos(p), invWeight(w) {}
};
// Centre and radius, in the cloth's frame.
struct PxClothParticleMotionConstraint
{
    PxVec3 pos;
    PxReal radius;
};
typedef PxClothParticleMotionConstraint PxClothParticleSeparationConstraint;
struct PxClothCollisionSphere
{
    PxVec3 pos;
    PxReal radius;
};

struct PxClothFabricPhaseType { enum Enum { eINVALID = 0, eVERTICAL = 1, eHORIZONTAL = 2, eBENDING = 3, eSHEARING = 4, eCOUNT = 5 }; };
struct PxClothStretchConfig
{
    PxReal stiffness = 1.0f;
    PxReal stiffnessMultiplier = 1.0f;
    PxReal compressionLimit = 1.0f;
    PxReal stretchLimit = 1.0f;
};
struct PxClothTetherConfig
{
    PxReal stiffness = 1.0f;
    PxReal stretchLimit = 1.0f;
    PxClothTetherConfig() {}
    PxClothTetherConfig(PxReal s, PxReal limit) : stiffness(s), stretchLimit(limit) {}
};
struct PxClothFlag { enum Enum { eGPU = 1, eSWEPT_CONTACT = 2, eSCENE_COLLISION = 4 }; };

struct PxClothMeshDesc
{
    struct { PxU32 stride = 0; const void* data = nullptr; PxU32 count = 0; } points, invMasses, triangles, quads;
    PxU16 flags = 0;
};

// The constraints cooked from a mesh: per phase, particle pairs with their rest
// lengths; tethers from each particle to its nearest fixed particle.
class PxClothFabric
{
public:
    struct Pair { PxU32 a, b; PxReal rest; };
    struct Tether { PxU32 anchor; PxReal length; };
    PxU32 getNbParticles() const { return m_NumParticles; }
    PxU32 getNbPhases() const { return PxClothFabricPhaseType::eCOUNT; }
    PxU32 getNbPairs(PxClothFabricPhaseType::Enum phase) const;
    PxU32 getNbTethers() const;
    void release();
private:
    PX_KIT_INTERNALS
    friend PxClothFabric* PxClothFabricCreate(PxPhysics&, const PxClothMeshDesc&, const PxVec3&, bool);
    friend class PxCloth;
    PxClothFabric() {}
    ~PxClothFabric();
    void* m_Data = nullptr;
    PxU32 m_NumParticles = 0;
};

// Cooks a fabric; null for a description with no particle, an index past the
// particles, or an index size other than 16 bits.
PxClothFabric* PxClothFabricCreate(PxPhysics& physics, const PxClothMeshDesc& desc, const PxVec3& gravityDirection, bool useGeodesicTether = false);

class PxClothParticleData
{
public:
    PxClothParticle* particles = nullptr;
    PxClothParticle* previousParticles = nullptr;
    void unlock();
private:
    friend class PxCloth;
    class PxCloth* m_Owner = nullptr;
};

class PxCloth
{
public:
    void release();
    PxClothFabric* getFabric() const { return m_Fabric; }
    PxU32 getNbParticles() const;

    void setStretchConfig(PxClothFabricPhaseType::Enum phase, const PxClothStretchConfig& config);
    PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum phase) const;
    void setTetherConfig(const PxClothTetherConfig& config) { m_Tether = config; }
    PxClothTetherConfig getTetherConfig() const { return m_Tether; }
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    bool getGravityDisabled() const { return m_GravityDisabled; }
    void setDampingCoefficient(const PxVec3& damping) { m_Damping = damping; }
    PxVec3 getDampingCoefficient() const { return m_Damping; }
    void setInertiaScale(PxReal scale) { m_InertiaScale = scale; }
    PxReal getInertiaScale() const { return m_InertiaScale; }
    void setFrictionCoefficient(PxReal friction) { m_Friction = friction; }
    PxReal getFrictionCoefficient() const { return m_Friction; }
    void setCollisionMassScale(PxReal scale) { m_CollisionMassScale = scale; }
    PxReal getCollisionMassScale() const { return m_CollisionMassScale; }
    void setClothFlag(PxClothFlag::Enum flag, bool value);
    PxU32 getClothFlags() const { return m_Flags; }
    // Each entry: three particle indices and an index into the weight triples.
    void setVirtualParticles(PxU32 count, const PxU32* indices, PxU32 weightCount, const PxVec3* weights);
    PxU32 getNbVirtualParticles() const;
    void setSolverFrequency(PxReal frequency) { m_SolverFrequency = frequency; }
    PxReal getSolverFrequency() const { return m_SolverFrequency; }
    void setSleepLinearVelocity(PxReal velocity) { m_SleepVelocity = velocity; }
    PxReal getSleepLinearVelocity() const { return m_SleepVelocity; }
    void setExternalAcceleration(const PxVec3& acceleration) { m_ExternalAcceleration = acceleration; }
    PxVec3 getExternalAcceleration() const { return m_ExternalAcceleration; }
    void wakeUp() { m_Sleeping = false; m_StillSteps = 0; }
    void putToSleep() { m_Sleeping = true; }
    bool isSleeping() const { return m_Sleeping; }

    // The frame moves to the target over the next step (particles keep their inertia).
    void setTargetPose(const PxTransform& pose) { m_TargetPose = pose; }
    // A teleport: the frame and its target jump there, the particles with it.
    void setGlobalPose(const PxTransform& pose) { m_Pose = m_TargetPose = pose; }
    PxTransform getGlobalPose() const { return m_Pose; }
    void clearInterpolation() { m_TargetPose = m_Pose; }
    // Null or a count other than the particles' for previous: no velocity.
    void setParticles(const PxClothParticle* current, const PxClothParticle* previous);
    // Read and write access until unlock; false when already locked.
    bool lockParticleData(PxClothParticleData& data);

    // One entry per particle, or null to remove them.
    void setMotionConstraints(const PxClothParticleMotionConstraint* constraints);
    bool getMotionConstraints(PxClothParticleMotionConstraint* constraints) const;
    PxU32 getNbMotionConstraints() const;
    void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints);
    bool getSeparationConstraints(PxClothParticleSeparationConstraint* constraints) const;
    PxU32 getNbSeparationConstraints() const;
    void setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count);
    PxU32 getNbCollisionSpheres() const;
    void getCollisionSpheres(PxClothCollisionSphere* spheres) const;
    // A capsule between two spheres; false for an index past the spheres set so far.
    bool addCollisionCapsule(PxU32 first, PxU32 second);
    void removeCollisionCapsule(PxU32 index);
    PxU32 getNbCollisionCapsules() const;

    // World bounds of the particles, grown by inflation around their centre.
    PxBounds3 getWorldBounds(PxReal inflation = 1.01f) const;
    // One step of dt seconds under the given world gravity; nothing while asleep.
    void simulate(PxReal dt, const PxVec3& gravity);

    void* userData = nullptr;

private:
    PX_KIT_INTERNALS
    friend PxCloth* PxCreateCloth(PxPhysics&, const PxTransform&, PxClothFabric&, const PxClothParticle*, PxU32);
    friend class PxClothParticleData;
    PxCloth() {}
    ~PxCloth();
    void* m_Data = nullptr;
    PxClothFabric* m_Fabric = nullptr;
    PxTransform m_Pose, m_TargetPose;
    PxClothTetherConfig m_Tether;
    PxVec3 m_Damping, m_ExternalAcceleration;
    PxReal m_InertiaScale = 1, m_Friction = 0, m_CollisionMassScale = 0, m_SolverFrequency = 300, m_SleepVelocity = 0;
    PxU32 m_Flags = 0, m_StillSteps = 0;
    bool m_GravityDisabled = false, m_Sleeping = false, m_Locked = false;
};

// A cloth of the fabric's particles; null when the particle count is not the fabric's.
PxCloth* PxCreateCloth(PxPhysics& physics, const PxTransform& pose, PxClothFabric& fabric, const PxClothParticle* particles, PxU32 flags);
}
