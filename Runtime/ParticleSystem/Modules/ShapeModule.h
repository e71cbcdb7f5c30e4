#pragma once

// The emitter shape. Its shapes, stored settings and mesh emission come with the shape
// module's own work; what is here is its generator, seeded on load right after the
// initial module's, so that seedless systems draw their global seeds in the same order.

#include "Runtime/Math/Random.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

struct ParticleSystemReadOnlyState;

class ShapeModule : public ParticleSystemModule
{
public:
    ShapeModule() : ParticleSystemModule(true) {}

    static const char* GetTypeString() { return "ShapeModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        ParticleSystemModule::Transfer(transfer);
    }
    void CheckConsistency() {}

    void AwakeFromLoad(const ParticleSystemReadOnlyState& roState) { ResetSeed(roState); }
    void ResetSeed(const ParticleSystemReadOnlyState& roState);
    Rand& GetRandom() { return m_Random; }

private:
    Rand m_Random;
};
