// Registration of the Terrain module with the engine core.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Terrain/TerrainManager.h"

namespace
{
    TerrainManager* s_TerrainManager = nullptr;
}

TerrainManager* GetTerrainManager()
{
    return s_TerrainManager;
}

void RegisterModuleClasses_Terrain(ClassRegistrationContext&)
{
    RegisterClass_TerrainData();
    RegisterClass_Tree();
    RegisterClass_Terrain();
}

void InitializeModule_Terrain()
{
    s_TerrainManager = ORLIM_NEW(TerrainManager, kMemTerrain)();
    SetITerrainManager(s_TerrainManager);
}

void CleanupModule_Terrain()
{
    SetITerrainManager(nullptr);
    if (s_TerrainManager != nullptr)
        ORLIM_DELETE(s_TerrainManager, kMemTerrain);
    s_TerrainManager = nullptr;
}
