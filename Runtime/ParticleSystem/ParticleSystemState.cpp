#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include <algorithm>

void ParticleSystemReadOnlyState::CheckConsistency()
{
    lengthInSec = std::clamp(lengthInSec, 0.1f, 100000.0f);
    startDelay = std::max(startDelay, 0.0f);
    speed = std::max(speed, 0.0f);
}

void ParticleSystemState::Tick(const ParticleSystemReadOnlyState& roState, float dt)
{
    t += dt;
    for (SubEmitterEmitCommand& command : subEmitterCommands)
        command.timeAlive += dt;
    if (roState.looping)
    {
        // One wrap per call: a step longer than the period leaves the rest to the next one.
        if (t > roState.lengthInSec)
        {
            t -= roState.lengthInSec;
            numLoops++;
        }
    }
    else
        t = std::min(roState.lengthInSec, t);
}

void ParticleSystemState::Restart()
{
    t = 0.0f;
    numLoops = 0;
    invalidateProcedural = false;
    accumulatedDt = 0.0f;
    emissionState.Clear();
}

void ParticleSystemState::ClearSubEmitterCommandBuffer()
{
    for (dynamic_array<ParticleSystemSubEmitterData>& data : subEmitterData)
    {
        dynamic_array<ParticleSystemSubEmitterData> empty(kMemTempAlloc);
        data.swap(empty);
    }
    dynamic_array<SubEmitterEmitCommand> none(kMemTempAlloc);
    subEmitterCommands.swap(none);
    subEmitterCommandCapacity = 0;
}
