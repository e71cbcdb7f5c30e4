// Registration of the Umbra module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Umbra/UmbraModule.h"

void RegisterModuleClasses_Umbra(ClassRegistrationContext&)
{
    RegisterClass_SceneSettings();
}

void InitializeModule_Umbra()
{
    SetIUmbra(ORLIM_NEW(UmbraModule, kMemCulling));
}

void CleanupModule_Umbra()
{
    IUmbra* module = GetIUmbra();
    // The pointer is withdrawn before the module is destroyed, so that GetIUmbra does not hand out
    // a deleted object during the deletion.
    SetIUmbra(nullptr);
    ORLIM_DELETE(module, kMemCulling);
}
