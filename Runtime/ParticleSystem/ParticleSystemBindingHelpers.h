#pragma once

// The receiver check of the particle system's script calls. Systems may be in their
// update jobs while scripts run: a call that reads or changes a system waits for
// them, then tests the receiver again, since a job may not outlive its system.

#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Scripting/Scripting.h"

#define ORLIM_SYNCED_SELF_OR_RETURN(var, self, ...)    \
    {                                                  \
        ORLIM_SELF_OR_RETURN(first, self, __VA_ARGS__) \
        (void)first;                                   \
    }                                                  \
    ParticleSystem::SyncJobs();                        \
    ORLIM_SELF_OR_RETURN(var, self, __VA_ARGS__)
