#pragma once

// The modules whose simulation is still to come: each keeps its stored "enabled" flag.

#include "Runtime/ParticleSystem/ParticleSystemModule.h"

ORLIM_PARTICLE_MODULE_RECORD(SizeModule)
ORLIM_PARTICLE_MODULE_RECORD(RotationModule)
ORLIM_PARTICLE_MODULE_RECORD(ColorModule)
ORLIM_PARTICLE_MODULE_RECORD(UVModule)
ORLIM_PARTICLE_MODULE_RECORD(VelocityModule)
ORLIM_PARTICLE_MODULE_RECORD(ForceModule)
ORLIM_PARTICLE_MODULE_RECORD(ExternalForcesModule)
ORLIM_PARTICLE_MODULE_RECORD(ClampVelocityModule)
ORLIM_PARTICLE_MODULE_RECORD(SizeBySpeedModule)
ORLIM_PARTICLE_MODULE_RECORD(RotationBySpeedModule)
ORLIM_PARTICLE_MODULE_RECORD(ColorBySpeedModule)
ORLIM_PARTICLE_MODULE_RECORD(SubModule)
