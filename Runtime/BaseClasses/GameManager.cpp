/*
 * Registers the three abstract manager bases, each with a register callback alone, and takes a
 * dying manager out of the manager context. The clean-up compares pointers slot by slot, so a
 * manager need not know its own slot.
 */
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(GameManager)
ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(GlobalGameManager)
ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(LevelGameManager)

void RegisterClass_GameManager()
{
    RegisterInitializeClassCallback(GameManager::GetClassIDStatic(), &GameManager::RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterClass_GlobalGameManager()
{
    RegisterInitializeClassCallback(GlobalGameManager::GetClassIDStatic(), &GlobalGameManager::RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterClass_LevelGameManager()
{
    RegisterInitializeClassCallback(LevelGameManager::GetClassIDStatic(), &LevelGameManager::RegisterClass, nullptr, nullptr, nullptr);
}

void GameManager::MainThreadCleanup()
{
    // Runs on after a match: a manager found in two slots must leave both, or one would dangle.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        if (GetManagerFromContext(slot) == this)
            SetManagerPtrInContext(slot, nullptr);
    }
    Super::MainThreadCleanup();
}
