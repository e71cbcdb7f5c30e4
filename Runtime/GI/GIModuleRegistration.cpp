// Registration of the GI module with the engine core.
#include "Runtime/GI/GISceneManager.h"
#include "Runtime/Modules/ModuleRegistration.h"

void InitializeModule_GI()
{
    GISceneManager::InitializeClass();
}

void CleanupModule_GI()
{
    GISceneManager::CleanupClass();
}
