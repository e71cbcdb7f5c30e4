#include "Runtime/Modules/ModuleManager.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Modules/ModuleRegistration.h"

namespace
{
    ModuleManager* s_ModuleManager = nullptr;

    template<class Func>
    int AddToFirstFreeSlot(Func (&slots)[ModuleManager::kMaxModuleCount], Func function)
    {
        for (int i = 0; i < ModuleManager::kMaxModuleCount; ++i)
        {
            if (slots[i] == nullptr)
            {
                slots[i] = function;
                return i;
            }
        }
        return ModuleManager::kMaxModuleCount;
    }

    template<class Func, class... Args>
    void CallEverySetSlot(Func (&slots)[ModuleManager::kMaxModuleCount], Args&... args)
    {
        for (Func function : slots)
        {
            if (function != nullptr)
                function(args...);
        }
    }
}

ModuleManager& ModuleManager::Get()
{
    if (s_ModuleManager == nullptr)
    {
        void* memory = ORLIM_MALLOC_ALIGNED(kMemManager, sizeof(ModuleManager), 16);
        memset(memory, 0, sizeof(ModuleManager));
        s_ModuleManager = static_cast<ModuleManager*>(memory);
    }
    return *s_ModuleManager;
}

void ModuleManager::Load()
{
    if (m_Loaded)
        return;
    RegisterStaticallyLinkedModules();
    CallEverySetSlot(m_LoadCallbacks, *this);
    m_Loaded = true;
}

int ModuleManager::AddInitCallback(ModuleLoadFunc function)
{
    return AddToFirstFreeSlot(m_LoadCallbacks, function);
}

void ModuleManager::AddEngineInitialize(EngineInitializeFunc function) { AddToFirstFreeSlot(m_EngineInitialize, function); }
void ModuleManager::AddClassRegistration(RegisterClassesFunc function) { AddToFirstFreeSlot(m_ClassRegistration, function); }
void ModuleManager::AddICallRegistration(RegisterICallsFunc function) { AddToFirstFreeSlot(m_ICallRegistration, function); }
void ModuleManager::AddEngineCleanup(EngineCleanupFunc function) { AddToFirstFreeSlot(m_EngineCleanup, function); }

void ModuleManager::CallEngineInitialize()
{
    Load();
    CallEverySetSlot(m_EngineInitialize);
}

void ModuleManager::CallClassRegistration(ClassRegistrationContext& context)
{
    Load();
    CallEverySetSlot(m_ClassRegistration, context);
}

void ModuleManager::CallICallRegistration()
{
    Load();
    CallEverySetSlot(m_ICallRegistration);
}

void ModuleManager::CallEngineCleanup()
{
    Load();
    CallEverySetSlot(m_EngineCleanup);
}
