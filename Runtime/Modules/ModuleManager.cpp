/*
 * Keeps fixed arrays of function pointers that modules fill and the core walks. Every walk goes
 * through Load first, which registers the linked modules, runs pending initializations and then
 * the load callbacks, so hooks added in any of these steps are in place before the walk starts.
 * The code relies on the object starting zeroed: null marks a free slot, and the loaded flag
 * begins false.
 */
#include "Runtime/Modules/ModuleManager.h"

#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // Created zeroed on first use; runtime clean-up destroys it.
    RuntimeStatic<ModuleManager> s_ModuleManager(kMemManager, 16, "", "", kRuntimeStaticCreateOnFirstUse);

    // Duplicates are not looked for, so a function added twice takes two slots and is called
    // twice. With slots 0 and 1 taken the result is 2; with all 24 taken it is 24, which is no
    // valid index.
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

    // Each slot is read when the walk reaches it, so a function added to a later slot during the
    // walk is still called. The arguments go by reference, and every callback works on the same
    // object.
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
    return *s_ModuleManager;
}

void ModuleManager::Load()
{
    if (m_Loaded)
        return;
    RegisterStaticallyLinkedModules();
    // The modules' own static entries may not have run yet.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    // Callbacks get the manager so they can add their hooks. The loaded flag is still false here,
    // so a callback must not start one of the walks, which would enter Load again.
    CallEverySetSlot(m_LoadCallbacks, *this);
    m_Loaded = true;
}

int ModuleManager::AddInitCallback(ModuleLoadFunc function)
{
    return AddToFirstFreeSlot(m_LoadCallbacks, function);
}

// These four discard the slot index, so unlike with AddInitCallback the caller does not learn that
// a list was full.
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
