#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemUtils.h"

void ShapeModule::ResetSeed(const ParticleSystemReadOnlyState& roState)
{
    m_Random.SetSeed(roState.randomSeed != 0 ? roState.randomSeed : GetGlobalRandomSeed());
}
