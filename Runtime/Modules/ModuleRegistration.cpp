#include "Runtime/Modules/ModuleRegistration.h"

#include "Runtime/Modules/ModuleManager.h"

#define ORLIM_DEFINE_MODULE_REGISTRATION(name) \
    void RegisterModule_##name() \
    { \
        ModuleManager& manager = ModuleManager::Get(); \
        manager.AddClassRegistration(RegisterModuleClasses_##name); \
        manager.AddICallRegistration(RegisterModuleICalls_##name); \
        manager.AddEngineInitialize(InitializeModule_##name); \
        manager.AddEngineCleanup(CleanupModule_##name); \
    }
ORLIM_STATICALLY_LINKED_MODULES(ORLIM_DEFINE_MODULE_REGISTRATION)
#undef ORLIM_DEFINE_MODULE_REGISTRATION

// A module whose code is not in the build keeps these empty hooks; the module's own
// definitions replace them at link time. Call registration is in
// ModuleICallRegistration.cpp.
#define ORLIM_DEFINE_DEFAULT_MODULE_HOOKS(name) \
    __attribute__((weak)) void RegisterModuleClasses_##name(ClassRegistrationContext&) {} \
    __attribute__((weak)) void InitializeModule_##name() {} \
    __attribute__((weak)) void CleanupModule_##name() {}
ORLIM_STATICALLY_LINKED_MODULES(ORLIM_DEFINE_DEFAULT_MODULE_HOOKS)
#undef ORLIM_DEFINE_DEFAULT_MODULE_HOOKS

void RegisterStaticallyLinkedModules()
{
#define ORLIM_CALL_MODULE_REGISTRATION(name) RegisterModule_##name();
    ORLIM_STATICALLY_LINKED_MODULES(ORLIM_CALL_MODULE_REGISTRATION)
#undef ORLIM_CALL_MODULE_REGISTRATION
}
