#pragma once

// Start-up registration of every engine class: the per-class callback vector that
// RegisterAllClasses fills, and the registration functions of every class.

#include <cstdint>
#include "Runtime/BaseClasses/ClassTable.h"

// Handed to the modules' class registration functions; carries nothing in this player.
struct ClassRegistrationContext {};

typedef void (*ClassCallbackFunction)();

struct RegisterClassCallbackStruct
{
    ClassCallbackFunction registerClass;
    ClassCallbackFunction initializeClass;
    ClassCallbackFunction postInitializeClass;
    ClassCallbackFunction cleanupClass;
};

void RegisterInitializeClassCallback(int classID, ClassCallbackFunction registerClass, ClassCallbackFunction initializeClass,
                                     ClassCallbackFunction postInitializeClass, ClassCallbackFunction cleanupClass);
// The recorded callbacks of a class, or null when it has none.
const RegisterClassCallbackStruct* GetRegisterClassCallbacks(int classID);

void RegisterAllClasses();
void ValidateRegisteredClassID(ClassRegistrationContext& context, int classID, const char* name);

// Number of bits needed to hold a non-negative value: 0 for 0, 9 for 302.
int bitsRequired(uint32_t value);

#define ORLIM_DECLARE_REGISTER_CLASS(classID, name, base, isAbstract, isSealed, registeredBy, code) void RegisterClass_##name();
ORLIM_CLASS_TABLE(ORLIM_DECLARE_REGISTER_CLASS)
#undef ORLIM_DECLARE_REGISTER_CLASS

// Class registration hooks of the statically linked modules.
#define ORLIM_STATIC_MODULES(ORLIM_MODULE) \
    ORLIM_MODULE(UI) ORLIM_MODULE(QNET) ORLIM_MODULE(NScreen) ORLIM_MODULE(Animation) ORLIM_MODULE(ParticleSystem) \
    ORLIM_MODULE(ParticlesLegacy) ORLIM_MODULE(Terrain) ORLIM_MODULE(AI) ORLIM_MODULE(TerrainPhysics) ORLIM_MODULE(Physics) \
    ORLIM_MODULE(Physics2D) ORLIM_MODULE(Audio) ORLIM_MODULE(TextRendering) ORLIM_MODULE(Umbra) ORLIM_MODULE(VR)

#define ORLIM_DECLARE_MODULE_CLASSES(name) void RegisterModuleClasses_##name(ClassRegistrationContext& context);
ORLIM_STATIC_MODULES(ORLIM_DECLARE_MODULE_CLASSES)
#undef ORLIM_DECLARE_MODULE_CLASSES
