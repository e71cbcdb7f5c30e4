#pragma once

// The two halves of a particle system's data: the stored settings that never change
// while it simulates, and the run-time state that the update phases change.

#include <cstddef>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/Utilities/dynamic_array.h"

class ParticleSystem;
struct ParticleSystemWindZone;

struct ParticleSystemEmissionState
{
    float m_ToEmitSpacing = 0.0f;
    float m_ToEmitAccumulator = 0.0f;

    void Clear() { m_ToEmitSpacing = 0.0f; m_ToEmitAccumulator = 0.0f; }
};

enum { kParticleSystemMaxSubPerType = 2, kParticleSystemMaxSubTotal = 6, kParticleSystemMaxSubEmitterCommands = 1024 };

struct ParticleSystemSubEmitterData
{
    ParticleSystemEmissionData emissionData;
    float startLifetime = 0.0f;
    float startDelay = 0.0f;
    float lengthInSec = 0.0f;
    ParticleSystem* emitter = nullptr;
};

struct SubEmitterEmitCommand
{
    ParticleSystemEmissionState emissionState;
    Vector3f position;
    Vector3f velocity;
    int subEmitterType;
    int subEmitterIndex;
    int particlesToEmit;
    int particlesToEmitContinuous;
    float deltaTime;
    float parentT;
    float timeAlive;
};

struct ParticleSystemReadOnlyState
{
    float lengthInSec = 5.0f;
    float startDelay = 0.0f;
    float speed = 1.0f;
    unsigned int randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool moveWithTransform = true;

    void CheckConsistency();

    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(startDelay, "startDelay");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(randomSeed, "randomSeed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(moveWithTransform, "moveWithTransform");
    }
};

// One emission step remembered for the closed form: the live particles are rebuilt
// from these records instead of being simulated.
struct ParticleSystemEmitReplay
{
    float time;
    float age;
    float emissionOffset;
    float emissionGap;
    int particleCount;
    size_t numContinuous;
};

struct ParticleSystemState
{
    float accumulatedDt = 0.0f;
    float delayT = 0.0f;
    bool playing = false;
    bool stopped = true;
    bool stopEmitting = false;
    size_t rayBudget = 0;
    size_t nextParticleToTrace = 0;
    bool isSubEmitter = false;
    bool recordSubEmits = false;
    bool supportsProcedural = true;
    bool invalidateProcedural = false;
    bool culled = false;
    double cullTime = 0.0;
    int numLoops = 0;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    Vector3f emitterVelocity = Vector3f::zero;
    Vector3f emitterScale = Vector3f::one;
    MinMaxAABB minMaxAABB = MinMaxAABB(Vector3f::zero, Vector3f::zero);
    float maxSize = 0.0f;
    float t = 0.0f;
    ParticleSystemEmissionState emissionState;
    dynamic_array<ParticleSystemEmitReplay> emitReplay = dynamic_array<ParticleSystemEmitReplay>(kMemParticles);
    // Per frame, from Update0 to Update2: each kind's sub-emitters and the recorded emissions.
    dynamic_array<ParticleSystemSubEmitterData> subEmitterData[3] = {dynamic_array<ParticleSystemSubEmitterData>(kMemTempAlloc),
                                                                     dynamic_array<ParticleSystemSubEmitterData>(kMemTempAlloc),
                                                                     dynamic_array<ParticleSystemSubEmitterData>(kMemTempAlloc)};
    dynamic_array<SubEmitterEmitCommand> subEmitterCommands = dynamic_array<SubEmitterEmitCommand>(kMemTempAlloc);
    size_t subEmitterCommandCapacity = 0;
    // Per frame, from Update0 to Update2: the wind zones the external forces read.
    ParticleSystemWindZone* windZones = nullptr;
    size_t windZoneCount = 0;
    // Per frame, from Update0 to Update2: the collision planes in simulation space.
    dynamic_array<Plane> collisionPlanes = dynamic_array<Plane>(kMemTempAlloc);

    ParticleSystemState() = default;
    ParticleSystemState(const ParticleSystemState&) = delete;
    ParticleSystemState& operator=(const ParticleSystemState&) = delete;

    void Tick(const ParticleSystemReadOnlyState& roState, float dt);
    // The values a fresh start of the simulation begins from.
    void Restart();
    void ClearSubEmitterCommandBuffer();
};
