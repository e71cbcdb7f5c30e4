#pragma once

// The collision module as the frame update sees it: whether it collides with the
// world, at which quality, and whether scripts hear of the hits. Its collision step
// and the rest of its stored record come with the collision module's own work.

#include "Runtime/ParticleSystem/ParticleSystemModule.h"

enum ParticleSystemCollisionType
{
    kCollisionTypePlanes = 0,
    kCollisionTypeWorld = 1,
};

class CollisionModule : public ParticleSystemModule
{
public:
    CollisionModule() : ParticleSystemModule(false) {}

    static const char* GetTypeString() { return "CollisionModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { ParticleSystemModule::Transfer(transfer); }
    void CheckConsistency() {}

    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality) { m_Quality = quality; }
    bool GetUsesCollisionMessages() const { return m_CollisionMessages; }
    void SetUsesCollisionMessages(bool uses) { m_CollisionMessages = uses; }

private:
    int m_Type = kCollisionTypePlanes;
    int m_Quality = 0;
    bool m_CollisionMessages = false;
};
