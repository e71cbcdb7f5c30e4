#include "Runtime/ParticlesLegacy/ParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/WorldParticleCollider.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(ParticleEmitter)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ParticleEmitter)

namespace
{
const float kMaxLegacyEnergy = 1e20f;
const float kDegreesToRadians = 2.0f * 3.14159265358979323846f / 360.0f;

Rand gEmitterRand(5);
List<ParticleEmitter> gActiveEmitters;

void ResetEmitterRandAfterLoad(const std::string&, AwakeFromLoadQueue&, int)
{
    ParticleEmitter::ResetRandSeedForEmitter();
}

uint8_t ColorByteFromFloat(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}
}

PrivateParticleInfo::PrivateParticleInfo() : aabb(EmptyLegacyParticleBounds())
{
}

MinMaxAABB EmptyLegacyParticleBounds()
{
    return MinMaxAABB();
}

Rand& ParticleEmitter::GetEmitterRand()
{
    return gEmitterRand;
}

void ParticleEmitter::ResetRandSeedForEmitter()
{
    gEmitterRand.SetSeed(5);
}

ParticleEmitter::ParticleEmitter(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Particles(kMemParticles)
    , m_EmitterPos(Vector3f::zero)
    , m_PrevEmitterPos(Vector3f::zero)
    , m_EmissionFrac(0.0f)
    , m_FirstFrame(true)
    , m_EmittersNode(this)
{
    Reset();
}

ParticleEmitter::~ParticleEmitter()
{
}

void ParticleEmitter::InitializeClass()
{
    GlobalCallbacks::Get().afterLoadedSceneAwake.Register(&ResetEmitterRandAfterLoad);
}

void ParticleEmitter::CleanupClass()
{
    GlobalCallbacks::Get().afterLoadedSceneAwake.Unregister(&ResetEmitterRandAfterLoad);
}

void ParticleEmitter::Reset()
{
    Super::Reset();
    m_Enabled = true;
    m_Emit = true;
    m_MinSize = m_MaxSize = 0.1f;
    m_MinEnergy = m_MaxEnergy = 3.0f;
    m_MinEmission = m_MaxEmission = 50.0f;
    m_WorldVelocity = m_LocalVelocity = m_RndVelocity = m_TangentVelocity = Vector3f::zero;
    m_EmitterVelocityScale = 0.05f;
    m_AngularVelocity = m_RndAngularVelocity = 0.0f;
    m_RndRotation = false;
    m_UseWorldSpace = true;
    m_OneShot = false;
}

void ParticleEmitter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsActive())
        ResetEmitterPos();
    if (m_OneShot)
        ClearParticles();
    UpdateManagerState();
}

void ParticleEmitter::Deactivate(Orlim::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    m_PrivateInfo.hadEverEmitted = false;
    m_EmittersNode.RemoveFromList();
}

void ParticleEmitter::UpdateManagerState()
{
    const bool active = GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
    if (active && !m_EmittersNode.IsInList())
        gActiveEmitters.push_back(m_EmittersNode);
    else if (!active)
        m_EmittersNode.RemoveFromList();
}

void ParticleEmitter::SetEmit(bool emit)
{
    if (emit == m_Emit)
        return;
    m_Emit = emit;
    UpdateManagerState();
    if (emit)
        ResetEmitterPos();
}

void ParticleEmitter::UpdateAllParticleSystems()
{
    const float dt = GetTimeManager().GetDeltaTime();
    if (dt < 0.0001f)
        return;
    // The next is taken first: an emitter may leave the list during its own step.
    List<ParticleEmitter>::iterator it = gActiveEmitters.begin();
    while (it != gActiveEmitters.end())
    {
        ParticleEmitter* emitter = it.GetNode()->GetData();
        ++it;
        emitter->UpdateParticleSystem(dt);
    }
}

void ParticleEmitter::UpdateParticleSystem(float deltaTime)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || !m_Enabled)
        return;
    m_PrivateInfo.maxEmitterParticleSize = m_MaxSize;
    m_PrivateInfo.maxParticleSize = m_MaxSize;
    m_PrivateInfo.maxEnergy = std::clamp(m_MaxEnergy, 0.0f, kMaxLegacyEnergy);
    m_PrivateInfo.useWorldSpace = m_UseWorldSpace;
    if (m_Emit)
        m_PrivateInfo.hadEverEmitted = true;
    m_PrivateInfo.isEmitting = m_Emit;

    ParticleAnimator* animator = QueryComponent<ParticleAnimator>();
    if (m_Emit && !(animator != nullptr && m_OneShot && m_Particles.empty() && animator->WillAutoDestructIfNoParticles(m_PrivateInfo)))
        TimedEmit(deltaTime);
    if (animator != nullptr)
        animator->UpdateAnimator(m_Particles, m_PrivateInfo, deltaTime);
    if (WorldParticleCollider* collider = QueryComponent<WorldParticleCollider>())
        collider->UpdateParticleCollider(m_Particles, m_PrivateInfo, deltaTime);
    if (ParticleRenderer* renderer = QueryComponent<ParticleRenderer>())
        renderer->UpdateParticleRenderer();
}

void ParticleEmitter::TimedEmit(float deltaTime)
{
    // Summed in double: in float 10 + 0.99999994 is 11, one more than the steady state needs.
    const double target = m_OneShot ? double(std::min(float(kMaxLegacyParticleCount), m_MaxEmission)) + 0.5
                                     : double(std::min(float(kMaxLegacyParticleCount), m_MaxEmission * m_MaxEnergy)) + double(0.99999994f);
    // A stored value that is not a number reserves nothing rather than converting NaN.
    const size_t capacity = target >= 1.0 ? size_t(target) : 0;
    if (capacity > m_Particles.capacity())
        m_Particles.reserve(capacity);

    const float u = gEmitterRand.GetFloat();
    const float rate = u * m_MinEmission + (1.0f - u) * m_MaxEmission;
    const float n = std::min(float(capacity), rate);
    size_t count = 0;
    if (m_OneShot)
        count = m_Particles.empty() && n + 0.5f >= 1.0f ? size_t(n + 0.5f) : 0;
    else
    {
        const float accumulated = n * deltaTime + m_EmissionFrac;
        const float whole = accumulated >= 1.0f ? std::floor(accumulated) : 0.0f;
        count = size_t(std::min(whole, float(kMaxLegacyParticleCount)));
        m_EmissionFrac = accumulated - whole;
        if (!(m_EmissionFrac >= 0.0f && m_EmissionFrac < 1.0f))
            m_EmissionFrac = 0.0f;
    }
    const size_t room = m_Particles.capacity() > m_Particles.size() ? m_Particles.capacity() - m_Particles.size() : 0;
    count = std::min(count, room);

    if (m_UseWorldSpace)
    {
        m_PrevEmitterPos = m_EmitterPos;
        m_EmitterPos = static_cast<Transform*>(GetGameObject().QueryComponentTransform())->GetPosition();
    }
    else
        m_PrevEmitterPos = m_EmitterPos = Vector3f::zero;
    if (count > 0)
        Emit(unsigned(count), CalcInvDeltaTime(deltaTime));
}

void ParticleEmitter::Emit(unsigned count, float invDeltaTime)
{
    if (count == 0)
        return;
    if (m_FirstFrame)
    {
        ResetEmitterPos();
        m_FirstFrame = false;
    }
    const size_t oldSize = m_Particles.size();
    const size_t newSize = std::min(oldSize + count, size_t(kMaxLegacyParticleCount));
    if (newSize == oldSize)
        return;
    Particle zero = {};
    m_Particles.resize(newSize, zero);
    Vector3f offset;
    Matrix3x3f rotation;
    CalcOffsets(offset, rotation, invDeltaTime);
    SetupParticles(m_Particles, offset, rotation, int(oldSize));
}

void ParticleEmitter::CalcOffsets(Vector3f& offset, Matrix3x3f& rotation, float invDeltaTime)
{
    const Transform& transform = *static_cast<Transform*>(GetGameObject().QueryComponentTransform());
    if (m_UseWorldSpace)
    {
        m_EmitterPos = transform.GetPosition();
        QuaternionToMatrix(transform.GetRotation(), rotation);
        offset = rotation.MultiplyVector3(m_LocalVelocity) + m_WorldVelocity +
                 (m_EmitterPos - m_PrevEmitterPos) * (invDeltaTime * m_EmitterVelocityScale);
    }
    else
    {
        rotation = Matrix3x3f::identity;
        offset = m_LocalVelocity + transform.InverseTransformDirection(m_WorldVelocity);
    }
}

void ParticleEmitter::ResetEmitterPos()
{
    m_EmitterPos = m_UseWorldSpace && GetGameObjectPtr() != nullptr
                       ? static_cast<Transform*>(GetGameObject().QueryComponentTransform())->GetPosition()
                       : Vector3f::zero;
    m_PrevEmitterPos = m_EmitterPos;
}

void ParticleEmitter::InitParticleEnergy(Rand& rand, Particle& particle, float deltaTime) const
{
    const float u = rand.GetFloat();
    const float energy = std::clamp(u * m_MinEnergy + (1.0f - u) * m_MaxEnergy, 0.0f, kMaxLegacyEnergy);
    particle.startEnergy = energy;
    // The animator takes this frame's time off again before anything is drawn.
    particle.energy = deltaTime + energy + 0.001f;
}

void ParticleEmitter::Emit(const Vector3f& position, const Vector3f& velocity, float size, float energy, const ColorRGBA32& color, float rotation,
                           float angularVelocity)
{
    if (m_Particles.size() >= size_t(kMaxLegacyParticleCount))
        return;
    Particle p;
    p.position = position;
    p.velocity = velocity;
    p.size = size;
    p.rotation = rotation * kDegreesToRadians;
    p.angularVelocity = angularVelocity * kDegreesToRadians;
    p.energy = energy;
    p.startEnergy = energy;
    p.color = color;
    m_Particles.push_back(p);
    EncapsulateLegacy(m_PrivateInfo.aabb, position);
    UpdateManagerState();
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.clear();
    UpdateManagerState();
}

void ParticleEmitter::ReadParticles(SimpleParticle* out, int first, int count) const
{
    if (first < 0 || count < 0 || size_t(first) + size_t(count) > m_Particles.size())
    {
        ErrorString("Reading out of bounds particles");
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const Particle& p = m_Particles[size_t(first + i)];
        SimpleParticle& s = out[i];
        s.position = p.position;
        s.velocity = p.velocity;
        s.size = p.size;
        s.rotation = p.rotation * 0.5f / 3.14159265358979323846f * 360.0f;
        s.angularVelocity = p.angularVelocity * 0.5f / 3.14159265358979323846f * 360.0f;
        s.energy = p.energy;
        s.startEnergy = p.startEnergy;
        s.color = ColorRGBAf(p.color.r / 255.0f, p.color.g / 255.0f, p.color.b / 255.0f, p.color.a / 255.0f);
    }
}

void ParticleEmitter::WriteParticles(const SimpleParticle* in, int count)
{
    if (count > kMaxLegacyParticleCount)
    {
        ErrorString(Format("You are assigning more than %d particles", int(kMaxLegacyParticleCount)));
        count = kMaxLegacyParticleCount;
    }
    count = std::max(count, 0);
    m_PrivateInfo.aabb = EmptyLegacyParticleBounds();
    m_Particles.resize(size_t(count));
    size_t kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const SimpleParticle& s = in[i];
        EncapsulateLegacy(m_PrivateInfo.aabb, s.position);
        Particle& p = m_Particles[kept];
        p.position = s.position;
        p.velocity = s.velocity;
        p.size = s.size;
        p.rotation = s.rotation * kDegreesToRadians;
        p.angularVelocity = s.angularVelocity * kDegreesToRadians;
        p.energy = s.energy;
        p.startEnergy = std::max(s.energy, s.startEnergy);
        p.color = ColorRGBA32(ColorByteFromFloat(s.color.r), ColorByteFromFloat(s.color.g), ColorByteFromFloat(s.color.b), ColorByteFromFloat(s.color.a));
        if (s.energy > 0.0f)
            ++kept;
    }
    m_Particles.resize(kept);
}
