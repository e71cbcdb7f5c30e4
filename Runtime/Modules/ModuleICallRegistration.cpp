// The modules' call registration: each runs its module's binding objects in order.
#include "Runtime/Modules/ModuleBindings.h"
#include "Runtime/Modules/ModuleRegistration.h"

#define ORLIM_CALL_EXPORT(object) Export##object##Bindings();
#define ORLIM_DEFINE_MODULE_ICALLS(module) \
    void RegisterModuleICalls_##module() { ORLIM_MODULE_BINDINGS_##module(ORLIM_CALL_EXPORT) }
ORLIM_STATICALLY_LINKED_MODULES(ORLIM_DEFINE_MODULE_ICALLS)
#undef ORLIM_DEFINE_MODULE_ICALLS
#undef ORLIM_CALL_EXPORT

// A binding object whose calls have not landed registers nothing; the object's
// generated export function replaces this one at link time.
#define ORLIM_DEFINE_EMPTY_EXPORT(object) __attribute__((weak)) void Export##object##Bindings() {}
ORLIM_ALL_MODULE_BINDINGS(ORLIM_DEFINE_EMPTY_EXPORT)
#undef ORLIM_DEFINE_EMPTY_EXPORT
