// The realtime GI calls as scripts make them: the GI settings' two values with or without
// the runtime, the runtime's calls that raise for a dead receiver only when the runtime
// is there, and the debug overlay's cycle, texture type and steps.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIDebugOverlay.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

namespace
{
    std::string RunCase(const char* name)
    {
        MonoObject* result = InvokeScriptCase("DynamicGIBindingCases", name, nullptr, 0);
        return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
    }

    // Puts lightmap settings into their manager slot but does not start the GI module, so a test
    // begins without the runtime and starts it itself if needed.
    class DynamicGIBindings : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Settings = static_cast<LightmapSettings*>(Object::Produce(LightmapSettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
            m_Settings->Reset();
            SetManagerPtrInContext(kLightmapSettingsSlot, m_Settings);
        }
        void TearDown() override
        {
            // The slot is emptied first, so that nothing can reach the settings while they are
            // destroyed.
            SetManagerPtrInContext(kLightmapSettingsSlot, nullptr);
            DestroySingleObject(m_Settings);
        }
        LightmapSettings* m_Settings = nullptr;
    };
}

TEST_F(DynamicGIBindings, WithoutTheRuntimeOnlyTheSettingsChangeAndNothingRaises)
{
    // Both checks guard the premise: if the runtime or the overlay were left over from another
    // test, the answers below would be those of the other case.
    ASSERT_FALSE(EnlightenRuntimeManager::IsAvailable());
    ASSERT_FALSE(OverlayManager::IsAvailable());
    EXPECT_EQ(RunCase("Settings"), "2.5 0.125");
    // 2.5 and 0.125 are exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(m_Settings->GetGISettings().m_IndirectOutputScale, 2.5f);
    EXPECT_EQ(m_Settings->GetGISettings().m_TemporalCoherenceThreshold, 0.125f);
    EXPECT_EQ(RunCase("RuntimeCalls"), "False ok ok ok ok ok") << "no runtime: false, and no receiver is checked";
    EXPECT_EQ(RunCase("OverlayCalls"), "False/False False/False False False/False None ok") << "no overlay: false and 0";
}

TEST_F(DynamicGIBindings, WithTheRuntimeDeadReceiversRaiseAndTheOverlayCycles)
{
    // Starts the runtime that the first test does without; from here on the same script cases give
    // different answers.
    InitializeModule_GI();
    ASSERT_TRUE(EnlightenRuntimeManager::IsAvailable());
    EXPECT_EQ(RunCase("RuntimeCalls"), "True NullReferenceException NullReferenceException NullReferenceException ok ok")
        << "the emissive colour of no renderer changes nothing and raises nothing";
    EXPECT_TRUE(EnlightenRuntimeManager::Get()->GetSynchronousMode());
    // The script's answer is not needed, since the effect is read from the runtime itself:
    // synchronous mode is on before the call and off after it.
    RunCase("StopSynchronous");
    EXPECT_FALSE(EnlightenRuntimeManager::Get()->GetSynchronousMode());

    EXPECT_EQ(RunCase("OverlayCalls"), "True/False True/True False False/False DirectionalOutput ok");
    // The script sees the name DirectionalOutput and the native field holds 4; both are the same
    // setting, so a change in the numbering on one side fails here.
    EXPECT_EQ(OverlayManager::Get()->m_TextureType, 4);
    EXPECT_FALSE(OverlayManager::Get()->m_CycleMode);
    // The module is shared by the whole process, so it is shut down again for tests that expect no
    // runtime.
    CleanupModule_GI();
}
