// Registration of the Terrain module with the engine core.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Terrain/TerrainManager.h"

namespace
{
    TerrainManager* s_TerrainManager = nullptr;

    GlobalCallbacks::SceneLoadCallbacks& AdditiveLoadHooks() { return GlobalCallbacks::Get().beforeLoadedSceneAwake; }
}

TerrainManager* GetTerrainManager()
{
    return s_TerrainManager;
}

void RegisterModuleClasses_Terrain(ClassRegistrationContext&)
{
    RegisterClass_TerrainData();
    RegisterClass_Terrain();
    RegisterClass_Tree();
}

void InitializeModule_Terrain()
{
    // Before the loaded objects wake: the lightmap settings append the scene's lightmaps
    // after the awake, and the terrains move by the count from before that. The hook stays
    // after clean-up; a module started again keeps one entry.
    AdditiveLoadHooks().Unregister(&TerrainManager::PostLoadSceneAdditiveStatic);
    AdditiveLoadHooks().Register(&TerrainManager::PostLoadSceneAdditiveStatic);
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
