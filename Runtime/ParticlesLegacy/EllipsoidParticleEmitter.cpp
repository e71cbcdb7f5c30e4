/*
 * Gives each new particle its start state: a position in an ellipsoid shell around a point on the
 * emitter's path, a velocity, a spin and a size. SetupParticles walks the new end of the array,
 * calls SetupParticle for each entry and grows the bounds. Emitters of this class draw from one
 * shared generator, which goes back to its fixed seed after a scene load, so results depend on the
 * order and number of draws.
 */
#include "Runtime/ParticlesLegacy/EllipsoidParticleEmitter.h"

#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(EllipsoidParticleEmitter, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(EllipsoidParticleEmitter)

namespace
{
const float kTwoPi = 2.0f * 3.14159265358979323846f;
Rand gEllipsoidEmitterRand(3);

void ResetEllipsoidRandAfterLoad(const std::string&, AwakeFromLoadQueue&, int)
{
    EllipsoidParticleEmitter::ResetEllipsoidEmitterRand();
}

Vector3f SafeNormalize(const Vector3f& v)
{
    // A point at or very near the centre has no usable direction; it gives zero instead of a
    // division by almost zero.
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.00001f ? v / length : Vector3f::zero;
}

// A point of the unit sphere's shell scaled per axis: c the height, phi the turn, rho the radius.
Vector3f EllipsoidPoint(float c, float phi, float rho, const Vector3f& axes)
{
    // The lower limit of 0 keeps rounding from handing the root a negative number, which would
    // give NaN.
    const float r = std::sqrt(std::max(0.0f, 1.0f - c * c));
    return Vector3f(r * std::cos(phi) * axes.x, r * std::sin(phi) * axes.y, c * axes.z) * rho;
}
}

void EllipsoidParticleEmitter::ResetEllipsoidEmitterRand()
{
    // Must stay equal to the seed in the definition, or a run after a load would differ from a
    // fresh start.
    gEllipsoidEmitterRand.SetSeed(3);
}

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
    Reset();
}

void EllipsoidParticleEmitter::Reset()
{
    Super::Reset();
    m_Ellipsoid = Vector3f(1, 1, 1);
    m_MinEmitterRange = 0.0f;
}

void EllipsoidParticleEmitter::InitializeClass()
{
    GlobalCallbacks::Get().afterLoadedSceneAwake.Register(&ResetEllipsoidRandAfterLoad);
}

void EllipsoidParticleEmitter::CleanupClass()
{
    // Removes the callback registered in InitializeClass, so the two have to name the same
    // function.
    GlobalCallbacks::Get().afterLoadedSceneAwake.Unregister(&ResetEllipsoidRandAfterLoad);
}

void EllipsoidParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocityOffset, const Matrix3x3f& rotation, int firstIndex)
{
    const float dt = GetTimeManager().GetDeltaTime();
    // Entries before firstIndex belong to living particles and stay untouched. If firstIndex
    // equals the size, nothing happens.
    for (size_t i = size_t(firstIndex); i < particles.size(); ++i)
    {
        SetupParticle(particles[i], velocityOffset, rotation, dt);
        EncapsulateLegacy(m_PrivateInfo.aabb, particles[i].position);
    }
}

void EllipsoidParticleEmitter::SetupParticle(Particle& p, const Vector3f& offset, const Matrix3x3f& rotation, float dt)
{
    Rand& rand = gEllipsoidEmitterRand;
    InitParticleEnergy(rand, p, dt);
    p.position = m_PrevEmitterPos;
    p.position += offset * ((1.0f - rand.GetFloat()) * dt);
    p.position += (m_EmitterPos - m_PrevEmitterPos) * rand.GetFloat();

    // An evenly spread height with an evenly spread turn covers the sphere uniformly; an even
    // spread of the polar angle would crowd the poles.
    const float c = 1.0f - 2.0f * rand.GetFloat();
    const float phi = (1.0f - rand.GetFloat()) * kTwoPi;
    const float u5 = rand.GetFloat();
    // The cube root spreads points evenly by volume. A range of 0 fills the ellipsoid, 1 leaves
    // only the surface, and 0.5 gives radii from cbrt(0.5), about 0.79, to 1, so the setting is a
    // share of volume and not a radius.
    const float rho = std::cbrt(u5 * m_MinEmitterRange + (1.0f - u5));
    const Vector3f o = EllipsoidPoint(c, phi, rho, m_Ellipsoid);
    p.position += rotation.MultiplyVector3(o);

    p.velocity = offset;
    const float c2 = 1.0f - 2.0f * rand.GetFloat();
    const float psi = (1.0f - rand.GetFloat()) * kTwoPi;
    const float rho2 = std::cbrt(rand.GetFloat());
    p.velocity += rotation.MultiplyVector3(EllipsoidPoint(c2, psi, rho2, m_RndVelocity));

    // This direction is perpendicular to o: for o = (1, 0, 0) it is (0, 0, -1), so the x setting
    // turns particles around the y axis.
    p.velocity += rotation.MultiplyVector3(SafeNormalize(Vector3f(o.z, 0.0f, -o.x)) * m_TangentVelocity.x);
    p.velocity += rotation.MultiplyVector3(SafeNormalize(Vector3f(o.x, 0.0f, -o.y)) * m_TangentVelocity.y);
    // The z setting pushes outwards, along the line from the centre to the spawn point.
    p.velocity += rotation.MultiplyVector3(SafeNormalize(o) * m_TangentVelocity.z);

    // With random rotation off no number is drawn, which shifts the later draws of the shared
    // sequence.
    p.rotation = m_RndRotation ? (1.0f - rand.GetFloat()) * kTwoPi : 0.0f;
    // Converts degrees to radians: 90 with no random part becomes 90 / 360 * 2 pi, about 1.571.
    p.angularVelocity = (m_AngularVelocity + m_RndAngularVelocity * (1.0f - 2.0f * rand.GetFloat())) / 360.0f * kTwoPi;
    p.color = ColorRGBA32(255, 255, 255, 255);
    const float u = rand.GetFloat();
    p.size = u * m_MinSize + (1.0f - u) * m_MaxSize;
}

void RegisterClass_EllipsoidParticleEmitter()
{
    RegisterInitializeClassCallback(EllipsoidParticleEmitter::kClassID, &EllipsoidParticleEmitter::RegisterClass,
                                    &EllipsoidParticleEmitter::InitializeClass, nullptr, &EllipsoidParticleEmitter::CleanupClass);
}

void RegisterClass_ParticleEmitter()
{
    RegisterInitializeClassCallback(ParticleEmitter::kClassID, &ParticleEmitter::RegisterClass, &ParticleEmitter::InitializeClass, nullptr,
                                    &ParticleEmitter::CleanupClass);
}
