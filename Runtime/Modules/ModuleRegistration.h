#pragma once

// The modules linked into the player. Each module's RegisterModule_ function enters
// its four hooks with the module manager; the hooks themselves belong to the module.

struct ClassRegistrationContext;

#define ORLIM_STATICALLY_LINKED_MODULES(X) \
    X(UI) X(QNET) X(NScreen) X(Animation) X(ParticleSystem) X(ParticlesLegacy) X(Terrain) X(AI) \
    X(TerrainPhysics) X(Physics) X(Physics2D) X(Audio) X(TextRendering) X(Umbra) X(VR) X(GI)

#define ORLIM_DECLARE_MODULE(name) \
    void RegisterModule_##name(); \
    void RegisterModuleClasses_##name(ClassRegistrationContext& context); \
    void RegisterModuleICalls_##name(); \
    void InitializeModule_##name(); \
    void CleanupModule_##name();
ORLIM_STATICALLY_LINKED_MODULES(ORLIM_DECLARE_MODULE)
#undef ORLIM_DECLARE_MODULE

void RegisterStaticallyLinkedModules();
