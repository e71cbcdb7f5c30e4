#include "Runtime/ParticlesLegacy/ParticleAnimator.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(ParticleAnimator, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ParticleAnimator)

namespace
{
Rand gParticleAnimRand(2);

void ResetAnimatorRandAfterLoad(const std::string&, AwakeFromLoadQueue&, int)
{
    ParticleAnimator::ResetRandSeed();
}

// The two keys' words blended by f of 255, two channels at a time.
uint32_t BlendColorWords(uint32_t a, uint32_t b, uint32_t f)
{
    const uint32_t lo = (((((b & 0x00FF00FFu) - (a & 0x00FF00FFu)) * f) >> 8) + (a & 0x00FF00FFu)) & 0x00FF00FFu;
    const uint32_t hi = (((((b >> 8) & 0x00FF00FFu) - ((a & 0xFF00FF00u) >> 8)) * f) + (a & 0xFF00FF00u)) & 0xFF00FF00u;
    return hi | lo;
}

uint8_t AnimatorColorByte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}
}

void ParticleAnimator::ResetRandSeed()
{
    gParticleAnimRand.SetSeed(2);
}

ParticleAnimator::ParticleAnimator(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_Autodestruct(kAutoDestructOff)
{
    Reset();
}

void ParticleAnimator::InitializeClass()
{
    GlobalCallbacks::Get().afterLoadedSceneAwake.Register(&ResetAnimatorRandAfterLoad);
}

void ParticleAnimator::CleanupClass()
{
    GlobalCallbacks::Get().afterLoadedSceneAwake.Unregister(&ResetAnimatorRandAfterLoad);
}

void ParticleAnimator::Reset()
{
    Super::Reset();
    m_DoesAnimateColor = true;
    const uint8_t alphas[kColorKeys] = {10, 180, 255, 180, 10};
    for (int i = 0; i < kColorKeys; ++i)
        m_ColorAnimation[i] = ColorRGBA32(255, 255, 255, alphas[i]);
    m_WorldRotationAxis = m_LocalRotationAxis = m_RndForce = m_Force = Vector3f::zero;
    m_SizeGrow = 0.0f;
    m_Damping = 1.0f;
    m_StopSimulation = false;
    m_Autodestruct = kAutoDestructOff;
}

bool ParticleAnimator::WillAutoDestructIfNoParticles(const PrivateParticleInfo& info) const
{
    return m_Autodestruct != kAutoDestructOff && IsWorldPlaying() &&
           (m_Autodestruct == kAutoDestructArmed || (info.hadEverEmitted && !info.isEmitting));
}

void ParticleAnimator::UpdateAnimator(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime)
{
    if (particles.empty())
    {
        if (WillAutoDestructIfNoParticles(info) && GetGameObjectPtr() != nullptr)
            DestroyObjectDelayed(&GetGameObject(), -100.0f);
        return;
    }
    if (m_Autodestruct == kAutoDestructOn)
        m_Autodestruct = kAutoDestructArmed;
    if (m_StopSimulation)
        return;
    info.aabb = EmptyLegacyParticleBounds();
    UpdateParticles(particles, info, deltaTime);
    info.maxParticleSize = m_SizeGrow >= 0.0f ? info.maxEmitterParticleSize * std::pow(1.0f + m_SizeGrow, info.maxEnergy)
                                              : info.maxEmitterParticleSize;
}

void ParticleAnimator::UpdateParticles(ParticleArray& particles, PrivateParticleInfo& info, float dt) const
{
    const Vector3f forceStep = m_Force * dt;
    const Vector3f rndStep = m_RndForce * dt;
    const Transform& transform = *static_cast<Transform*>(GetGameObject().QueryComponentTransform());
    const Vector3f axis = info.useWorldSpace ? m_WorldRotationAxis + transform.TransformDirection(m_LocalRotationAxis)
                                             : m_LocalRotationAxis + transform.InverseTransformDirection(m_WorldRotationAxis);
    const Vector3f a = axis * dt;
    const float dampStep = std::pow(m_Damping, dt);
    // A growth below -1 has no real power: the particles keep their size.
    const float sizeStep = m_SizeGrow > -1.0f ? std::pow(1.0f + m_SizeGrow, dt) : 1.0f;

    size_t count = particles.size();
    for (size_t i = 0; i < count;)
    {
        Particle& p = particles[i];
        p.energy -= dt;
        if (!(p.energy > 0.0f))
        {
            particles[i] = particles[count - 1];
            --count;
            continue;
        }
        if (m_DoesAnimateColor)
        {
            const float ratio = p.startEnergy > 0.0f ? 4.0f * p.energy / p.startEnergy : 0.0f;
            const float t = std::clamp(ratio, 0.0f, 4.0f - 0.00001f);
            const int key = int(t);
            const uint32_t f = uint32_t((t - float(key)) * 255.0f + 0.5f);
            // Keys in reverse: a newborn particle shows the first key.
            const uint32_t from = m_ColorAnimation[kColorKeys - 1 - key].GetWord();
            const uint32_t to = m_ColorAnimation[kColorKeys - 2 - key].GetWord();
            p.color = ColorRGBA32(BlendColorWords(from, to, f));
        }
        const float u1 = gParticleAnimRand.GetFloat();
        const float u2 = gParticleAnimRand.GetFloat();
        const float u3 = gParticleAnimRand.GetFloat();
        Vector3f v = p.velocity * dampStep + forceStep +
                     Vector3f(rndStep.x * (1.0f - 2.0f * u1), rndStep.y * (1.0f - 2.0f * u2), rndStep.z * (1.0f - 2.0f * u3));
        v = v + Vector3f(a.y * v.z - a.z * v.y, a.z * v.x - a.x * v.z, a.x * v.y - a.y * v.x);
        p.velocity = v;
        p.position += v * dt;
        p.size *= sizeStep;
        EncapsulateLegacy(info.aabb, p.position);
        p.rotation += p.angularVelocity * dt;
        ++i;
    }
    particles.resize(count);
}

void ParticleAnimator::GetColorAnimation(ColorRGBAf* out) const
{
    for (int i = 0; i < kColorKeys; ++i)
    {
        const ColorRGBA32& c = m_ColorAnimation[i];
        out[i] = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    }
}

void ParticleAnimator::SetColorAnimation(const ColorRGBAf* in)
{
    for (int i = 0; i < kColorKeys; ++i)
        m_ColorAnimation[i] = ColorRGBA32(AnimatorColorByte(in[i].r), AnimatorColorByte(in[i].g), AnimatorColorByte(in[i].b), AnimatorColorByte(in[i].a));
}

void RegisterClass_ParticleAnimator()
{
    RegisterInitializeClassCallback(ParticleAnimator::kClassID, &ParticleAnimator::RegisterClass, &ParticleAnimator::InitializeClass, nullptr,
                                    &ParticleAnimator::CleanupClass);
}
