#pragma once

// Lets the legacy particles of the emitter beside it bounce off the physics world: one
// ray per moving particle along its step; on a hit the velocity is reflected and damped,
// the particle set on the surface, life taken off and spent or slow particles killed.

#include <cstdint>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ParticlesLegacy/LegacyParticle.h"
#include "Runtime/Serialize/SerializeUtility.h"

class WorldParticleCollider : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(WorldParticleCollider, Orlim::Component, 76)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    WorldParticleCollider(MemLabelId label, ObjectCreationMode mode);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass() {}
    static void CleanupClass() {}
    void Reset() override;

    void UpdateParticleCollider(ParticleArray& particles, PrivateParticleInfo& info, float deltaTime);

    float GetBounceFactor() const { return m_BounceFactor; }
    void SetBounceFactor(float value) { m_BounceFactor = value; }
    float GetCollisionEnergyLoss() const { return m_CollisionEnergyLoss; }
    void SetCollisionEnergyLoss(float value) { m_CollisionEnergyLoss = value; }
    uint32_t GetCollidesWith() const { return m_CollidesWith; }
    void SetCollidesWith(uint32_t mask) { m_CollidesWith = mask; }
    bool GetSendCollisionMessage() const { return m_SendCollisionMessage; }
    void SetSendCollisionMessage(bool value) { m_SendCollisionMessage = value; }
    float GetMinKillVelocity() const { return m_MinKillVelocity; }
    void SetMinKillVelocity(float value) { m_MinKillVelocity = value; }

private:
    float m_BounceFactor;
    float m_CollisionEnergyLoss;
    uint32_t m_CollidesWith;
    bool m_SendCollisionMessage;
    float m_MinKillVelocity;
};
