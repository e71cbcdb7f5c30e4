// Realtime GI end to end on the headless context: a scene with one GI system in a 64 x 64
// atlas, a red cube whose Meta pass gives the system its albedo and one realtime sun; the
// GI hook runs frames, the kit solves on its worker threads, and the atlas read back
// shows the lit texels, then only the emission once the sun is gone.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIMaterials.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Tests/Integration/ShaderDrawing/GIAlbedoScene.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

using namespace ShaderDrawing;

namespace
{
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { StartObjectModel(); }
    };
    ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    typedef GIAlbedoDrawingTest GIRuntimeDrawingTest;

    float RGBMLuminance(const ColorRGBA32& t)
    {
        return (t.r + t.g + t.b) / 255.0f * (t.a / 255.0f) * 5.0f;
    }
}

TEST_F(GIRuntimeDrawingTest, ARealtimeSunLightsTheRedCubesUpperTexelsInTheAtlasAndTheAtlasFallsToTheEmissionWithoutIt)
{
    ASSERT_TRUE(RenderTexture::IsEnabled());
    const bool started = !EnlightenRuntimeManager::IsAvailable();
    if (started)
        EnlightenRuntimeManager::InitializeClass();
    LightmapSettings* settings = Make<LightmapSettings>();
    Object* previousSettings = GetManagerFromContext(kLightmapSettingsSlot);
    SetManagerPtrInContext(kLightmapSettingsSlot, settings);

    Orlim::Material* material = MaterialFromSource(kRedMetaShader);
    ASSERT_EQ(GetMetaShaderPassIndex(material), 1);
    MeshRenderer* cube = CubeObject(*material);

    // One 16 x 16 system at (8, 8) of a 64 x 64 atlas; its upper rows face the sky.
    GISystemDescription system;
    system.hash.hashData.u64[0] = 0x5E7;
    system.albedoWidth = system.albedoHeight = system.outputWidth = system.outputHeight = 16;
    system.chartMaskWidth = system.chartMaskHeight = 32;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            system.points.insert(system.points.end(), {float(x), 0.0f, float(y), 0.0f, y < 8 ? 1.0f : -1.0f, 0.0f});
    ASSERT_TRUE(WriteGIDataFolder(m_Folder + "/Scenes/GI/Meadow", {system}, {}));
    EnlightenSceneMapping mapping;
    dynamic_array<EnlightenSystemInformation> systems(kMemTempAlloc);
    EnlightenSystemInformation record;
    record.rendererIndex = 0;
    record.rendererSize = 1;
    record.atlasIndex = 0;
    record.atlasOffsetX = record.atlasOffsetY = 8;
    record.inputSystemHash = record.radiositySystemHash = system.hash;
    systems.push_back(record);
    dynamic_array<EnlightenSystemAtlasInformation> atlases(kMemTempAlloc);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 64;
    atlas.atlasHash.hashData.u64[0] = 0xA71A5;
    atlases.push_back(atlas);
    dynamic_array<EnlightenRendererInformation> renderers(kMemTempAlloc);
    EnlightenRendererInformation rendererRecord;
    rendererRecord.renderer = PPtr<Object>(cube->GetInstanceID());
    rendererRecord.systemId = 0;
    renderers.push_back(rendererRecord);
    mapping.SetSystems(systems);
    mapping.SetSystemAtlases(atlases);
    mapping.SetRenderers(renderers);
    mapping.BuildRemapTables();
    settings->SetEnlightenSceneMapping(mapping);

    LightTestScene lights;
    Light& sun = lights.AddLight(kLightDirectional, Vector3f(0, 5, 0), 10.0f, AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707963f));
    EnlightenRuntimeManager& gi = *EnlightenRuntimeManager::Get();
    gi.SceneLoadedRuntime(m_Folder + "/Scenes/Meadow.scene");
    for (int frame = 0; frame < 3; ++frame)
        GISceneManager::Get()->Update();

    EXPECT_EQ(gi.GetSystems().size(), 1u);
    EXPECT_EQ(gi.GetLoadedSystems().size(), 1u);
    ASSERT_EQ(settings->GetRealtimeLightmapTextureCount(), 1);
    Texture2D* output = gi.GetSystemTexture(system.hash, 0);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(settings->GetRealtimeLightmapTexture(0).lightmap, output->GetTextureID());
    ASSERT_EQ(output->GetDataWidth(), 64);
    ColorRGBA32 up, down;
    ASSERT_TRUE(output->GetPixels(8 + 5, 8 + 3, 1, 1, 0, &up));
    ASSERT_TRUE(output->GetPixels(8 + 5, 8 + 12, 1, 1, 0, &down));
    EXPECT_GT(RGBMLuminance(up), RGBMLuminance(down) + 0.5f) << "the albedo is the cube's red";
    EXPECT_GT(up.r, up.g);

    sun.GetGameObject().Deactivate(Orlim::kNormalDeactivate);
    for (int frame = 0; frame < 3; ++frame)
        GISceneManager::Get()->Update();
    ASSERT_TRUE(output->GetPixels(8 + 5, 8 + 3, 1, 1, 0, &up));
    EXPECT_EQ(RGBMLuminance(up), 0.0f) << "the cube emits nothing";

    lights.Clear();
    if (started)
        EnlightenRuntimeManager::CleanupClass();
    SetManagerPtrInContext(kLightmapSettingsSlot, previousSettings);
}
