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
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnvironmentLighting.h"
#include "Runtime/GI/GIMaterials.h"
#include "Runtime/GI/GISceneManager.h"
#include "Runtime/GI/RadiosityDataManager.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Tests/Integration/ShaderDrawing/ShaderDrawingFixture.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

using namespace ShaderDrawing;

namespace
{
    // A pass for the cameras and a Meta pass that places the mesh by its realtime
    // lightmap UVs and writes the material colour where the albedo output is on.
    const char* const kRedMetaShader =
        "Shader \"Test/RedMeta\" {\n"
        "Properties { _Color (\"Color\", Color) = (1, 0, 0, 1) }\n"
        "SubShader {\n"
        "Pass { Cull Off ZTest Always Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
        "#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n"
        "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n#endif\n\" } } }\n"
        "Pass { Name \"META\" Tags { \"LightMode\" = \"Meta\" } Cull Off ZTest Always ZWrite Off\n"
        "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
        "#ifdef VERTEX\nuniform vec4 orlim_DynamicLightmapST;\n"
        "void main() { vec2 uv = gl_MultiTexCoord1.xy * orlim_DynamicLightmapST.xy + orlim_DynamicLightmapST.zw;\n"
        "gl_Position = gl_ModelViewProjectionMatrix * vec4(uv, 0.0, 1.0); }\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nuniform vec4 orlim_MetaFragmentControl;\n"
        "void main() { gl_FragColor = vec4(_Color.rgb * orlim_MetaFragmentControl.x, 1.0); }\n#endif\n\" } } }\n"
        "} }\n";

    const int kAlbedoSize = 8;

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

    class GIAlbedoDrawingTest : public ShaderAssetDrawingTest
    {
    protected:
        void SetUp() override
        {
            ShaderAssetDrawingTest::SetUp();
            if (m_Device == nullptr)
                return;
            InitRenderBufferManager();
        }
        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                RenderTexture::SetActive(nullptr);
                GetRenderBufferManager().Cleanup();
            }
            for (size_t i = m_Made.size(); i-- > 0;)
                DestroySingleObject(m_Made[i]);
            ShaderAssetDrawingTest::TearDown();
        }

        template<class T> T* Make()
        {
            T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            object->Reset();
            m_Made.push_back(object);
            return object;
        }

        // A unit cube whose six faces all lie on the whole of its realtime lightmap square.
        Mesh* Cube()
        {
            Mesh* mesh = Make<Mesh>();
            std::vector<Vector3f> positions;
            std::vector<Vector2f> uvs;
            std::vector<uint16_t> indices;
            for (int axis = 0; axis < 3; ++axis)
                for (float side : {-0.5f, 0.5f})
                {
                    const uint16_t first = uint16_t(positions.size());
                    const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
                    for (const Vector2f& c : corners)
                    {
                        Vector3f p;
                        p[axis] = side;
                        p[(axis + 1) % 3] = c.x - 0.5f;
                        p[(axis + 2) % 3] = c.y - 0.5f;
                        positions.push_back(p);
                        uvs.push_back(c);
                    }
                    for (uint16_t i : {0, 1, 2, 0, 2, 3})
                        indices.push_back(uint16_t(first + i));
                }
            mesh->SetVertices(positions.data(), positions.size());
            mesh->SetUv(0, uvs.data(), uvs.size());
            mesh->SetUv(1, uvs.data(), uvs.size());
            mesh->SetIndices(indices.data(), indices.size(), 0, kPrimitiveTriangles);
            return mesh;
        }

        MeshRenderer* CubeObject(Orlim::Material& material)
        {
            Orlim::GameObject* gameObject = Make<Orlim::GameObject>();
            Transform* transform = Make<Transform>();
            gameObject->AddComponentInternal(transform);
            MeshRenderer* renderer = Make<MeshRenderer>();
            gameObject->AddComponentInternal(renderer);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(&material, 0);
            renderer->SetSharedMesh(Cube());
            return renderer;
        }

        std::vector<Object*> m_Made;
    };
}

TEST_F(GIAlbedoDrawingTest, ACubesRedMetaPassFillsItsChartAndOneTexelBeyond)
{
    ASSERT_TRUE(RenderTexture::IsEnabled());
    LightTestScene lights;
    lights.AddLight(kLightDirectional, Vector3f(0, 3, 0));
    Shader* shader = Make<Shader>();
    shader->SetScript(std::string(kRedMetaShader));
    Orlim::Material* material = Orlim::Material::CreateMaterial(*shader, 0);
    m_Made.push_back(material);
    ASSERT_EQ(GetMetaShaderPassIndex(material), 1);
    MeshRenderer* cube = CubeObject(*material);
    ASSERT_NE(cube->GetMeshUsedForRendering(), nullptr);

    // The system's chart is its inner 6 x 6 texels; the ring around it is another chart.
    GISystemDescription system;
    system.hash.hashData.u64[0] = 0xC0BE;
    system.albedoWidth = system.albedoHeight = kAlbedoSize;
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

TEST_F(GIAlbedoDrawingTest, ASkyboxEnvironmentIsItsFacesDrawnAndMadeLinear)
{
    RenderSettings* settings = Make<RenderSettings>();
    Object* previous = GetManagerFromContext(kRenderSettingsSlot);
    SetManagerPtrInContext(kRenderSettingsSlot, settings);
    Shader* shader = Make<Shader>();
    shader->SetScript(std::string(kGreySkyShader));
    Orlim::Material* sky = Orlim::Material::CreateMaterial(*shader, 0);
    m_Made.push_back(sky);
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

namespace
{
    float RGBMLuminance(const ColorRGBA32& t)
    {
        return (t.r + t.g + t.b) / 255.0f * (t.a / 255.0f) * 5.0f;
    }
}

TEST_F(GIAlbedoDrawingTest, ARealtimeSunLightsTheRedCubesUpperTexelsInTheAtlasAndTheAtlasFallsToTheEmissionWithoutIt)
{
    ASSERT_TRUE(RenderTexture::IsEnabled());
    const bool started = !EnlightenRuntimeManager::IsAvailable();
    if (started)
        EnlightenRuntimeManager::InitializeClass();
    LightmapSettings* settings = Make<LightmapSettings>();
    Object* previousSettings = GetManagerFromContext(kLightmapSettingsSlot);
    SetManagerPtrInContext(kLightmapSettingsSlot, settings);

    Shader* shader = Make<Shader>();
    shader->SetScript(std::string(kRedMetaShader));
    Orlim::Material* material = Orlim::Material::CreateMaterial(*shader, 0);
    m_Made.push_back(material);
    MeshRenderer* cube = CubeObject(*material);

    // One 16 x 16 system at (8, 8) of a 64 x 64 atlas; its upper rows face the sky.
    GISystemDescription system;
    system.hash.hashData.u64[0] = 0x5E7;
    system.albedoWidth = system.albedoHeight = system.outputWidth = system.outputHeight = 16;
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
