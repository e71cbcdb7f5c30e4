/*
 * Joins settings, particles and run-time state in one component and declares the steps that work
 * on them. Stored settings sit in m_ReadOnlyState and the modules, values that change during a run
 * in m_State, and the particles in m_Particles with a staging set beside them. The step functions
 * are static and get the system, its states and its particles as arguments, so the same code can
 * run from the frame update or from a direct call. Inline setters wait for the jobs before they
 * write. Transfer fills the settings and, after a read, works out whether the closed form can be
 * used.
 */
#pragma once

// The component that owns one particle simulation: its stored settings, its sixteen
// modules, its live particles and its run-time state. Every playing system is updated
// once a frame: Update0 on the main thread, Update1 as one job per system, Update2 on
// the main thread again (see ParticleSystemManager).

#include <cstddef>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/dynamic_array.h"

class Matrix4x4f;

enum ParticleSystemSimulationSpace
{
    kSimLocal = 0,
    kSimWorld = 1,
};

// Owns its states and pointer modules from the constructor to ThreadedCleanup. In between they are
// never null, which is why the accessors dereference them without a test.
class ParticleSystem : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(ParticleSystem, Orlim::Component, 198)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    ParticleSystem(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystem() override;
    // Called by the destructor. It deletes the states and the pointer modules, so no accessor that
    // reaches them may be used afterwards.
    void ThreadedCleanup();

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // A system made by code brings its renderer.
    void SmartReset() override;
    // Adds a renderer when the game object has none; a refused add is logged.
    void AddParticleSystemRenderer();
    void Deactivate(Orlim::DeactivateOperation operation) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Playback. Each first completes the frame's particle jobs.
    void Play(bool autoPrewarm = true);
    void Stop();
    void Pause();
    void Clear(bool updateBounds = true);
    bool IsPlaying() const { return m_State->playing; }
    // The two flags give the named states: after Pause both are false, which is paused; after
    // Deactivate playing is false and stopped true, which is stopped. After Stop on a running
    // system both are true, so IsPlaying still holds and neither of these does until playing
    // falls.
    bool IsPaused() const { return !m_State->playing && !m_State->stopped; }
    bool IsStopped() const { return !m_State->playing && m_State->stopped; }
    // A paused system counts as alive even without particles, because its stopped flag is false.
    bool IsAlive() const { return m_State->playing || !m_State->stopped || m_Particles.array_size() > 0; }
    void KeepUpdating();
    // Jumps the system by the time: fast-forward from where it is, or from a restart.
    void Simulate(float t, bool restart);
    // Culling while the renderer is off screen (ParticleSystemProcedural.cpp).
    void RendererBecameVisible();
    void RendererBecameInvisible();
    // Play calls this in place of AddToManager when an off-screen system supports the closed form.
    void Cull();
    bool IsCulled() const { return m_State->culled; }
    bool CheckSupportsProcedural() const;
    static bool ComputePrewarmStartParameters(ParticleSystem& system, float& simulationTime, float time);
    // From the shape's mesh through its users list.
    void DidModifyMesh();
    void DidDeleteMesh();

    // Emission by scripts.
    void Emit(int count);
    void EmitParticleExternal(const ParticleSystemParticle& particle);
    void SetParticlesExternal(const ParticleSystemParticle* particles, int count);
    void GetParticlesExternal(ParticleSystemParticle* particles, int count);
    // Waits first, because a running job may still be adding or removing particles.
    int GetParticleCount() const { SyncJobs(); return int(m_Particles.array_size()); }
    // Needs no wait: AddEvent writes to the thread array, while this counts the script array. The
    // count covers all bodies, so a buffer of this size is large enough for the events of any one
    // game object.
    size_t GetSafeCollisionEventSize() const { return m_Particles.collisionEvents.GetCollisionEventCount(); }
    int GetCollisionEventsExternal(int gameObjectInstanceID, MonoParticleCollisionEvent* events, int size) const;

    // Settings.
    float GetStartDelay() const { return m_ReadOnlyState->startDelay; }
    // This and the setters below wait before they write, because the job reads the same settings.
    void SetStartDelay(float value) { SyncJobs(); m_ReadOnlyState->startDelay = value; }
    bool GetLoop() const { return m_ReadOnlyState->looping; }
    void SetLoop(bool value) { SyncJobs(); m_ReadOnlyState->looping = value; }
    bool GetPlayOnAwake() const { return m_ReadOnlyState->playOnAwake; }
    void SetPlayOnAwake(bool value) { SyncJobs(); m_ReadOnlyState->playOnAwake = value; }
    int GetSimulationSpace() const { return m_ReadOnlyState->moveWithTransform ? kSimLocal : kSimWorld; }
    // Only one bool is kept, so every value other than kSimLocal means world space and reads back
    // as kSimWorld.
    void SetSimulationSpace(int space) { SyncJobs(); m_ReadOnlyState->moveWithTransform = space == kSimLocal; }
    float GetSecPosition() const { return m_State->t; }
    // Moves the clock alone; no particle is emitted, aged or removed for the time skipped.
    void SetSecPosition(float seconds) { SyncJobs(); m_State->t = seconds; }
    float GetPlaybackSpeed() const { return m_ReadOnlyState->speed; }
    void SetPlaybackSpeed(float value) { SyncJobs(); m_ReadOnlyState->speed = value; }
    float GetLengthInSec() const { return m_ReadOnlyState->lengthInSec; }
    unsigned GetRandomSeed() const { return m_ReadOnlyState->randomSeed; }
    void SetRandomSeed(unsigned seed) { SyncJobs(); m_ReadOnlyState->randomSeed = seed; }
    int GetMaxNumParticles() const { return m_InitialModule.GetMaxNumParticles(); }
    void SetMaxNumParticles(int value) { SyncJobs(); m_InitialModule.SetMaxNumParticles(value); }
    bool GetEnableEmission() const { return m_EmissionModule.GetEnabled(); }
    void SetEnableEmission(bool value);
    float GetEmissionRate() const { return m_EmissionModule.GetEmissionData().rate.GetScalar(); }
    void SetEmissionRate(float value);
    float GetStartSpeed() const { return m_InitialModule.GetSpeedCurve().GetScalar(); }
    void SetStartSpeed(float value);
    float GetStartLifeTime() const { return m_InitialModule.GetLifeTimeCurve().GetScalar(); }
    void SetStartLifeTime(float value);
    float GetStartSize() const { return m_InitialModule.GetSizeCurve().GetScalar(); }
    void SetStartSize(float value);
    float GetStartRotation() const { return m_InitialModule.GetRotationCurve().GetScalar(); }
    void SetStartRotation(float value);
    float GetGravityModifier() const { return m_InitialModule.GetGravityModifier(); }
    void SetGravityModifier(float value);
    ColorRGBAf GetStartColor() const;
    void SetStartColor(const ColorRGBAf& color);
    // The matrix as last stored in the state, without scale; it follows the transform only when
    // the state is updated.
    const Matrix4x4f& GetLocalToWorldMatrix() const { return m_State->localToWorld; }
    // The number of particles then depends on the path of the emitter, one of the cases
    // DetermineSupportsProcedural refuses.
    bool GetIsDistanceEmitter() const { return m_EmissionModule.GetEmissionData().type == kEmissionTypeDistance; }

    void AllocateAllStructuresOfArrays();
    void SetUsesRotationalSpeed();
    void SetUsesAxisOfRotation();
    void SetUsesEmitAccumulator(int count);
    // Gives direct access without waiting for the jobs, as do the accessors below for states and
    // modules. Main-thread code that may run beside a job has to call SyncJobs itself.
    ParticleSystemParticles& GetParticles() { return m_Particles; }
    const ParticleSystemParticles& GetParticles() const { return m_Particles; }
    size_t LimitParticleCount(size_t count) const;
    // Const, because it grows the set it is given: the live particles in Emit, or any other set
    // under the same maximum. The new slots still have to be filled by StartModules.
    size_t AddNewParticles(ParticleSystemParticles& particles, size_t count) const;

    ParticleSystemReadOnlyState& GetReadOnlyState() { return *m_ReadOnlyState; }
    const ParticleSystemReadOnlyState& GetReadOnlyState() const { return *m_ReadOnlyState; }
    ParticleSystemState& GetState() { return *m_State; }
    const ParticleSystemState& GetState() const { return *m_State; }
    InitialModule& GetInitialModule() { return m_InitialModule; }
    const InitialModule& GetInitialModule() const { return m_InitialModule; }
    ShapeModule& GetShapeModule() { return m_ShapeModule; }
    EmissionModule& GetEmissionModule() { return m_EmissionModule; }
    CollisionModule& GetCollisionModule() { return *m_CollisionModule; }
    const CollisionModule& GetCollisionModule() const { return *m_CollisionModule; }
    SizeModule& GetSizeModule() { return *m_SizeModule; }
    RotationModule& GetRotationModule() { return *m_RotationModule; }
    ColorModule& GetColorModule() { return *m_ColorModule; }
    UVModule& GetUVModule() { return *m_UVModule; }
    VelocityModule& GetVelocityModule() { return *m_VelocityModule; }
    ForceModule& GetForceModule() { return *m_ForceModule; }
    ExternalForcesModule& GetExternalForcesModule() { return *m_ExternalForcesModule; }
    ClampVelocityModule& GetClampVelocityModule() { return *m_ClampVelocityModule; }
    SizeBySpeedModule& GetSizeBySpeedModule() { return *m_SizeBySpeedModule; }
    RotationBySpeedModule& GetRotationBySpeedModule() { return *m_RotationBySpeedModule; }
    ColorBySpeedModule& GetColorBySpeedModule() { return *m_ColorBySpeedModule; }
    SubModule& GetSubModule() { return *m_SubModule; }
    const SubModule& GetSubModule() const { return *m_SubModule; }
    // Goes through the settings at each call. Transfer keeps the answer in supportsProcedural
    // after a read, so a change made through a module accessor does not reach the kept value by
    // itself.
    bool DetermineSupportsProcedural() const;
    // Tiles of the texture sheet; one tile while its module is off.
    void GetNumTiles(int& x, int& y) const;

    // The frame update (ParticleSystemManager.cpp).
    static void BeginUpdateAll();
    static void EndUpdateAll();
    // Takes no system: a setter on one system waits for the particle jobs as a whole, not for its
    // own alone.
    static void SyncJobs();
    static void AssignRayBudgets();
    static bool SystemWannaRayCast(const ParticleSystem& system);
    static bool SystemWillRayCast(const ParticleSystem& system);
    static void UpdateFunction(void* system, unsigned index);
    void AddToManager();
    void RemoveFromManager();
    // The value is -1 while the manager does not list the system, which is what ThreadedCleanup
    // tests before it removes it.
    int GetManagerIndex() const { return m_EmittersIndex; }
    void SetRayBudget(int budget) { m_RayBudget = budget; }
    int GetRayBudget() const { return m_RayBudget; }

    // The simulation step (ParticleSystemUpdate.cpp).
    static void Update(ParticleSystem& system, float dt, bool fixedTimeStep, bool useProcedural, int rayBudget = 0);
    static void Update0(ParticleSystem& system, const ParticleSystemReadOnlyState& roState, ParticleSystemState& state, float dt, bool fixedTimeStep);
    static void Update1(ParticleSystem& system, ParticleSystemParticles& ps, float dt, bool fixedTimeStep, bool useProcedural, int rayBudget = 0);
    static void Update2(ParticleSystem& system, const ParticleSystemReadOnlyState& roState, ParticleSystemState& state, bool fixedTimeStep);
    // The step functions with a fromIndex leave the particles before it alone. Together with the
    // index that AddNewParticles returns, this lets new particles be brought up to date without
    // ageing the older ones again.
    static void Update1Incremental(ParticleSystem& system, const ParticleSystemReadOnlyState& roState, ParticleSystemState& state,
                                   ParticleSystemParticles& ps, size_t fromIndex, float dt, bool useProcedural);
    static void UpdateModulesIncremental(ParticleSystem& system, const ParticleSystemReadOnlyState& roState, ParticleSystemState& state,
                                         ParticleSystemParticles& ps, size_t fromIndex, float dt);
    static void UpdateModulesPreSimulationIncremental(ParticleSystem& system, const ParticleSystemReadOnlyState& roState, ParticleSystemState& state,
                                                      ParticleSystemParticles& ps, size_t fromIndex, size_t toIndex, float dt);
    // Without animated velocity the particles move by their own velocity alone.
    static void SimulateParticles(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state, ParticleSystemParticles& ps,
                                  size_t fromIndex, float dt, bool withAnimatedVelocity = true);
    // The matrix takes the emitter's space to the space of simulation, identity when the particles
    // are kept in local space. Emit by count passes 0 for dt, numContinuous and frameOffset, so
    // none of its particles counts as continuous emission.
    static void StartModules(ParticleSystem& system, const ParticleSystemReadOnlyState& roState, ParticleSystemState& state,
                             const ParticleSystemEmissionState& emissionState, const Vector3f& emitterVelocity, const Matrix4x4f& matrix,
                             ParticleSystemParticles& ps, size_t fromIndex, float dt, float t, size_t numContinuous, float frameOffset);
    static void AddStagingBuffer(ParticleSystem& system);
    // The closed form (ParticleSystemProcedural.cpp): emissions are recorded, and the live
    // particles rebuilt from the records once at the end of the update.
    // recordedParticles is the records' particle count (CountRecordedParticles), which the
    // caller keeps over the steps of an update.
    static void StartParticlesProcedural(ParticleSystem& system, ParticleSystemState& state, size_t count, size_t numContinuous, float endTime,
                                         float dt, size_t& recordedParticles);
    static size_t CountRecordedParticles(const ParticleSystemState& state);
    static void UpdateProcedural(ParticleSystem& system, const ParticleSystemReadOnlyState& roState, ParticleSystemState& state,
                                 ParticleSystemParticles& ps);
    // Sub-emitters (ParticleSystemSubEmitters.cpp).
    static size_t SetupSubEmitters(ParticleSystem& system, ParticleSystemState& state);
    static size_t CalculateMaximumSubEmitterEmitCount(ParticleSystem& system, ParticleSystemState& state, float deltaTime, bool fixedTimeStep);
    static void PlaybackSubEmitterCommandBuffer(ParticleSystem& system, ParticleSystemState& state);
    // Works from a recorded command on the system it is given; Emit with a plain count is the
    // scripts' entry.
    static void Emit(ParticleSystem& system, const SubEmitterEmitCommand& command, int emitMode);
    // The longest a chain of sub-emitters keeps particles alive after the time.
    float CalculateSubEmitterMaximumLifeTime(float time) const;
    // At draw preparation: the colour, size and sheet modules act on the draw's copies.
    void UpdateModulesNonIncremental(const ParticleSystemParticles& ps, ParticleSystemParticlesTempData& psTemp, size_t fromIndex, size_t toIndex);
    // Writes its result to the state and only reads the particles. It must accept an empty set, as
    // Clear calls it right after removing all particles.
    static void UpdateBounds(const ParticleSystem& system, const ParticleSystemParticles& ps, ParticleSystemState& state);
    size_t EmitFromModules(ParticleSystemEmissionState& emissionState, size_t& numContinuous, const Vector3f& velocity,
                           float fromT, float toT, float dt);
    static size_t EmitFromData(ParticleSystemEmissionState& emissionState, size_t& numContinuous, ParticleSystemEmissionData& emissionData,
                               const Vector3f& velocity, float fromT, float toT, float dt, float length);

private:
    // Matrices and scale from the transform, as Update0 takes them.
    void UpdateTransformState(ParticleSystemState& state) const;
    // Raises the flag and never lowers it; AwakeFromLoad does that when an active system starts
    // afresh. Callers wait for the jobs first, since the state is shared with them.
    void BlockClosedForm() { m_State->invalidateProcedural = true; }

    ParticleSystemParticles m_Particles;
    // Has to carry the same optional arrays as the live set, which the SetUses methods see to, and
    // is emptied along with it in Clear and Deactivate so that no waiting particle turns up later.
    ParticleSystemParticles m_ParticlesStaging;
    // A const method can still write through these pointers, because constness stops at the
    // pointer; the const accessors therefore return const references.
    ParticleSystemReadOnlyState* m_ReadOnlyState;
    ParticleSystemState* m_State;
    // These three are members by value and need no entry in ThreadedCleanup, unlike the pointers
    // after them.
    InitialModule m_InitialModule;
    ShapeModule m_ShapeModule;
    EmissionModule m_EmissionModule;
    SizeModule* m_SizeModule;
    RotationModule* m_RotationModule;
    ColorModule* m_ColorModule;
    UVModule* m_UVModule;
    VelocityModule* m_VelocityModule;
    ForceModule* m_ForceModule;
    ExternalForcesModule* m_ExternalForcesModule;
    ClampVelocityModule* m_ClampVelocityModule;
    SizeBySpeedModule* m_SizeBySpeedModule;
    RotationBySpeedModule* m_RotationBySpeedModule;
    ColorBySpeedModule* m_ColorBySpeedModule;
    CollisionModule* m_CollisionModule;
    SubModule* m_SubModule;
    float m_DeltaTime;
    int m_CachedCollisionQuality;
    int m_RayCastSkipInterval;
    int m_RayCastSkipCountdown;
    int m_RayBudget;
    // Starts at -1, the mark for a system outside the manager's list.
    int m_EmittersIndex;

    // A free function beside the static member of the same name; friendship lets it reach the
    // private ray fields of every system it is given.
    friend void AssignRayBudgets(dynamic_array<ParticleSystem*>& systems, int qualityBudget);
};

// One template serves reading, writing and remapping of references. The order of the calls sets
// the order of the records, and the names identify them, so changing either changes the stored
// form.
template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remap pass touches references and nothing else, so it leaves before the checks and the
    // closed-form test. A module that gains a reference has to be added to this branch as well as
    // to the full list below.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // The shape's mesh, the collision planes and the sub-emitters are the references the modules hold.
        transfer.Transfer(m_ShapeModule, "ShapeModule");
        transfer.Transfer(*m_CollisionModule, "CollisionModule");
        transfer.Transfer(*m_SubModule, "SubModule");
        return;
    }
    // Called directly instead of through a named transfer, so these settings lie at the
    // component's own level and not in a record of their own.
    m_ReadOnlyState->Transfer(transfer);
    // Stands outside the reading test further down, so this check and those of the modules run for
    // every kind of transfer except the remap.
    m_ReadOnlyState->CheckConsistency();
    // Every module whose values have legal ranges is checked right after its record.
    transfer.Transfer(m_InitialModule, "InitialModule");
    m_InitialModule.CheckConsistency();
    transfer.Transfer(m_ShapeModule, "ShapeModule");
    m_ShapeModule.CheckConsistency();
    transfer.Transfer(m_EmissionModule, "EmissionModule");
    m_EmissionModule.CheckConsistency();
    transfer.Transfer(*m_SizeModule, "SizeModule");
    transfer.Transfer(*m_RotationModule, "RotationModule");
    transfer.Transfer(*m_ColorModule, "ColorModule");
    transfer.Transfer(*m_UVModule, "UVModule");
    m_UVModule->CheckConsistency();
    transfer.Transfer(*m_VelocityModule, "VelocityModule");
    transfer.Transfer(*m_ForceModule, "ForceModule");
    transfer.Transfer(*m_ExternalForcesModule, "ExternalForcesModule");
    transfer.Transfer(*m_ClampVelocityModule, "ClampVelocityModule");
    m_ClampVelocityModule->CheckConsistency();
    transfer.Transfer(*m_SizeBySpeedModule, "SizeBySpeedModule");
    m_SizeBySpeedModule->CheckConsistency();
    transfer.Transfer(*m_RotationBySpeedModule, "RotationBySpeedModule");
    m_RotationBySpeedModule->CheckConsistency();
    transfer.Transfer(*m_ColorBySpeedModule, "ColorBySpeedModule");
    m_ColorBySpeedModule->CheckConsistency();
    transfer.Transfer(*m_CollisionModule, "CollisionModule");
    m_CollisionModule->CheckConsistency();
    transfer.Transfer(*m_SubModule, "SubModule");
    // Has to follow the last module, because the answer depends on nearly all of them: with the
    // collision module enabled, for instance, it is false whatever the curves are.
    if constexpr (TransferFunction::IsReading())
    {
        m_State->supportsProcedural = DetermineSupportsProcedural();
        // Particles alive during a read were made under the old settings, and a rebuild under the
        // new ones would not match them.
        m_State->invalidateProcedural = true;
    }
}
