/*
 * Runs the life of the particle system component: creation, waking, playback, script access to
 * particles and settings, and teardown. The playing flag says that the system is being stepped,
 * stopped says that the next Play restarts it, and stopEmitting holds back new particles. Playback
 * methods and setters call SyncJobs before they touch shared data, because a job may still be
 * working on it. AddToManager and RemoveFromManager put the system in or out of the frame update.
 * Edits that the closed form cannot reproduce raise invalidateProcedural through BlockClosedForm.
 */
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include <algorithm>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemUtils.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(ParticleSystem, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ParticleSystem)

namespace
{
// The load mode under which a loaded system never starts by itself.
const int kNoPlayOnAwakeMode = 16;

template<class Module>
void DeleteModule(Module*& module)
{
    ORLIM_DELETE(module, kMemParticles);
}
}

// The two states and thirteen of the modules are allocated here under kMemParticles, so a module
// added to this list needs its DeleteModule call in ThreadedCleanup. The initial, shape and
// emission modules are plain members. An m_EmittersIndex of -1 means that the manager does not
// list the system.
ParticleSystem::ParticleSystem(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_ReadOnlyState(ORLIM_NEW(ParticleSystemReadOnlyState, kMemParticles)())
    , m_State(ORLIM_NEW(ParticleSystemState, kMemParticles)())
    , m_SizeModule(ORLIM_NEW(SizeModule, kMemParticles)())
    , m_RotationModule(ORLIM_NEW(RotationModule, kMemParticles)())
    , m_ColorModule(ORLIM_NEW(ColorModule, kMemParticles)())
    , m_UVModule(ORLIM_NEW(UVModule, kMemParticles)())
    , m_VelocityModule(ORLIM_NEW(VelocityModule, kMemParticles)())
    , m_ForceModule(ORLIM_NEW(ForceModule, kMemParticles)())
    , m_ExternalForcesModule(ORLIM_NEW(ExternalForcesModule, kMemParticles)())
    , m_ClampVelocityModule(ORLIM_NEW(ClampVelocityModule, kMemParticles)())
    , m_SizeBySpeedModule(ORLIM_NEW(SizeBySpeedModule, kMemParticles)())
    , m_RotationBySpeedModule(ORLIM_NEW(RotationBySpeedModule, kMemParticles)())
    , m_ColorBySpeedModule(ORLIM_NEW(ColorBySpeedModule, kMemParticles)())
    , m_CollisionModule(ORLIM_NEW(CollisionModule, kMemParticles)())
    , m_SubModule(ORLIM_NEW(SubModule, kMemParticles)())
    , m_DeltaTime(1.0f)
    , m_CachedCollisionQuality(0)
    , m_RayCastSkipInterval(0)
    , m_RayCastSkipCountdown(0)
    , m_RayBudget(0)
    , m_EmittersIndex(-1)
{
}

ParticleSystem::~ParticleSystem()
{
    m_ShapeModule.MainThreadCleanup();
    ThreadedCleanup();
}

void ParticleSystem::ThreadedCleanup()
{
    // A system destroyed while listed must not be left behind for the next frame's jobs.
    if (m_EmittersIndex != -1)
    {
        SyncJobs();
        RemoveFromManager();
    }
    // A system destroyed between its first and last phase still holds this frame's zones.
    ExternalForcesModule::FreeCache(*m_State);
    // Goes only after FreeCache, which still works on the state.
    ORLIM_DELETE(m_State, kMemParticles);
    ORLIM_DELETE(m_ReadOnlyState, kMemParticles);
    DeleteModule(m_SizeModule);
    DeleteModule(m_RotationModule);
    DeleteModule(m_ColorModule);
    DeleteModule(m_UVModule);
    DeleteModule(m_VelocityModule);
    DeleteModule(m_ForceModule);
    DeleteModule(m_ExternalForcesModule);
    DeleteModule(m_ClampVelocityModule);
    DeleteModule(m_SizeBySpeedModule);
    DeleteModule(m_RotationBySpeedModule);
    DeleteModule(m_ColorBySpeedModule);
    DeleteModule(m_CollisionModule);
    DeleteModule(m_SubModule);
}

ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(ParticleSystem)

namespace
{
    bool SupportsProcedural(const MinMaxCurve& curve) { return CurvesSupportProcedural(curve.GetEditorCurves(), curve.GetMinMaxState()); }

    bool SupportsProcedural(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z)
    {
        return SupportsProcedural(x) && SupportsProcedural(y) && SupportsProcedural(z);
    }
}

// The closed form computes a particle from its start values and its age alone. Whatever makes the
// present depend on the path taken so far rules it out, such as a clamp on the velocity,
// collisions, or emission by distance travelled. A module switched off does not count, however its
// curves look. A new module that works step by step has to be added to the first test.
bool ParticleSystem::DetermineSupportsProcedural() const
{
    if (!m_ReadOnlyState->moveWithTransform || m_InitialModule.GetLifeTimeCurve().GetMinMaxState() > kMMCCurve ||
        m_EmissionModule.GetEmissionData().type == kEmissionTypeDistance || m_ExternalForcesModule->GetEnabled() ||
        m_ClampVelocityModule->GetEnabled() || m_RotationBySpeedModule->GetEnabled() || m_CollisionModule->GetEnabled() ||
        m_SubModule->GetEnabled())
        return false;
    // The closed forms integrate at most 8 curve segments: a longer curve needs the general path.
    if (m_RotationModule->GetEnabled() && !SupportsProcedural(m_RotationModule->GetCurve()))
        return false;
    if (m_VelocityModule->GetEnabled() && !SupportsProcedural(m_VelocityModule->GetXCurve(), m_VelocityModule->GetYCurve(), m_VelocityModule->GetZCurve()))
        return false;
    // A force drawn anew each frame has no fixed curve to integrate, so it is refused before its
    // curves are looked at.
    if (m_ForceModule->GetEnabled() &&
        (m_ForceModule->GetRandomizePerFrame() || !SupportsProcedural(m_ForceModule->GetXCurve(), m_ForceModule->GetYCurve(), m_ForceModule->GetZCurve())))
        return false;
    return true;
}

// Without a transform the state keeps the matrices and scale it had.
void ParticleSystem::UpdateTransformState(ParticleSystemState& state) const
{
    const Transform* transform = QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    // The scale is left out of the matrix and carried apart in emitterScale. The inverse below is
    // taken from this result, so the order of the two calls matters.
    transform->GetLocalToWorldMatrixNoScale(state.localToWorld);
    InvertMatrix4x4_General3D(state.localToWorld.m_Data, state.worldToLocal.m_Data);
    state.emitterScale = transform->GetWorldScaleLossy();
}

void ParticleSystem::SmartReset()
{
    Super::SmartReset();
    AddParticleSystemRenderer();
}

void ParticleSystem::AddParticleSystemRenderer()
{
    if (GetGameObjectPtr() == nullptr || GetGameObject().QueryComponent<ParticleSystemRenderer>() != nullptr)
        return;
    std::string error;
    Orlim::Component* added = AddComponent(GetGameObject(), ParticleSystemRenderer::GetClassIDStatic(), nullptr, &error);
    if (added == nullptr)
    {
        LogString(error);
        return;
    }
    // No default particle material in the player.
    ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(added);
    // Makes sure that slot 0 exists before the empty material is put into it.
    if (renderer.GetMaterialCount() == 0)
        renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Orlim::Material>(), 0);
}

void ParticleSystem::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The initial module draws its global seed before the shape module.
    m_InitialModule.AwakeFromLoad(*m_ReadOnlyState);
    m_ShapeModule.AwakeFromLoad(this, *m_ReadOnlyState);
    // The modules above wake in every case; starting playback is left to an active system on a
    // game object in a mode other than the default one.
    if (GetGameObjectPtr() == nullptr || mode == kDefaultAwakeFromLoad || !IsActive())
        return;
    UpdateTransformState(*m_State);
    m_State->maxSize = 0.0f;
    // Transfer raises this flag whenever settings are read. It is lowered here before Play, so
    // that a fresh start is not barred from the closed form.
    m_State->invalidateProcedural = false;
    if (IsWorldPlaying() && m_ReadOnlyState->playOnAwake && int(mode) != kNoPlayOnAwakeMode)
        Play(true);
    // Play may have listed the system already, so AddToManager has to cope with a system that is
    // in the list.
    if (m_Particles.array_size() > 0 || m_State->playing)
        AddToManager();
}

void ParticleSystem::Deactivate(Orlim::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // The arrays below may be in use by a job until this returns.
    SyncJobs();
    m_State->stopped = true;
    m_State->stopEmitting = true;
    m_Particles.array_resize(0);
    m_ParticlesStaging.array_resize(0);
    // The closed form rebuilds particles from these records, so they have to go together with the
    // particles.
    m_State->emitReplay.clear();
    m_State->playing = false;
    RemoveFromManager();
}

void ParticleSystem::Play(bool autoPrewarm)
{
    SyncJobs();
    if (!IsActive())
        return;
    ParticleSystemState& state = *m_State;
    if (state.isSubEmitter)
    {
        // A sub-emitter runs its particles but never emits by itself.
        if (state.playing)
            return;
        state.playing = true;
        // Keeps the restart mark while the system runs, since this branch returns before the
        // restart further down.
        state.stopped = true;
        AddToManager();
        return;
    }
    state.stopEmitting = false;
    state.playing = true;
    // Only a stopped system restarts. After Pause the flag is false, so Play goes on with the same
    // particles and the same clock.
    if (state.stopped)
    {
        // The start delay is loaded only without prewarm; a prewarmed system does not get it here.
        if (!m_ReadOnlyState->prewarm)
            state.delayT = m_ReadOnlyState->startDelay;
        // A prewarmed loop holds one whole window of particles; its clock still starts at 0.
        // The prewarm clears stopped, so the restart below must not ask it again.
        else if (autoPrewarm && m_ReadOnlyState->looping)
            Simulate(0.0f, true);
        state.playing = true;
        state.Restart();
    }
    // While the renderer is off screen, a system that the closed form can catch up needs no frame
    // updates, so it is culled again instead of listed.
    if (state.culled && CheckSupportsProcedural())
    {
        Cull();
        return;
    }
    AddToManager();
}

// Ends emission only: playing stays as it was and the system stays listed, so the live particles
// finish their lives.
void ParticleSystem::Stop()
{
    SyncJobs();
    m_State->stopped = true;
    m_State->stopEmitting = true;
}

void ParticleSystem::Pause()
{
    SyncJobs();
    m_State->playing = false;
    // False here is what tells paused from stopped, and it makes the next Play resume instead of
    // restart.
    m_State->stopped = false;
    RemoveFromManager();
}

void ParticleSystem::Clear(bool updateBounds)
{
    SyncJobs();
    m_Particles.array_resize(0);
    m_ParticlesStaging.array_resize(0);
    m_State->emitReplay.clear();
    // With emission over and no particles left there is nothing to step. A system that still emits
    // stays listed and fills up again.
    if (m_State->stopEmitting)
    {
        m_State->playing = false;
        RemoveFromManager();
    }
    if (updateBounds)
    {
        // Runs on the empty set, so the bounds no longer cover the particles just removed.
        UpdateBounds(*this, m_Particles, *m_State);
        Update2(*this, *m_ReadOnlyState, *m_State, false);
    }
}

// Lets the live particles play on while holding back the system's own emission.
void ParticleSystem::KeepUpdating()
{
    SyncJobs();
    if (!IsActive())
        return;
    m_State->playing = true;
    m_State->stopEmitting = true;
    AddToManager();
}

void ParticleSystem::Emit(int count)
{
    SyncJobs();
    if (count <= 0)
        return;
    if (IsActive())
    {
        m_State->playing = true;
        m_State->stopEmitting = true;
        AddToManager();
    }
    ParticleSystemState& state = *m_State;
    // The new particles start from the transform as it is now. The step's own values are put back
    // afterwards, so the next update still finds the transform it last worked with.
    const Matrix4x4f savedLocalToWorld = state.localToWorld;
    const Matrix4x4f savedWorldToLocal = state.worldToLocal;
    const Vector3f savedScale = state.emitterScale;
    UpdateTransformState(state);
    const size_t from = AddNewParticles(m_Particles, size_t(count));
    // Particles simulated in local space start in that space, hence the identity; in world space
    // they are placed by the matrix.
    const Matrix4x4f startMatrix = m_ReadOnlyState->moveWithTransform ? Matrix4x4f::identity : state.localToWorld;
    // Only particles from this index on are started. When the maximum is already reached the range
    // is empty and the live ones stay untouched.
    StartModules(*this, *m_ReadOnlyState, state, state.emissionState, state.emitterVelocity, startMatrix, m_Particles, from, 0.0f,
                 state.t, 0, 0.0f);
    state.localToWorld = savedLocalToWorld;
    state.worldToLocal = savedWorldToLocal;
    state.emitterScale = savedScale;
}

void ParticleSystem::EmitParticleExternal(const ParticleSystemParticle& source)
{
    SyncJobs();
    // The emission records know nothing of particles handed in by a script, so a rebuild from them
    // would lose this one.
    BlockClosedForm();
    ParticleSystemParticle particle = source;
    // Remaining life may not exceed the full life, or the age would be negative: 5 left of 3
    // becomes 3.
    particle.lifetime = std::min(particle.lifetime, particle.startLifetime);
    m_State->maxSize = std::max(m_State->maxSize, particle.size);
    if (particle.lifetime <= 0.0f)
        return;
    if (IsActive())
    {
        m_State->playing = true;
        m_State->stopEmitting = true;
        AddToManager();
    }
    m_Particles.AddParticle(particle);
    // A system that is not playing has no running update to refresh its bounds, so it is done
    // here.
    if (!m_State->playing)
        UpdateBounds(*this, m_Particles, *m_State);
}

void ParticleSystem::SetParticlesExternal(const ParticleSystemParticle* particles, int count)
{
    SyncJobs();
    BlockClosedForm();
    if (count < 0)
        count = 0;
    // The optional arrays have to exist before whole records are copied into them.
    AllocateAllStructuresOfArrays();
    m_Particles.array_resize(size_t(count));
    m_Particles.CopyFromArrayAOS(particles, size_t(count));
    size_t alive = size_t(count);
    for (size_t i = 0; i < alive; ++i)
    {
        m_Particles.lifetime[i] = std::min(m_Particles.lifetime[i], m_Particles.startLifetime[i]);
        m_State->maxSize = std::max(m_State->maxSize, m_Particles.size[i]);
    }
    // KillParticle lowers alive, and the index stays put so that the same slot is tested again.
    // With lifetimes 2, -1, 3 the kill at index 1 leaves two alive, and index 1 is looked at once
    // more.
    for (size_t i = 0; i < alive;)
    {
        if (m_Particles.lifetime[i] < 0.0f)
            KillParticle(*m_ReadOnlyState, *m_State, m_Particles, i, alive);
        else
            ++i;
    }
    m_Particles.array_resize(alive);
    if (!m_State->playing)
        UpdateBounds(*this, m_Particles, *m_State);
}

void ParticleSystem::GetParticlesExternal(ParticleSystemParticle* particles, int count)
{
    SyncJobs();
    AllocateAllStructuresOfArrays();
    // A negative count copies nothing, and a buffer for 10 with 4 live particles gets 4; the rest
    // of the buffer is not written.
    const size_t n = std::min(size_t(std::max(count, 0)), m_Particles.array_size());
    m_Particles.CopyToArrayAOS(particles, n);
}

int ParticleSystem::GetCollisionEventsExternal(int gameObjectInstanceID, MonoParticleCollisionEvent* events, int size) const
{
    SyncJobs();
    return m_Particles.collisionEvents.GetCollisionEvents(gameObjectInstanceID, events, size);
}

void ParticleSystem::SetEnableEmission(bool value)
{
    SyncJobs();
    // A rebuild would apply the new value to particles emitted under the old one. The setters for
    // rate, speed, life time and gravity block the closed form likewise; those for size, rotation
    // and colour do not.
    BlockClosedForm();
    m_EmissionModule.SetEnabled(value);
}

void ParticleSystem::SetEmissionRate(float value)
{
    SyncJobs();
    BlockClosedForm();
    m_EmissionModule.GetEmissionData().rate.SetScalar(value);
}

void ParticleSystem::SetStartSpeed(float value)
{
    SyncJobs();
    BlockClosedForm();
    m_InitialModule.GetSpeedCurve().SetScalar(value);
}

void ParticleSystem::SetStartLifeTime(float value)
{
    SyncJobs();
    BlockClosedForm();
    m_InitialModule.GetLifeTimeCurve().SetScalar(value);
}

void ParticleSystem::SetStartSize(float value)
{
    SyncJobs();
    m_InitialModule.GetSizeCurve().SetScalar(value);
}

void ParticleSystem::SetStartRotation(float value)
{
    SyncJobs();
    m_InitialModule.GetRotationCurve().SetScalar(value);
}

void ParticleSystem::SetGravityModifier(float value)
{
    SyncJobs();
    BlockClosedForm();
    m_InitialModule.SetGravityModifier(value);
}

ColorRGBAf ParticleSystem::GetStartColor() const
{
    const ColorRGBA32 c = m_InitialModule.GetColor().maxColor;
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

void ParticleSystem::SetStartColor(const ColorRGBAf& color)
{
    SyncJobs();
    // Clamping keeps the product within a byte, and the added half rounds to nearest: 0.5 gives
    // 127.5, then 128, while 1 gives 255.5, cut to 255.
    auto toByte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    m_InitialModule.GetColor().maxColor = ColorRGBA32(toByte(color.r), toByte(color.g), toByte(color.b), toByte(color.a));
}

void ParticleSystem::AllocateAllStructuresOfArrays()
{
    if (!m_Particles.usesAxisOfRotation)
        m_Particles.SetUsesAxisOfRotation();
    m_Particles.SetUsesEmitAccumulator(kParticleSystemMaxNumEmitAccumulators);
}

// The live and the staging particles both get the array, so that the two sets keep the same
// layout.
void ParticleSystem::SetUsesRotationalSpeed()
{
    if (!m_Particles.usesRotationalSpeed)
        m_Particles.SetUsesRotationalSpeed();
    if (!m_ParticlesStaging.usesRotationalSpeed)
        m_ParticlesStaging.SetUsesRotationalSpeed();
}

void ParticleSystem::SetUsesAxisOfRotation()
{
    if (!m_Particles.usesAxisOfRotation)
        m_Particles.SetUsesAxisOfRotation();
    if (!m_ParticlesStaging.usesAxisOfRotation)
        m_ParticlesStaging.SetUsesAxisOfRotation();
}

void ParticleSystem::SetUsesEmitAccumulator(int count)
{
    m_Particles.SetUsesEmitAccumulator(count);
    m_ParticlesStaging.SetUsesEmitAccumulator(count);
}

size_t ParticleSystem::LimitParticleCount(size_t count) const
{
    // A negative maximum becomes 0 before the cast; as a size_t, -1 would be a huge limit.
    return std::min(size_t(std::max(m_InitialModule.GetMaxNumParticles(), 0)), count);
}

size_t ParticleSystem::AddNewParticles(ParticleSystemParticles& particles, size_t count) const
{
    const size_t from = particles.array_size();
    // Never shrinks the set. With a maximum of 100 and 90 live, a request for 20 adds 10; with 120
    // live it adds none and keeps all 120. The returned index is the first new particle, or the
    // size when none was added.
    const size_t to = std::max(from, LimitParticleCount(from + count));
    particles.array_resize(to);
    return from;
}

void ParticleSystem::GetNumTiles(int& x, int& y) const
{
    x = 1;
    y = 1;
    if (m_UVModule->GetEnabled())
        m_UVModule->GetNumTiles(x, y);
}

void ParticleSystem::DidModifyMesh()
{
    // The jobs read the caches: wait for them before the rebuild.
    SyncJobs();
    m_ShapeModule.DidModifyMeshData();
}

void ParticleSystem::DidDeleteMesh()
{
    // A job may still be reading what the shape module took from the mesh.
    SyncJobs();
    m_ShapeModule.DidDeleteMesh();
}
