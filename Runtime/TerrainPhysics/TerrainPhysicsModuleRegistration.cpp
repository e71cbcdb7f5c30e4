// Registration of the TerrainPhysics module with the engine core.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Interfaces/ITerrainPhysics.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/TerrainPhysics/TerrainCollider.h"

namespace
{
// What the terrain manager asks of terrain physics for the terrain objects it makes.
class TerrainPhysicsModule : public ITerrainPhysics
{
public:
    void AttachTerrainCollider(Orlim::GameObject& gameObject, Object* terrainData) override
    {
        // When the component can't be added, nothing more happens. Otherwise setting the data also
        // builds the shape, as SetTerrainData calls Create for a new ID.
        if (TerrainCollider* collider = static_cast<TerrainCollider*>(AddComponent(gameObject, "TerrainCollider")))
            collider->SetTerrainData(terrainData != nullptr ? terrainData->GetInstanceID() : 0);
    }
    // The cast is unchecked, so callers must pass a collider that is a TerrainCollider.
    Object* GetTerrainColliderData(const Collider& collider) override { return static_cast<const TerrainCollider&>(collider).GetTerrainData(); }
    void RecreateTerrainCollider(TerrainCollider& collider) override { collider.Create(nullptr); }
};

// Owned here: made in InitializeModule_TerrainPhysics and deleted in CleanupModule_TerrainPhysics.
TerrainPhysicsModule* s_Module = nullptr;
}

void RegisterModuleClasses_TerrainPhysics(ClassRegistrationContext&)
{
    RegisterClass_TerrainCollider();
}

void InitializeModule_TerrainPhysics()
{
    s_Module = ORLIM_NEW(TerrainPhysicsModule, kMemTerrainPhysics)();
    SetITerrainPhysics(s_Module);
}

void CleanupModule_TerrainPhysics()
{
    // Withdrawn before the delete, so the interface never points at a destroyed module.
    SetITerrainPhysics(nullptr);
    if (s_Module != nullptr)
        ORLIM_DELETE(s_Module, kMemTerrainPhysics);
}
