/*
 * Adds an ellipsoid shape to the general emitter by overriding SetupParticles, which sets up new
 * particles one at a time through SetupParticle. The shape comes from two serialized values, the
 * axes and the hollow part.
 */
#pragma once

// Spawns legacy particles inside an ellipsoid shell around the emitter's path.

#include "Runtime/ParticlesLegacy/ParticleEmitter.h"

class EllipsoidParticleEmitter : public ParticleEmitter
{
    ORLIM_DECLARE_OBJECT_CLASS(EllipsoidParticleEmitter, ParticleEmitter, 15)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    EllipsoidParticleEmitter(MemLabelId label, ObjectCreationMode mode);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();
    static void CleanupClass();
    void Reset() override;

    void SetupParticles(ParticleArray& particles, const Vector3f& velocityOffset, const Matrix3x3f& rotation, int firstIndex) override;
    void SetupParticle(Particle& particle, const Vector3f& velocityOffset, const Matrix3x3f& rotation, float deltaTime);

    const Vector3f& GetEllipsoid() const { return m_Ellipsoid; }
    void SetEllipsoid(const Vector3f& value) { m_Ellipsoid = value; }
    float GetMinEmitterRange() const { return m_MinEmitterRange; }
    void SetMinEmitterRange(float value) { m_MinEmitterRange = value; }

    static void ResetEllipsoidEmitterRand();

private:
    // Half-lengths along the emitter's own axes, applied before the rotation; (1, 1, 1) is a
    // sphere of radius 1.
    Vector3f m_Ellipsoid;
    // Share of the volume left empty in the middle, from 0 for a filled ellipsoid to 1 for the
    // surface alone.
    float m_MinEmitterRange;
};

template<class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    // The base's fields come first, and the order of these calls is the order in the data, so
    // reading and writing share it.
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid", kDontAnimate);
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}
