#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(GameManager)
ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(GlobalGameManager)

void RegisterClass_GameManager()
{
    RegisterInitializeClassCallback(GameManager::GetClassIDStatic(), &GameManager::RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterClass_GlobalGameManager()
{
    RegisterInitializeClassCallback(GlobalGameManager::GetClassIDStatic(), &GlobalGameManager::RegisterClass, nullptr, nullptr, nullptr);
}
