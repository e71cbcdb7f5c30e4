/*
 * Checks how ModuleManager keeps hooks in fixed slots, calls them in slot order and loads the
 * statically linked modules once. The hook functions record their calls in globals, and gCalls is
 * cleared before each walk whose calls are compared. Tests of the slot lists use a manager of
 * their own, while those that go through the registration functions change the process's manager
 * and put it back.
 */
#include <gtest/gtest.h>

#include <vector>
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    std::vector<int> gCalls;
    ModuleManager* gLoadedWith = nullptr;

    void First() { gCalls.push_back(1); }
    void Second() { gCalls.push_back(2); }
    void Third() { gCalls.push_back(3); }
    void OnLoad(ModuleManager& manager) { gLoadedWith = &manager; }
    bool gLateEntryRan = false;
    void LateEntry(void*) { gLateEntryRan = true; }

    // Stands for a manager whose modules are already loaded, so the walks call only what the test enters.
    ModuleManager MakeLoadedManager()
    {
        // Value initialisation leaves the slots empty, so the first hook entered lands in slot 0.
        ModuleManager manager = {};
        manager.m_Loaded = true;
        return manager;
    }

    // The process's manager is put back as it was, so the test can run again in the same process.
    struct RestoredAfterwards
    {
        // The copy is taken on construction and assigned back by the destructor, so an ASSERT that
        // leaves the test early still restores the manager. Construct it before the test's first
        // change.
        explicit RestoredAfterwards(ModuleManager& manager) : m_Manager(manager), m_Before(manager) {}
        ~RestoredAfterwards() { m_Manager = m_Before; }
        ModuleManager& m_Manager;
        const ModuleManager m_Before;
    };
}

TEST(ModuleManager, LoadRegistersTheModulesOnceInOrder)
{
    ModuleManager& manager = ModuleManager::Get();
    // Load does its work once per manager, so the test needs one that has not been loaded yet.
    ASSERT_FALSE(manager.m_Loaded);
    RestoredAfterwards restore(manager);
    gLateEntryRan = false;
    int slot = manager.AddInitCallback(OnLoad);
    EXPECT_EQ(slot, 0);
    // Entered after runtime initialisation, as a module's static entry may be.
    RegisterRuntimeInitializeAndCleanup::Register(LateEntry, nullptr);

    manager.Load();
    EXPECT_TRUE(gLateEntryRan);
    // A second registration would add entries after the first sixteen, so the loop below looks at
    // the whole arrays.
    manager.Load();
    EXPECT_TRUE(manager.m_Loaded);
    EXPECT_EQ(gLoadedWith, &manager);

    struct Hooks
    {
        ModuleManager::RegisterClassesFunc classes;
        ModuleManager::RegisterICallsFunc icalls;
        ModuleManager::EngineInitializeFunc initialize;
        ModuleManager::EngineCleanupFunc cleanup;
    };
    // Built from the same module list as the registration, so an entry's position in this table is
    // the slot its hooks must occupy.
    const Hooks kExpected[] = {
#define ORLIM_EXPECTED_HOOKS(name) \
        { RegisterModuleClasses_##name, RegisterModuleICalls_##name, InitializeModule_##name, CleanupModule_##name },
        ORLIM_STATICALLY_LINKED_MODULES(ORLIM_EXPECTED_HOOKS)
#undef ORLIM_EXPECTED_HOOKS
    };
    const int kModuleCount = sizeof(kExpected) / sizeof(kExpected[0]);
    // The fixed count catches a module added to or dropped from the list, which the table alone
    // would follow silently.
    ASSERT_EQ(kModuleCount, 16);
    for (int i = 0; i < ModuleManager::kMaxModuleCount; ++i)
    {
        if (i < kModuleCount)
        {
            EXPECT_EQ(manager.m_ClassRegistration[i], kExpected[i].classes) << i;
            EXPECT_EQ(manager.m_ICallRegistration[i], kExpected[i].icalls) << i;
            EXPECT_EQ(manager.m_EngineInitialize[i], kExpected[i].initialize) << i;
            EXPECT_EQ(manager.m_EngineCleanup[i], kExpected[i].cleanup) << i;
        }
        else
        {
            EXPECT_EQ(manager.m_ClassRegistration[i], nullptr) << i;
            EXPECT_EQ(manager.m_ICallRegistration[i], nullptr) << i;
            EXPECT_EQ(manager.m_EngineInitialize[i], nullptr) << i;
            EXPECT_EQ(manager.m_EngineCleanup[i], nullptr) << i;
        }
    }
    EXPECT_EQ(&ModuleManager::Get(), &manager);
}

TEST(ModuleManager, FullListsDropFurtherEntries)
{
    ModuleManager manager = MakeLoadedManager();
    for (int i = 0; i < ModuleManager::kMaxModuleCount; ++i)
    {
        EXPECT_EQ(manager.AddInitCallback(OnLoad), i);
        manager.AddEngineInitialize(First);
    }
    // A full list answers with kMaxModuleCount, one past the last slot, instead of the index of an
    // entry.
    EXPECT_EQ(manager.AddInitCallback(OnLoad), ModuleManager::kMaxModuleCount);
    manager.AddEngineInitialize(Second);

    gCalls.clear();
    manager.CallEngineInitialize();
    EXPECT_EQ(gCalls, std::vector<int>(ModuleManager::kMaxModuleCount, 1));
}

TEST(ModuleManager, WalksCallTheSetSlotsInOrder)
{
    ModuleManager manager = MakeLoadedManager();
    manager.m_EngineCleanup[0] = Second;
    manager.m_EngineCleanup[5] = First;
    // Slots 0 and 5 are taken, so this goes into the first free one, slot 1. The walk then meets
    // slots 0, 1 and 5 and records 2, 3, 1.
    manager.AddEngineCleanup(Third);
    manager.AddICallRegistration(Third);
    manager.AddICallRegistration(First);

    gCalls.clear();
    manager.CallEngineCleanup();
    EXPECT_EQ(gCalls, (std::vector<int>{2, 3, 1}));
    gCalls.clear();
    manager.CallICallRegistration();
    EXPECT_EQ(gCalls, (std::vector<int>{3, 1}));
}

TEST(ModuleManager, EachModuleRegistrationEntersItsOwnFourHooks)
{
    struct Case
    {
        void (*registerModule)();
        ModuleManager::RegisterClassesFunc classes;
        ModuleManager::RegisterICallsFunc icalls;
        ModuleManager::EngineInitializeFunc initialize;
        ModuleManager::EngineCleanupFunc cleanup;
    };
    const Case kCases[] = {
        {RegisterModule_UI, RegisterModuleClasses_UI, RegisterModuleICalls_UI, InitializeModule_UI, CleanupModule_UI},
        {RegisterModule_Physics, RegisterModuleClasses_Physics, RegisterModuleICalls_Physics, InitializeModule_Physics, CleanupModule_Physics},
        {RegisterModule_VR, RegisterModuleClasses_VR, RegisterModuleICalls_VR, InitializeModule_VR, CleanupModule_VR},
    };
    // The registration functions reach the manager through Get, so the process's own one is used
    // here rather than a local.
    ModuleManager& manager = ModuleManager::Get();
    RestoredAfterwards restore(manager);
    for (const Case& c : kCases)
    {
        // Emptied for each case, so the module's four hooks are expected in slot 0 and no class
        // hook in slot 1.
        manager = MakeLoadedManager();
        c.registerModule();
        EXPECT_EQ(manager.m_ClassRegistration[0], c.classes);
        EXPECT_EQ(manager.m_ICallRegistration[0], c.icalls);
        EXPECT_EQ(manager.m_EngineInitialize[0], c.initialize);
        EXPECT_EQ(manager.m_EngineCleanup[0], c.cleanup);
        EXPECT_EQ(manager.m_ClassRegistration[1], nullptr);
    }
}
