// The terrain and tree component calls as scripts make them: settings that land in the
// component's fields, the legacy specular colour rounded into bytes, lightmap indices
// with -1 for none, references, reflection probe lists reused, dead receivers, the
// static calls with and without the terrain manager, and a tree's data that stays null.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
    // Returns the raw object because the cases differ: Settings and LegacySpecular hand back a
    // terrain's wrapper for NativeTerrain, while the others give a string for Text.
    MonoObject* Invoke(const char* name, void** arguments = nullptr, int count = 0)
    {
        return InvokeScriptCase("TerrainBindingCases", name, arguments, count);
    }

    // The cast to a string is unchecked, so pass results of cases that return text and not those
    // that return a wrapper.
    std::string Text(MonoObject* result)
    {
        return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
    }

    // A null wrapper gives a null terrain, so the ASSERT_NE in the calling test stops it before a
    // field is read.
    Terrain* NativeTerrain(MonoObject* wrapper)
    {
        return wrapper != nullptr ? static_cast<Terrain*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) : nullptr;
    }

    // Makes a live terrain data whose 33 by 33 samples are all 0.5 under a height of 10, so a
    // sampled height is 0.5 * 10 = 5, the number the References case expects. The caller destroys
    // it.
    TerrainData& NewTerrainData()
    {
        TerrainData* data = static_cast<TerrainData*>(Object::Produce(ClassID(TerrainData), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        data->Reset();
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(64, 10, 64));
        dynamic_array<float> heights(kMemTempAlloc);
        // The count must match the region given to SetHeights: 33 * 33 = 1089 samples, one for
        // each point.
        heights.resize_initialized(33 * 33, 0.5f);
        data->GetHeightmap().SetHeights(0, 0, 33, 33, heights.data(), false);
        return *data;
    }
}

TEST(TerrainBindings, SettingsLandInTheComponentsFieldsAndTheDensityIsClamped)
{
    // The script switches the terrain to the legacy specular material, whose shaders the
    // game does not carry: it carries those of the standard one.
    ExpectLogged noSpecularShaders(LogType_Error,
                                   "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
    // The script does its setting here, so the log expectation above has to exist first. The
    // wrapper it returns is kept for the read-back at the end.
    MonoObject* wrapper = Invoke("Settings");
    Terrain* terrain = NativeTerrain(wrapper);
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->m_EditorRenderFlags, 5);
    EXPECT_EQ(terrain->m_TreeDistance, 1234.0f);
    EXPECT_EQ(terrain->m_TreeBillboardDistance, 77.0f);
    EXPECT_EQ(terrain->m_TreeCrossFadeLength, 9.0f);
    EXPECT_EQ(terrain->m_TreeMaximumFullLODCount, 31);
    EXPECT_EQ(terrain->m_DetailObjectDistance, 45.0f);
    EXPECT_EQ(terrain->m_DetailObjectDensity, 1.0f) << "the density setter goes through the engine, which clamps";
    EXPECT_FALSE(terrain->m_CollectDetailPatches);
    EXPECT_EQ(terrain->m_HeightmapPixelError, 12.0f);
    EXPECT_EQ(terrain->m_HeightmapMaximumLOD, 2);
    EXPECT_EQ(terrain->m_SplatMapDistance, 640.0f);
    EXPECT_FALSE(terrain->m_CastShadows);
    // Usage and material type are compared as plain integers, while the read-back below shows the
    // material type by its enum name.
    EXPECT_EQ(terrain->m_ReflectionProbeUsage, 3);
    EXPECT_EQ(terrain->GetLegacyShininess(), 0.25f);
    EXPECT_FALSE(terrain->m_DrawHeightmap);
    EXPECT_FALSE(terrain->m_DrawTreesAndFoliage);
    EXPECT_EQ(terrain->GetMaterialType(), int(Terrain::kBuiltInLegacySpecular));
    void* arguments[1] = { wrapper };
    // The same component goes back to the script, whose getters must agree with the fields checked
    // above. A setter and getter that were wrong in the same way would pass this line alone, but
    // not the field checks.
    EXPECT_EQ(Text(Invoke("SettingsReadBack", arguments, 1)), "5 1234 77 9 31 45 1 False 12 2 640 False 3 0.25 False False BuiltInLegacySpecular");
}

TEST(TerrainBindings, TheLegacySpecularColourIsStoredAsClampedRoundedBytes)
{
    MonoObject* wrapper = Invoke("LegacySpecular");
    Terrain* terrain = NativeTerrain(wrapper);
    ASSERT_NE(terrain, nullptr);
    // The native bytes are checked before the script's view of them. Rounding matters for values
    // between two bytes: a half is 127.5 on the byte scale, which rounds to 128 where cutting
    // would store 127.
    const ColorRGBA32 stored = terrain->GetLegacySpecular();
    EXPECT_EQ(int(stored.r), 255);
    EXPECT_EQ(int(stored.g), 0);
    EXPECT_EQ(int(stored.b), 128);
    EXPECT_EQ(int(stored.a), 255);
    void* arguments[1] = { wrapper };
    // Red and alpha are stored as 255 and read back as 1, so they are shown on the zero to one
    // scale, while blue is shown on the byte scale as 128.
    EXPECT_EQ(Text(Invoke("LegacySpecularReadBack", arguments, 1)), "1 0 128 1");
}

TEST(TerrainBindings, LightmapIndicesReadMinusOneForNoneAndRefuseTooLargeOnes)
{
    BindingLogCapture log;
    ExpectLogged provoked1(LogType_Error, "Lightmap index must be less than", 1);
    // The second number is the one index that was accepted; the other reads give -1, the value for
    // no lightmap.
    EXPECT_EQ(Text(Invoke("LightmapIndex")), "-1 3 -1 -1");
    // The expectation above matches the start of the message. This search also pins the limit
    // itself, 65535.
    EXPECT_NE(log.Find("Lightmap index must be less than 65535"), nullptr);
}

TEST(TerrainBindings, ReferencesComeBackAsTheirWrappersAndTheHeightIsSampled)
{
    TerrainData& data = NewTerrainData();
    Orlim::Material* material = Orlim::Material::CreateMaterialFromString("Shader \"Test/TerrainTemplate\" { SubShader { Pass { } } }", 0);
    // The order is the script method's parameter order: terrain data first, then the material.
    void* arguments[2] = { Scripting::ScriptingWrapperFor(&data), Scripting::ScriptingWrapperFor(material) };
    // The 5 is the sampled height, from samples of 0.5 under a height of 10 in NewTerrainData.
    EXPECT_EQ(Text(Invoke("References", arguments, 2)), "True True True True 5 True");
    DestroySingleObject(material);
    DestroySingleObject(&data);
}

TEST(TerrainBindings, AProbeListWithSpareSlotsKeepsItsArrayAndANullListIsRefused)
{
    // The 0 and the 8 belong together: no probes were found, yet the list still has its array of
    // eight slots, so it was cleared and not replaced.
    EXPECT_EQ(Text(Invoke("ReflectionProbes")), "0 8 ArgumentException:The result list cannot be null.");
}

TEST(TerrainBindings, DeadReceiversRaiseTheEmptyNullReferenceException)
{
    // Four calls on dead receivers give the same text, each with nothing after the colon. A
    // message added to the exception would break the match.
    EXPECT_EQ(Text(Invoke("DeadReceivers")), "NullReferenceException: NullReferenceException: NullReferenceException: NullReferenceException:");
}

TEST(TerrainBindings, NeighboursMayBeNullOrDestroyed)
{
    // The script returns this word once its calls have come back, so an exception on a null or
    // destroyed neighbour would keep it from appearing.
    EXPECT_EQ(Text(Invoke("Neighbors")), "linked");
}

TEST(TerrainBindings, ATreesDataReadsNullWhateverItWasGiven)
{
    Object* scriptable = Object::Produce(ClassID(VezeVezozazuv), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    scriptable->Reset();
    // The script is given a live object, so a null read back cannot be explained by a null
    // argument.
    void* arguments[1] = { Scripting::ScriptingWrapperFor(scriptable) };
    EXPECT_EQ(Text(Invoke("TreeData", arguments, 1)), "True True False");
    DestroySingleObject(scriptable);
}

TEST(TerrainBindings, StaticCallsGiveNothingWithoutTheManagerAndTheActiveTerrainsWithIt)
{
    TerrainData& data = NewTerrainData();
    void* arguments[1] = { Scripting::ScriptingWrapperFor(&data) };
    // This run has to come before InitializeModule_Terrain, since it shows what the static calls
    // answer while there is no terrain manager.
    EXPECT_EQ(Text(Invoke("Statics", arguments, 1)), "0 True False False 0 False");
    InitializeModule_Terrain();
    // The same case with the same data now gives eight entries instead of six, so the difference
    // comes from the manager alone.
    EXPECT_EQ(Text(Invoke("Statics", arguments, 1)), "0 True True True True True 2 True");
    // The module is taken down again so that later tests start without a manager, as the first run
    // here did. The terrain data is destroyed after it.
    CleanupModule_Terrain();
    DestroySingleObject(&data);
}
