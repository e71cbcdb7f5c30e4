// The light and light probe group calls as scripts make them, over the quality
// settings of a current level; command buffers are made here and handed to the script.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "generated/common/modules/OrlimEngineLightBindings.h"

namespace
{
// Serves only cases that return a string or null, since the cast is unchecked.
std::string LightText(MonoObject* result)
{
    return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
}

std::string LightCase(const char* name, void** arguments = nullptr, int count = 0)
{
    return LightText(InvokeScriptCase("LightBindingCases", name, arguments, count));
}

// Gives each test a fresh recording device and its own quality settings, so no real graphics
// device is needed and no change to the settings carries over.
class LightBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        m_Quality = static_cast<QualitySettings*>(Object::Produce(QualitySettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
        m_Quality->Reset();
        // Any level but the first would do for telling "current" apart from "first"; the pixel
        // light count below relies on this being index 2.
        m_Quality->SetStoredCurrentIndex(2);
        SetManagerPtrInContext(kQualitySettingsSlot, m_Quality);
    }
    void TearDown() override
    {
        // The slot is emptied before the object is destroyed, so the context never points to a
        // dead manager. The device is likewise unset before the member goes away.
        SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
        DestroySingleObject(m_Quality);
        SetGfxDevice(nullptr);
    }

    // The light is made by the script, so it comes with its game object. Callers check for null
    // and destroy that game object themselves at the end.
    Light* NewLight(const char* name)
    {
        MonoString* text = TestString(name);
        void* arguments[] = {text};
        MonoObject* wrapper = InvokeScriptCase("LightBindingCases", "NewLight", arguments, 1);
        return wrapper != nullptr ? static_cast<Light*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) : nullptr;
    }

    // Storing the pointer takes no reference. The holder stands for the reference the buffer was
    // created with, which is the 1 in the counts checked below.
    static MonoObject* Holder(RenderingCommandBuffer* buffer)
    {
        MonoObject* holder = scripting_object_new(GetScriptingManager().GetCommonClasses().commandBuffer);
        ScriptingObjectWithIntPtrField<RenderingCommandBuffer>{holder}.SetPtr(buffer);
        return holder;
    }

    GfxDeviceRecording m_Device;
    QualitySettings* m_Quality = nullptr;
};
}

// The text opens with the two limits of the spot angle, 179 and 1, then the two floored ranges and
// the intensity held at 8.
TEST_F(LightBindings, EachSetterClampsChecksOrStoresAsItsPathSays)
{
    // Spot angle and cookie size go through the light's check, the range only floors at 0
    // (NaN included), the intensity clamps to 8, the shadow values are stored as given.
    EXPECT_EQ(LightCase("SettingsReadBack"), "179 1 0 0 8 20 0 0.25 7 3 Soft 6 True 0.25 Point");
}

TEST_F(LightBindings, ASpotAngleChangeRecomputesTheConeAndDropsTheVertexLight)
{
    Light* light = NewLight("Cone");
    ASSERT_NE(light, nullptr);
    // The cache has to be filled first, or its being invalid after the change would prove nothing.
    light->SetupVertexLight(0, 1.0f);
    ASSERT_TRUE(light->IsVertexLightCacheValid());
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(light);
    ReadOnlyScriptingObjectOfType<Light> self{wrapper};
    Light_Set_Custom_PropSpotAngle(self, 90.0f);
    EXPECT_FALSE(light->IsVertexLightCacheValid());
    // The cone uses half the angle: 90 / 2 = 45 degrees, whose cotangent is 1.
    EXPECT_NEAR(light->GetCotanHalfSpotAngle(), 1.0f, 1e-5f) << "cot(45°)";
    DestroyObjectHighLevel(&light->GetGameObject(), true);
}

// The bad values give an ArgumentException where a good value on a missing receiver gives a
// NullReferenceException, which shows the order of the two checks. The last entry is a mode that
// was set and read back.
TEST_F(LightBindings, ABadRenderModeRaisesBeforeTheReceiverIsLookedAt)
{
    EXPECT_EQ(LightCase("RenderModes"),
              "ArgumentException:Invalid value for renderMode ArgumentException:Invalid value for renderMode NullReferenceException ForceVertex");
}

TEST_F(LightBindings, ADestroyedLightRaisesButForTheSoftnessConstants)
{
    // The constants 4 and 1 need nothing from the native light, so they still answer; the other
    // three calls do need it and raise.
    EXPECT_EQ(LightCase("DestroyedLight"), "4 1 NullReferenceException: NullReferenceException: NullReferenceException");
}

// The layer number wraps at 32 bits: 33 - 32 = 1. "AD" names the two matching lights in list
// order, and 2 is their count.
TEST_F(LightBindings, GetLightsKeepsTheTypeOnTheLayerBitInListOrder)
{
    // Layer 33 tests bit 1.
    EXPECT_EQ(LightCase("LightsOnALayer"), "AD 2 0");
}

TEST_F(LightBindings, CommandBuffersAttachPerEventAndBadEventsOrNullBuffersRaise)
{
    Light* light = NewLight("Events");
    ASSERT_NE(light, nullptr);
    RenderingCommandBuffer* first = ORLIM_NEW(RenderingCommandBuffer, kMemRenderer)();
    RenderingCommandBuffer* second = ORLIM_NEW(RenderingCommandBuffer, kMemRenderer)();
    MonoObject* firstHolder = Holder(first);
    MonoObject* secondHolder = Holder(second);
    {
        void* arguments[] = {Scripting::ScriptingWrapperFor(light), firstHolder, secondHolder};
        EXPECT_EQ(LightCase("CommandBuffers", arguments, 3),
                  "4 3 2 ArgumentException:Invalid light event 4: a light has the events 0 to 3 ArgumentException "
                  "ArgumentException:The command buffer is null ArgumentException ArgumentException ArgumentException 2");
    }
    // One reference per entry, and one per holder the script got back: the first buffer had
    // both its entries removed, and three holders came back from the after-shadow-map list.
    EXPECT_EQ(first->GetRefCount(), 1 + 2);
    // Creation gives 1, the two entries still attached give 2, and one holder returned to the
    // script gives 1, so 4 in all.
    EXPECT_EQ(second->GetRefCount(), 1 + 2 + 1);

    // The script's event parameter is passed by address, so the enum value needs a variable of its
    // own.
    int evt = kRenderLightEventAfterShadowMap;
    void* query[] = {Scripting::ScriptingWrapperFor(light), &evt};
    MonoArray* attached = reinterpret_cast<MonoArray*>(InvokeScriptCase("LightBindingCases", "AttachedBuffers", query, 2));
    ASSERT_NE(attached, nullptr);
    ASSERT_EQ(scripting_array_length_safe(attached), 1u);
    MonoObject* element = Scripting::GetScriptingArrayObjectElementNoRefImpl(attached, 0);
    EXPECT_EQ(ScriptingObjectWithIntPtrField<RenderingCommandBuffer>{element}.GetPtr(), second);
    // The array's element is a new holder with a reference of its own: 4 + 1 = 5.
    EXPECT_EQ(second->GetRefCount(), 5);

    void* clear[] = {Scripting::ScriptingWrapperFor(light)};
    EXPECT_EQ(LightCase("ClearCommandBuffers", clear, 1), "1 0");
    // 5 less the two entries leaves the creation reference and the two holders the script was
    // given.
    EXPECT_EQ(second->GetRefCount(), 3) << "the light let go of both entries";
    // The holders the script got back release their references when they are collected;
    // the two made here give theirs back now.
    for (MonoObject* holder : {firstHolder, secondHolder})
    {
        ScriptingObjectWithIntPtrField<RenderingCommandBuffer> field{holder};
        RenderingCommandBuffer* buffer = field.GetPtr();
        // The field is cleared before the release. Otherwise the holder would give back the same
        // reference a second time when it is collected.
        field.SetPtr(nullptr);
        buffer->Release();
    }
    DestroyObjectHighLevel(&light->GetGameObject(), true);
}

TEST_F(LightBindings, ThePixelLightCountIsTheCurrentQualityLevels)
{
    EXPECT_EQ(LightCase("PixelLightCount"), "3 3");
    // The script's value has landed in level 2 only; level 1 must still differ, or the setter
    // would have written to more than the current level.
    EXPECT_EQ(m_Quality->GetQualitySettings()[2].pixelLightCount, 3);
    EXPECT_NE(m_Quality->GetQualitySettings()[1].pixelLightCount, 3);
}

TEST_F(LightBindings, ANonSquareSpotCookieIsRefusedAndFlaresResolveByReference)
{
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Spotlight cookies must be square (width and height must be equal)", 1);
    Light* light = NewLight("Cookie");
    ASSERT_NE(light, nullptr);
    Texture2D* cookie = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    cookie->InitTexture(8, 4, kTexFormatRGBA32, 0);
    // If the 8 by 4 cookie were accepted, this name would appear in the text below in place of the
    // first "none".
    cookie->SetName("Wide");
    Flare* flare = static_cast<Flare*>(Object::Produce(Flare::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    flare->Reset();
    flare->SetName("Glow");
    void* arguments[] = {Scripting::ScriptingWrapperFor(light), Scripting::ScriptingWrapperFor(cookie), Scripting::ScriptingWrapperFor(flare)};
    EXPECT_EQ(LightCase("CookieAndFlare", arguments, 3), "none Glow none");
    EXPECT_NE(log.Find("Spotlight cookies must be square (width and height must be equal)"), nullptr);
    // The light goes first, as it may still refer to the flare destroyed after it.
    DestroyObjectHighLevel(&light->GetGameObject(), true);
    DestroySingleObject(flare);
    DestroySingleObject(cookie);
}

// Needs neither the device nor the quality settings, so it runs without the fixture. The two zeros
// are for a live group and a destroyed one, which doesn't raise.
TEST(LightProbeGroupBindings, GroupsKeepNoPositionsLiveOrDestroyed)
{
    EXPECT_EQ(LightCase("GroupPositions"), "0 0");
}
