// A terrain's albedo for realtime GI drawn for real: a terrain with two splat layers, the
// first painted over its left half and the second over its right half, whose base-map
// shader has a Meta pass; its GI proxy square drawn into UV space on the software
// rasteriser and read back, whole and as the right chunk of a terrain split in two.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GI/AlbedoRendering.h"
#include "Runtime/GI/GIMaterials.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestGameObjects.h"
#include "Tests/Integration/ShaderDrawing/GIAlbedoScene.h"

using namespace ShaderDrawing;

namespace
{
    // The standard terrain's base-map shader: its Meta pass places the proxy square by
    // the realtime lightmap scale/offset and writes the base map, tiled by _MainTex_ST.
    const char* const kBaseMapMetaShader =
        "Shader \"Diffuse\" {\n"
        "Properties { _MainTex (\"Base\", 2D) = \"white\" {} }\n"
        "SubShader {\n"
        "Pass { Cull Off Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
        "#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n"
        "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n#endif\n\" } } }\n"
        "Pass { Name \"META\" Tags { \"LightMode\" = \"Meta\" } Cull Off ZTest Always ZWrite Off\n"
        "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
        "#ifdef VERTEX\nuniform vec4 orlim_DynamicLightmapST;\nuniform vec4 _MainTex_ST;\nvarying vec2 v_UV;\n"
        "void main() { vec2 uv = gl_MultiTexCoord0.xy; v_UV = uv * _MainTex_ST.xy + _MainTex_ST.zw;\n"
        "gl_Position = gl_ModelViewProjectionMatrix * vec4(uv * orlim_DynamicLightmapST.xy + orlim_DynamicLightmapST.zw, 0.0, 1.0); }\n#endif\n"
        "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\nuniform vec4 orlim_MetaFragmentControl;\nvarying vec2 v_UV;\n"
        "void main() { gl_FragColor = vec4(texture2D(_MainTex, v_UV).rgb * orlim_MetaFragmentControl.x, 1.0); }\n#endif\n\" } } }\n"
        "} }\n";

    const ColorRGBA32 kLeftLayer(200, 120, 40, 255), kRightLayer(30, 90, 220, 255);

    class GITerrainAlbedoDrawingTest : public GIAlbedoDrawingTest
    {
    protected:
        void SetUp() override
        {
            GIAlbedoDrawingTest::SetUp();
            if (m_Device == nullptr)
                return;
            m_StartedTerrain = GetITerrainManager() == nullptr;
            if (m_StartedTerrain)
                InitializeModule_Terrain();
            m_PreviousMapper = GetManagerFromContext(kScriptMapperSlot);
            ScriptMapper* mapper = Make<ScriptMapper>();
            SetManagerPtrInContext(kScriptMapperSlot, mapper);
            // The standard terrain's three shaders; only the base map's is drawn here.
            mapper->AddShader(*ShaderFromSource(kBaseMapMetaShader));
            mapper->AddShader(*ShaderFromSource(SolidShader("Nature/Terrain/Standard").c_str()));
            mapper->AddShader(*ShaderFromSource(SolidShader("Hidden/TerrainEngine/Splatmap/Standard-AddPass").c_str()));
        }
        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                if (m_GameObject != nullptr)
                {
                    m_GameObject->Deactivate(Orlim::kNormalDeactivate);
                    DestroyGameObjectAndComponents(*m_GameObject);
                }
                SetManagerPtrInContext(kScriptMapperSlot, m_PreviousMapper);
                if (m_StartedTerrain)
                    CleanupModule_Terrain();
            }
            GIAlbedoDrawingTest::TearDown();
        }

        Shader* ShaderFromSource(const char* source)
        {
            Shader* shader = Make<Shader>();
            shader->SetScript(WithGLCorePrograms(source));
            return shader;
        }

        Texture2D* SolidTexture(const ColorRGBA32& colour)
        {
            Texture2D* texture = Make<Texture2D>();
            texture->InitTexture(4, 4, kTexFormatRGBA32, kTextureInitMipMap, 1);
            const std::vector<ColorRGBA32> pixels(16, colour);
            texture->SetPixels32(0, pixels.data(), int(pixels.size()));
            return texture;
        }

        // Layer 0 over x < 8 of the 16 x 16 alphamap, layer 1 over the rest.
        Terrain& HalfAndHalfTerrain()
        {
            TerrainData* data = Make<TerrainData>();
            data->GetHeightmap().SetResolution(33);
            data->GetHeightmap().SetSize(Vector3f(64, 10, 64));
            SplatDatabase& splats = data->GetSplatDatabase();
            splats.Init(16, 16);
            dynamic_array<SplatPrototype> layers(kMemTempAlloc);
            for (const ColorRGBA32& colour : {kLeftLayer, kRightLayer})
            {
                SplatPrototype layer;
                layer.texture = SolidTexture(colour);
                layer.tileSize = Vector2f(64, 64);
                layers.push_back(layer);
            }
            splats.SetSplatPrototypes(layers);
            std::vector<float> weights(16 * 16 * 2);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    weights[size_t(y * 16 + x) * 2 + (x < 8 ? 0 : 1)] = 1.0f;
            splats.SetAlphamaps(0, 0, 16, 16, weights.data());
            splats.RecalculateBasemapIfDirty();
            m_GameObject = &CreateGameObject("Terrain", "Transform", nullptr);
            Terrain* terrain = static_cast<Terrain*>(AddComponent(*m_GameObject, Terrain::GetClassIDStatic()));
            terrain->SetTerrainData(PPtr<TerrainData>(data));
            return *terrain;
        }

        std::vector<ColorRGBA32> RenderTerrainAlbedo(const Terrain& terrain, float textureScaleX, float textureOffsetX)
        {
            dynamic_array<AlbedoRendererObject> objects(kMemTempAlloc);
            objects.push_back({terrain.GetInstanceID(), {1, 1, 0, 0}, {textureScaleX, 1}, {textureOffsetX, 0}});
            std::vector<ColorRGBA32> albedo(size_t(kAlbedoSize * kAlbedoSize), ColorRGBA32(0, 0, 0, 0));
            EXPECT_TRUE(RenderAlbedo(kAlbedoSize, kAlbedoSize, objects, albedo.data(), 0, 0, kGIRenderAlbedo, false, nullptr));
            return albedo;
        }

        bool m_StartedTerrain = false;
        Object* m_PreviousMapper = nullptr;
        Orlim::GameObject* m_GameObject = nullptr;
    };

    bool Near(const ColorRGBA32& a, const ColorRGBA32& b)
    {
        return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
    }
}
namespace
{
class GITerrainAlbedoDrawingTestOnEachDevice : public OnEachHeadlessDevice<GITerrainAlbedoDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(GITerrainAlbedoDrawingTestOnEachDevice);
}


TEST_P(GITerrainAlbedoDrawingTestOnEachDevice, ATerrainsAlbedoFillsItsChartWithItsSplatLayersAndAChunkDrawsItsOwnPartOfThem)
{
    ASSERT_TRUE(RenderTexture::IsEnabled());
    TestLogCapture log;
    Terrain& terrain = HalfAndHalfTerrain();

    // GI takes the terrain's splat base material, whose base map the layers were blended into.
    dynamic_array<Orlim::Material*> materials(kMemTempAlloc);
    ASSERT_EQ(gi::GetMaterials(static_cast<Object*>(&terrain), materials), 1);
    ASSERT_EQ(materials[0], terrain.TryGetSplatBaseMaterial());
    const Techne::FastPropertyName mainTex("_MainTex");
    EXPECT_EQ(materials[0]->GetTexture(mainTex), terrain.GetTerrainData()->GetSplatDatabase().GetBasemap());
    EXPECT_EQ(GetMetaShaderPassIndex(materials[0]), 1);

    // The whole terrain over the whole square: every texel covered, left and right layers side by side.
    const std::vector<ColorRGBA32> whole = RenderTerrainAlbedo(terrain, 1, 0);
    for (int y = 0; y < kAlbedoSize; ++y)
    {
        for (int x = 0; x < kAlbedoSize; ++x)
            EXPECT_EQ(whole[size_t(y * kAlbedoSize + x)].a, 255) << x << ", " << y;
        EXPECT_TRUE(Near(whole[size_t(y * kAlbedoSize + 1)], kLeftLayer)) << y;
        EXPECT_TRUE(Near(whole[size_t(y * kAlbedoSize + 6)], kRightLayer)) << y;
    }

    // The right chunk of a terrain in two: its half of the base map fills its square.
    const std::vector<ColorRGBA32> chunk = RenderTerrainAlbedo(terrain, 0.5f, 0.5f);
    for (int y = 0; y < kAlbedoSize; ++y)
        for (int x = 1; x < kAlbedoSize; ++x)
            EXPECT_TRUE(Near(chunk[size_t(y * kAlbedoSize + x)], kRightLayer)) << x << ", " << y;
    EXPECT_EQ(materials[0]->GetTextureScale(mainTex), Vector2f(1, 1)) << "the tiling is put back";
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
}
