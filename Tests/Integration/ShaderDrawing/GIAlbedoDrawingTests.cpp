// Realtime GI's albedo drawn for real: a scene with a light and a cube whose material has
// a red Meta pass, its GI folder written by our writer and loaded into the radiosity data
// when the scene loads, and the cube's albedo drawn on the software rasteriser into UV
// space, read back, dilated inside its chart.
#include <filesystem>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GI/AlbedoRendering.h"
#include "Runtime/GI/ChartMask.h"
#include "Runtime/GI/EnvironmentLighting.h"
#include "Runtime/GI/GIMaterials.h"
#include "Runtime/GI/GISceneManager.h"
#include "Runtime/GI/RadiosityDataManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Tests/Integration/ShaderDrawing/GIAlbedoScene.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

using namespace ShaderDrawing;

namespace
{
    // Loads the systems the test names when its scene loads, as the realtime runtime does.
    class LoadingClient : public GISceneManagerClient
    {
    public:
        bool IsDone() const override { return true; }
        void ClearIsDone() override {}
        void SceneLoadedRuntime(const std::string& scenePath) override
        {
            const std::string folder = GetSceneGIDataFolder(scenePath);
            for (const Hash128& hash : m_Systems)
                m_Loaded += m_Data.AddInputWorkspace(folder, hash) && m_Data.AddVisibilityData(folder, hash) &&
                            m_Data.AddRadiosityData(folder, hash) && m_Data.AddAlbedoData(folder, hash);
        }
        std::vector<Hash128> m_Systems;
        RadiosityDataManager m_Data;
        int m_Loaded = 0;
    };
}
namespace
{
class GIAlbedoDrawingTestOnEachDevice : public OnEachHeadlessDevice<GIAlbedoDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(GIAlbedoDrawingTestOnEachDevice);
}


TEST_P(GIAlbedoDrawingTestOnEachDevice, ACubesRedMetaPassFillsItsChartAndOneTexelBeyond)
{
    ASSERT_TRUE(RenderTexture::IsEnabled());
    LightTestScene lights;
    lights.AddLight(kLightDirectional, Vector3f(0, 3, 0));
    Orlim::Material* material = MaterialFromSource(kRedMetaShader);
    ASSERT_EQ(GetMetaShaderPassIndex(material), 1);
    MeshRenderer* cube = CubeObject(*material);
    ASSERT_NE(cube->GetMeshUsedForRendering(), nullptr);

    // The system's chart is its inner 6 x 6 texels; the ring around it is another chart.
    GISystemDescription system;
    system.hash.hashData.u64[0] = 0xC0BE;
    system.albedoWidth = system.albedoHeight = kAlbedoSize;
    // Drawn here at the albedo size, so the mask is of that size too.
    system.chartMaskWidth = system.chartMaskHeight = kAlbedoSize;
    for (int y = 0; y < kAlbedoSize; ++y)
        for (int x = 0; x < kAlbedoSize; ++x)
            system.chartIds.push_back(x >= 1 && x <= 6 && y >= 1 && y <= 6 ? 1 : 2);
    const std::string scene = m_Folder + "/Scenes/Forest.scene";
    ASSERT_TRUE(WriteGIDataFolder(m_Folder + "/Scenes/GI/Forest", {system}, {}));

    GISceneManager manager;
    LoadingClient client;
    client.m_Systems.push_back(system.hash);
    manager.AttachRuntime(&client);
    manager.SceneLoadedRuntime(scene);
    ASSERT_EQ(client.m_Loaded, 1);
    SystemCoreData* data = client.m_Data.GetSystemData(system.hash);
    ASSERT_NE(data, nullptr);
    int width = 0, height = 0;
    ASSERT_TRUE(data->GetAlbedoSize(width, height));
    ASSERT_EQ(width, kAlbedoSize);

    // The cube lies on UVs 0.25 to 0.75 of the atlas: texels 2 to 5.
    dynamic_array<AlbedoRendererObject> objects(kMemTempAlloc);
    objects.push_back({cube->GetInstanceID(), {0.5f, 0.5f, 0.25f, 0.25f}, {1, 1}, {0, 0}});
    ColorRGBA32* albedo = reinterpret_cast<ColorRGBA32*>(data->GetAlbedoTextureData());
    ASSERT_NE(albedo, nullptr);
    ASSERT_TRUE(RenderAlbedo(width, height, objects, albedo, 0, 2, kGIRenderAlbedo, true, data->chartMask));
    for (int y = 0; y < kAlbedoSize; ++y)
        for (int x = 0; x < kAlbedoSize; ++x)
        {
            const ColorRGBA32& t = albedo[y * kAlbedoSize + x];
            const bool red = x >= 1 && x <= 6 && y >= 1 && y <= 6;
            EXPECT_EQ(Pixel({t.r, t.g, t.b, t.a}), red ? kRed : Pixel({0, 0, 0, 0})) << x << "," << y;
        }

    // Without post-processing the read-back shows the cube alone.
    std::vector<ColorRGBA32> raw(kAlbedoSize * kAlbedoSize);
    ASSERT_TRUE(RenderAlbedo(width, height, objects, raw.data(), 0, 2, kGIRenderAlbedo, false, nullptr));
    EXPECT_EQ(raw[3 * kAlbedoSize + 3].r, 255);
    EXPECT_EQ(raw[0].a, 0);
    // The emission texture draws only emissive materials: this one is black.
    std::vector<ColorRGBA32> emission(kAlbedoSize * kAlbedoSize, ColorRGBA32(9, 9, 9, 9));
    ASSERT_TRUE(RenderEmissive(width, height, objects, emission.data(), 0, 0, kGIRenderRealtimeEmission, false, nullptr));
    EXPECT_EQ(emission[3 * kAlbedoSize + 3].a, 0);
    manager.DetachRuntime(&client);
}

namespace
{
    const char* const kGreySkyShader =
        "Shader \"Test/GreySky\" {\n"
        "SubShader { Pass { Cull Off ZWrite Off ZTest Always Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
        "#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n"
        "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(0.5, 0.5, 0.5, 1.0); }\n#endif\n\" } } } } }\n";
}

TEST_P(GIAlbedoDrawingTestOnEachDevice, ASkyboxEnvironmentIsItsFacesDrawnAndMadeLinear)
{
    RenderSettings* settings = Make<RenderSettings>();
    Object* previous = GetManagerFromContext(kRenderSettingsSlot);
    SetManagerPtrInContext(kRenderSettingsSlot, settings);
    Orlim::Material* sky = MaterialFromSource(kGreySkyShader);
    settings->SetSkyboxMaterial(sky);
    settings->SetAmbientMode(RenderSettings::kAmbientSkybox);
    settings->SetAmbientIntensity(1);

    const int n = 4;
    std::vector<float> data(6 * n * n * 4, -1.0f);
    ASSERT_TRUE(GenerateEnvironmentData(n, data.data()));
    for (size_t i = 0; i < data.size(); i += 4)
    {
        // Grey 0.5 read back as bytes or half floats, made linear: about 0.214.
        ASSERT_NEAR(data[i], 0.214f, 0.003f) << i / 4;
        ASSERT_NEAR(data[i + 1], 0.214f, 0.003f) << i / 4;
        ASSERT_EQ(data[i + 3], 1.0f) << i / 4;
    }
    const Hash128 lit = ComputeEnvironmentLightingHash();
    EXPECT_NE(lit, Hash128());
    settings->SetAmbientIntensity(2);
    EXPECT_NE(ComputeEnvironmentLightingHash(), lit);
    SetManagerPtrInContext(kRenderSettingsSlot, previous);
}
