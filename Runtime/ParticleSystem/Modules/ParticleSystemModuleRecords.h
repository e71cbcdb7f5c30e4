#pragma once

// The modules whose simulation is still to come: each keeps its stored "enabled" flag.

#include "Runtime/ParticleSystem/ParticleSystemModule.h"

ORLIM_PARTICLE_MODULE_RECORD(ExternalForcesModule)
