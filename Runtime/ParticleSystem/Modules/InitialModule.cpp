/*
 * Gives newborn particles their start values and applies gravity to living ones. Start fills slots
 * that already exist in the arrays, while GenerateProcedural appends the survivors of a recorded
 * emission; both evaluate the curves with one shared random value and hand the results to
 * WriteStartValues. Update adds gravity to the particles' own velocity and clears the animated
 * velocity and rotational speed, so modules that add to the rotational speed have to run after it.
 * The draws for both creation paths come from m_Random, which ResetSeed restarts.
 */
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include <algorithm>
#include <atomic>
#include <bit>
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemUtils.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Stands in for the physics gravity when GetIPhysics returns null.
const Vector3f kDefaultGravity(0.0f, -9.81f, 0.0f);
// The float square of the float 0.0001: smaller steps of gravity are not applied.
const float kMinGravityStepSqr = std::bit_cast<float>(0x322BCC76u);
// NormalizedAge divides by the start lifetime, so Start keeps it above zero.
const float kMinLifetime = 0.00001f;

// Any system's job may be the first to notice; one warning per run.
std::atomic<bool> s_GravityWarningLogged(false);
}

void ResetInitialModuleGravityWarning()
{
    s_GravityWarningLogged = false;
}

InitialModule::InitialModule()
    : ParticleSystemModule(true)
    , m_GravityModifier(0.0f)
    , m_InheritVelocity(0.0f)
    , m_MaxNumParticles(1000)
{
}

// A seed of 0 means that none is fixed: a global random one is taken. Other values are used as
// they are and make the draws repeatable.
void InitialModule::ResetSeed(const ParticleSystemReadOnlyState& roState)
{
    m_Random.SetSeed(roState.randomSeed != 0 ? roState.randomSeed : GetGlobalRandomSeed());
}

void InitialModule::CheckConsistency()
{
    // The limits apply to the curves' scalars, not to their keys. A lifetime scalar of 0 becomes
    // 0.05.
    m_Lifetime.SetScalar(std::clamp(m_Lifetime.GetScalar(), 0.05f, 100000.0f));
    m_Size.SetScalar(std::max(m_Size.GetScalar(), 0.0f));
    m_MaxNumParticles = std::max(m_MaxNumParticles, 0);
}

// The result is in the space the particles move in: world space, or the emitter's space with
// moveWithTransform. With the default gravity and a modifier of 2, the world vector is (0, -19.62,
// 0).
Vector3f InitialModule::GetGravity(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state) const
{
    Vector3f gravity = kDefaultGravity;
    // The modifier is tested before the exchange, so a system without gravity does not use up the
    // one warning. The exchange returns the old value, so of several jobs arriving together one
    // alone sees false and logs.
    if (IPhysics* physics = GetIPhysics())
        gravity = physics->GetGravity();
    else if (m_GravityModifier != 0.0f && !s_GravityWarningLogged.exchange(true))
        WarningString("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value for gravity. Disable stripping in Player Settings to fix this.");
    gravity *= m_GravityModifier;
    if (roState.moveWithTransform)
    {
        Matrix4x4f worldToLocal;
        // The full inverse undoes scale as well as rotation: under a uniform scale of 2, a world
        // pull of 9.81 becomes 4.905 local units.
        InvertMatrix4x4_General3D(state.localToWorld.m_Data, worldToLocal.m_Data);
        gravity = worldToLocal.MultiplyVector3(gravity);
    }
    return gravity;
}

namespace
{
// The start colour of one draw; the closed form must give a rebuilt particle the same one.
ColorRGBA32 StartColor(const MinMaxGradient& gradient, MinMaxGradientEvalMode mode, const OptimizedMinMaxGradient& optimized, float t,
                       uint32_t randomByte)
{
    if (mode == kGEMGradient)
        return EvaluateOptimizedGradient(optimized.max, t);
    if (mode == kGEMGradientMinMax)
        return EvaluateRandomGradient(optimized, t, randomByte);
    // The slow mode reads the gradient itself; callers leave optimized unfilled in that case.
    return gradient.EvaluateSlow(t, randomByte);
}

// A newborn particle's values, shared by the start step and the closed form.
void WriteStartValues(ParticleSystemParticles& ps, size_t i, const Vector3f& origin, const Vector3f& direction, float lifetime, float startLifetime,
                      float size, float rotation, ColorRGBA32 color, uint32_t seed)
{
    // ShapeModule adds its offset to this position and takes the length of this velocity as the
    // speed, so both must be set before it runs.
    ps.position[i] = origin;
    ps.velocity[i] = direction;
    ps.animatedVelocity[i] = Vector3f::zero;
    // lifetime is the time left, startLifetime the full span. Start passes one value for both; the
    // closed form passes what remains after the particle's age.
    ps.lifetime[i] = lifetime;
    ps.startLifetime[i] = startLifetime;
    ps.size[i] = std::max(size, 0.0f);
    ps.rotation[i] = rotation;
    if (ps.usesRotationalSpeed)
        ps.rotationalSpeed[i] = 0.0f;
    ps.color[i] = color;
    // Other modules derive their per-particle random values from this seed and an offset, which
    // keeps a particle's values the same from step to step.
    ps.randomSeed[i] = seed;
    if (ps.usesAxisOfRotation)
        ps.axisOfRotation[i] = Vector3f::zAxis;
    for (int a = 0; a < ps.numEmitAccumulators; ++a)
        ps.emitAccumulator[a][i] = 0.0f;
}
}

// Fills the slots from fromIndex to the end of the arrays. The particles of one call share the
// time t, so their curve values differ through the random value alone. lengthInSec must not be
// zero.
void InitialModule::Start(const ParticleSystemReadOnlyState& roState, const ParticleSystemState&, ParticleSystemParticles& ps,
                          const Matrix4x4f& matrix, size_t fromIndex, float t)
{
    const float normalizedT = t / roState.lengthInSec;
    const MinMaxGradientEvalMode colorMode = m_Color.GetEvalMode();
    OptimizedMinMaxGradient optimizedColor;
    if (colorMode != kGEMSlow)
        m_Color.InitializeOptimized(optimizedColor);
    const Vector3f origin = matrix.GetPosition();
    const Vector3f direction = matrix.MultiplyVector3(Vector3f::zAxis);
    const size_t count = ps.array_size();
    for (size_t i = fromIndex; i < count; ++i)
    {
        const uint32_t draw = m_Random.Get();
        // The low 23 bits scaled to 0..1; the factor lies just above 2^-23, so 0x7FFFFF rounds to
        // 1.0. The colour byte is the top 8 of the same bits, so both rise together: 0x400000
        // gives 0.5 and 128.
        const float random = float(draw & 0x7FFFFF) * std::bit_cast<float>(0x34000001u);
        const uint32_t randomByte = (draw >> 15) & 0xFF;
        const ColorRGBA32 color = StartColor(m_Color, colorMode, optimizedColor, normalizedT, randomByte);
        // The three curves share one random value: a long-lived particle is also a big one.
        const float size = Evaluate(m_Size, normalizedT, random);
        const float lifetime = std::max(Evaluate(m_Lifetime, normalizedT, random), kMinLifetime);
        const float rotation = Evaluate(m_Rotation, normalizedT, random);

        WriteStartValues(ps, i, origin, direction, lifetime, lifetime, size, rotation, color, m_Random.Get());
    }
}

void InitialModule::GenerateProcedural(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                                       const ParticleSystemEmitReplay& emit)
{
    const float normalizedT = emit.time / roState.lengthInSec;
    const MinMaxGradientEvalMode colorMode = m_Color.GetEvalMode();
    OptimizedMinMaxGradient optimizedColor;
    if (colorMode != kGEMSlow)
        m_Color.InitializeOptimized(optimizedColor);
    // Particles that move with the transform live in the emitter's space, hence identity. The
    // others start from the localToWorld of this call.
    const Matrix4x4f& matrix = roState.moveWithTransform ? Matrix4x4f::identity : state.localToWorld;
    const Vector3f origin = matrix.GetPosition();
    const Vector3f direction = matrix.MultiplyVector3(Vector3f::zAxis);
    // Room for the whole record, cut to the survivors at the end.
    size_t p = ps.array_size();
    // The clamp matters because a negative count cast to size_t would be huge.
    ps.array_resize(p + size_t(std::max(emit.particleCount, 0)));
    for (int i = 0; i < emit.particleCount; ++i)
    {
        const uint32_t draw = m_Random.Get();
        const float random = float(draw & 0x7FFFFF) * std::bit_cast<float>(0x34000001u);
        const uint32_t randomByte = (draw >> 15) & 0xFF;
        const ColorRGBA32 color = StartColor(m_Color, colorMode, optimizedColor, normalizedT, randomByte);
        const float size = Evaluate(m_Size, normalizedT, random);
        // The closed form keeps a start lifetime of 0 as 0.
        const float lifetime = std::max(Evaluate(m_Lifetime, normalizedT, random), 0.0f);
        const float rotation = Evaluate(m_Rotation, normalizedT, random);
        // The first numContinuous particles are spaced emissionGap apart and the rest have no
        // offset. With emissionOffset 0.5 and a gap of 0.1, particle 2 gets 0.25.
        const float offset = size_t(i) < emit.numContinuous ? (float(i) + emit.emissionOffset) * emit.emissionGap : 0.0f;
        // The offset adds to the age: a lifetime of 5 at age 3 with offset 0.25 leaves 1.75. A
        // particle with exactly 0 left is kept.
        const float remaining = lifetime - emit.age - offset;
        if (remaining < 0.0f)
            continue;
        WriteStartValues(ps, p, origin, direction, remaining, lifetime, size, rotation, color, m_Random.Get());
        ++p;
    }
    ps.array_resize(p);
}

void InitialModule::Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                           size_t fromIndex, size_t toIndex, float dt) const
{
    const Vector3f gravityStep = GetGravity(roState, state) * dt;
    // Compares squared lengths to spare a root. At 9.81, a modifier of 0.0005 and a dt of 0.02 the
    // step is 0.0000981 long, so it is skipped.
    if (SqrMagnitude(gravityStep) > kMinGravityStepSqr)
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
            ps.velocity[i] += gravityStep;
    }
    // Outside the gravity test, since it is needed without gravity too: ParticleSpeedIndex adds
    // this velocity to the own one, and a leftover would count as speed.
    for (size_t i = fromIndex; i < toIndex; ++i)
        ps.animatedVelocity[i] = Vector3f::zero;
    if (ps.usesRotationalSpeed)
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
            ps.rotationalSpeed[i] = 0.0f;
    }
}
