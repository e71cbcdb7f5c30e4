// Splat materials over test shaders of our own: one material per alphamap with the
// group's layers, the base-map material's map named by the metallic property, the
// "Diffuse" fallback and its one message.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // Builds the source of a shader with a control map and four numbered layer slots, each with a
    // texture, normal map, metallic and smoothness. The dependencies text goes in after the
    // SubShader block and may be empty.
    std::string SplatShader(const char* name, const char* dependencies)
    {
        std::string properties = "_MainTex (\"Base\", 2D) = \"white\" {} _Control (\"Control\", 2D) = \"red\" {}";
        for (int k = 0; k < 4; ++k)
        {
            const std::string n = std::to_string(k);
            properties += " _Splat" + n + " (\"S\", 2D) = \"white\" {} _Normal" + n + " (\"N\", 2D) = \"bump\" {} _Metallic" + n +
                          " (\"M\", Float) = 0.5 _Smoothness" + n + " (\"G\", Float) = 0.5";
        }
        return std::string("Shader \"") + name + "\" { Properties { " + properties + " } SubShader { Tags { \"SplatCount\" = \"4\" } Pass { } } " +
               dependencies + " }";
    }

    // The order is fixed: first pass, add pass, base map. SplatMaterials receives the array as it
    // is, and the tests use the same indices to name their shaders.
    const char* const kNames[3] = { "Test/Terrain/FirstPass", "Test/Terrain/AddPass", "Test/Terrain/Base" };

    // Fixture that gives each test a recording graphics device and its own shader registry, so
    // shader lookups by name find only what the test has made.
    class SplatMaterialsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Both device pointers are set before the first object is produced, since the shaders,
            // textures and materials made later may call the device.
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            m_Mapper = static_cast<ScriptMapper*>(Object::Produce(ClassID(ScriptMapper), 0, kMemManager, kObjectCreateRegisterLocked));
            m_Objects.Keep(m_Mapper);
            SetManagerPtrInContext(kScriptMapperSlot, m_Mapper);
        }
        void TearDown() override
        {
            // The mapper belongs to m_Objects, which is destroyed after TearDown. Emptying the
            // slot first keeps the manager context from pointing at a dead object.
            SetManagerPtrInContext(kScriptMapperSlot, nullptr);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        // The source is parsed before the shader is added to the mapper, because the shader's name
        // comes from that source. A shader left out of the mapper could not be found by name.
        Shader& MakeShader(const std::string& source)
        {
            Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kObjectCreateRegisterLocked));
            m_Objects.Keep(shader);
            shader->SetScript(source);
            m_Mapper->AddShader(*shader);
            return *shader;
        }
        // The first pass is made last, after the two shaders its Dependency entries name. The base
        // shader declares _MetallicTex, and that property is what makes SplatMaterials report
        // metallic.
        void MakeTerrainShaders()
        {
            MakeShader(SplatShader(kNames[1], ""));
            MakeShader("Shader \"Test/Terrain/Base\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} _MetallicTex (\"M\", 2D) = \"white\" {} }"
                       " SubShader { Pass { } } }");
            MakeShader(SplatShader(kNames[0], "Dependency \"AddPassShader\" = \"Test/Terrain/AddPass\" Dependency \"BaseMapShader\" = \"Test/Terrain/Base\""));
        }
        // The pixels are left unfilled, because these tests look at a texture's identity and
        // format and not at its colours.
        Texture2D& LayerTexture(TextureFormat format)
        {
            Texture2D* texture = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            texture->Reset();
            texture->InitTexture(4, 4, format, kTextureInitMipMap, 1);
            m_Objects.Keep(texture);
            return *texture;
        }

        GfxDeviceRecording m_Device;
        ScriptMapper* m_Mapper = nullptr;
        // Members are destroyed in reverse order, so the kept objects go while m_Device still
        // exists, although TearDown has already unset it as the current device.
        TerrainTestObjects m_Objects;
    };
}

TEST_F(SplatMaterialsTest, SixLayersGiveTwoMaterialsAndTheSecondClearsItsMissingLayers)
{
    MakeTerrainShaders();
    TerrainData& data = m_Objects.NewTerrainData();
    data.GetSplatDatabase().Init(16, 32);
    Texture2D& opaque = LayerTexture(kTexFormatRGB24);
    Texture2D& withAlpha = LayerTexture(kTexFormatRGBA32);
    dynamic_array<SplatPrototype> layers(kMemTempAlloc);
    // Layers 0 to 3 go to the first material, and layers 4 and 5 become slots 0 and 1 of the
    // second. The metallic value grows with the index, so the 0.4 found in the second material's
    // slot 0 proves that it is layer 4.
    for (int i = 0; i < 6; ++i)
    {
        SplatPrototype layer;
        layer.texture = i == 5 ? &withAlpha : &opaque;
        layer.smoothness = 0.25f;
        layer.specularMetallic = Vector4f(0, 0, 0, 0.1f * i);
        layers.push_back(layer);
    }
    data.GetSplatDatabase().SetSplatPrototypes(layers);

    SplatMaterials splat(PPtr<TerrainData>(&data), PPtr<Orlim::Material>(), kNames, ColorRGBA32(255, 255, 255, 255), 0.5f);
    dynamic_array<Orlim::Material*> materials(kMemTempAlloc);
    splat.GetMaterials(materials);
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[0]->GetShader()->GetName(), std::string(kNames[0]));
    EXPECT_EQ(materials[1]->GetShader()->GetName(), std::string(kNames[1]));
    // The add pass is queued one step later, so it is drawn after the first pass it is added to.
    EXPECT_EQ(materials[1]->GetActualRenderQueue(), materials[0]->GetActualRenderQueue() + 1);
    Orlim::Material& second = *materials[1];
    EXPECT_EQ(second.GetTexture(Techne::FastPropertyName("_Control")), data.GetSplatDatabase().GetAlphaTexture(1));
    EXPECT_EQ(second.GetTexture(Techne::FastPropertyName("_Splat0")), &opaque);
    // Slots 2 and 3 have no layer behind them. They must be cleared explicitly to null and 0, or
    // the shader's defaults, such as 0.5 for metallic, would remain.
    EXPECT_EQ(second.GetTexture(Techne::FastPropertyName("_Splat2")), nullptr);
    EXPECT_EQ(second.GetTexture(Techne::FastPropertyName("_Splat3")), nullptr);
    EXPECT_FLOAT_EQ(second.GetFloat(Techne::FastPropertyName("_Metallic0")), 0.4f);
    EXPECT_FLOAT_EQ(second.GetFloat(Techne::FastPropertyName("_Metallic2")), 0.0f);
    EXPECT_FLOAT_EQ(second.GetFloat(Techne::FastPropertyName("_Smoothness0")), 0.25f);
    // Layer 5 is the one with an RGBA32 texture. Its slot gets 1 and not the prototype's 0.25,
    // while layer 4 without alpha passes its 0.25 on.
    EXPECT_FLOAT_EQ(second.GetFloat(Techne::FastPropertyName("_Smoothness1")), 1.0f) << "a texture with alpha gives its own";
    ASSERT_NE(splat.GetSplatBaseMaterial(), nullptr);
    EXPECT_EQ(splat.GetSplatBaseMaterial()->GetTexture(Techne::FastPropertyName("_MetallicTex")),
              data.GetSplatDatabase().GetSpecularMetallicMap());
    EXPECT_TRUE(splat.HasMetallic());
    // The choice is also passed on to the splat database, so that its specular map holds metallic
    // values to match the base shader.
    EXPECT_TRUE(data.GetSplatDatabase().GetMaterialRequiresMetallic());

    // The ID is compared and not the pointer: if the call rebuilt the materials, this one would be
    // destroyed and its ID would no longer resolve.
    const int firstID = materials[0]->GetInstanceID();
    splat.SetTemplateMaterial(PPtr<Orlim::Material>(), kNames);
    EXPECT_NE(Object::IDToPointer(firstID), nullptr) << "the same template and names change nothing";
}

TEST_F(SplatMaterialsTest, MissingShadersFallBackToDiffuseWithOneMessage)
{
    ExpectLogged provoked1(LogType_Error, "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in");
    // Only "Diffuse" is registered, so none of the three names in kNames can be found and all of
    // them have to fall back to it.
    Shader& diffuse = MakeShader("Shader \"Diffuse\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { } } }");
    TerrainData& data = m_Objects.NewTerrainData();
    data.GetSplatDatabase().Init(16, 32);
    // The capture starts before the constructor, because the shaders are looked up there.
    // Comparing the whole list shows that three missing shaders still give one message.
    TestLogCapture log;
    SplatMaterials splat(PPtr<TerrainData>(&data), PPtr<Orlim::Material>(), kNames, ColorRGBA32(0, 0, 0, 0), 0.0f);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                  "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings." });
    EXPECT_EQ(splat.GetFirstPassShader(), &diffuse);
    EXPECT_EQ(splat.GetAddPassShader(), &diffuse);
    EXPECT_EQ(splat.GetBaseMapShader(), &diffuse);
    dynamic_array<Orlim::Material*> materials(kMemTempAlloc);
    splat.GetMaterials(materials);
    ASSERT_EQ(materials.size(), 1u) << "no layers still make one first-pass material";
    // The single material shows the terrain through the base map in _MainTex. Diffuse has no
    // _MetallicTex, hence HasMetallic is false below.
    EXPECT_EQ(materials[0]->GetTexture(Techne::FastPropertyName("_MainTex")), data.GetSplatDatabase().GetBasemap());
    EXPECT_FALSE(splat.HasMetallic());
}

TEST_F(SplatMaterialsTest, LayersAreTiledOverTheTerrainAndLegacyValuesReachTheMaterialsWithoutATemplate)
{
    MakeShader(SplatShader(kNames[1], ""));
    // This base shader has _SpecularTex in place of _MetallicTex, together with the legacy
    // _SpecColor and _Shininess properties that the test reads back.
    MakeShader("Shader \"Test/Terrain/Base\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} _SpecularTex (\"S\", 2D) = \"white\" {}"
               " _SpecColor (\"C\", Color) = (1,1,1,1) _Shininess (\"H\", Float) = 1 } SubShader { Pass { } } }");
    std::string first = SplatShader(kNames[0], "Dependency \"AddPassShader\" = \"Test/Terrain/AddPass\" Dependency \"BaseMapShader\" = \"Test/Terrain/Base\"");
    // "Properties { " is 13 characters long, so the text is inserted just inside the block. The
    // replaced length of 0 means nothing is overwritten.
    first.replace(first.find("Properties { ") + 13, 0, "_SpecColor (\"C\", Color) = (1,1,1,1) _Shininess (\"H\", Float) = 1 ");
    MakeShader(first);

    TerrainData& data = m_Objects.NewTerrainData();
    // The size is x, height, z. Tiling uses x = 200 and z = 100, and the height of 50 plays no
    // part in it.
    data.GetHeightmap().SetSize(Vector3f(200, 50, 100));
    data.GetSplatDatabase().Init(16, 32);
    Texture2D& colour = LayerTexture(kTexFormatRGB24);
    Texture2D& normal = LayerTexture(kTexFormatRGB24);
    dynamic_array<SplatPrototype> layers(kMemTempAlloc);
    SplatPrototype layer;
    layer.texture = &colour;
    layer.tileSize = Vector2f(20, 10);
    layer.tileOffset = Vector2f(5, 4);
    layers.push_back(layer);
    data.GetSplatDatabase().SetSplatPrototypes(layers);

    const ColorRGBA32 specular(51, 102, 153, 255);
    SplatMaterials splat(PPtr<TerrainData>(&data), PPtr<Orlim::Material>(), kNames, specular, 0.25f);
    dynamic_array<Orlim::Material*> materials(kMemTempAlloc);
    splat.GetMaterials(materials);
    ASSERT_EQ(materials.size(), 1u);
    Orlim::Material& material = *materials[0];
    const Techne::FastPropertyName splat0("_Splat0");
    // 200 × 100 units under tiles of 20 × 10: ten repeats each way; the offset in those repeats.
    EXPECT_EQ(material.GetTextureScale(splat0), Vector2f(10, 10));
    // 5 / 200 × 10 = 0.25, the same as the offset divided by the tile size, 5 / 20. For y it is 4
    // / 100 × 10 = 0.4.
    EXPECT_FLOAT_EQ(material.GetTextureOffset(splat0).x, 5.0f / 200.0f * 10.0f);
    EXPECT_FLOAT_EQ(material.GetTextureOffset(splat0).y, 4.0f / 100.0f * 10.0f);
    EXPECT_FALSE(material.IsKeywordEnabled("_TERRAIN_NORMAL_MAP")) << "no layer has a normal map";
    // With no template material, the colour and shininess given to the constructor must reach both
    // the splat material and the base-map material. The byte 51 arrives as 51 / 255 = 0.2.
    for (Orlim::Material* drawn : { &material, splat.GetSplatBaseMaterial() })
    {
        ASSERT_NE(drawn, nullptr);
        const ColorRGBAf colourValue = drawn->GetColor(Techne::FastPropertyName("_SpecColor"));
        EXPECT_FLOAT_EQ(colourValue.r, 51.0f / 255.0f);
        EXPECT_FLOAT_EQ(colourValue.g, 102.0f / 255.0f);
        EXPECT_FLOAT_EQ(colourValue.b, 153.0f / 255.0f);
        EXPECT_FLOAT_EQ(drawn->GetFloat(Techne::FastPropertyName("_Shininess")), 0.25f);
    }

    // A normal map on the layer switches the keyword on at the next update.
    layers[0].normalMap = &normal;
    // The edited array is the test's own, so it has to be set on the database again before
    // UpdateMaterials can see the normal map. The material reference taken earlier stays in use,
    // as the update changes the same object.
    data.GetSplatDatabase().SetSplatPrototypes(layers);
    splat.UpdateMaterials();
    EXPECT_EQ(material.GetTexture(Techne::FastPropertyName("_Normal0")), &normal);
    EXPECT_TRUE(material.IsKeywordEnabled("_TERRAIN_NORMAL_MAP"));
    // SetSpecular writes to the existing materials directly, with no UpdateMaterials call after
    // it.
    splat.SetSpecular(ColorRGBA32(0, 0, 0, 255), 0.75f);
    EXPECT_FLOAT_EQ(material.GetColor(Techne::FastPropertyName("_SpecColor")).r, 0.0f);
    EXPECT_FLOAT_EQ(material.GetFloat(Techne::FastPropertyName("_Shininess")), 0.75f);
}

TEST_F(SplatMaterialsTest, ALayerTexturesAlphaIsJudgedByItsFormatAlsoOnceItsPixelsLeftTheCPU)
{
    MakeTerrainShaders();
    TerrainData& data = m_Objects.NewTerrainData();
    data.GetSplatDatabase().Init(16, 32);
    Texture2D& readable = LayerTexture(kTexFormatRGB24);
    // Without its pixels a texture's format counts as ARGB32, which has alpha.
    Texture2D& uploaded = LayerTexture(kTexFormatRGB24);
    // The texture is marked unreadable before the upload, so that the upload drops the CPU copy.
    // The assertion below confirms that the data is gone, which the rest of the test relies on.
    uploaded.SetIsReadable(false);
    uploaded.UploadTexture(false);
    ASSERT_EQ(uploaded.GetSharedTextureData(), nullptr);
    Texture2D& withAlpha = LayerTexture(kTexFormatRGBA32);
    withAlpha.SetIsReadable(false);
    withAlpha.UploadTexture(false);
    dynamic_array<SplatPrototype> layers(kMemTempAlloc);
    // The order decides the slots: the readable texture is slot 0, the uploaded RGB24 one slot 1
    // and the uploaded RGBA32 one slot 2.
    for (Texture2D* texture : { &readable, &uploaded, &withAlpha })
    {
        SplatPrototype layer;
        layer.texture = texture;
        layer.smoothness = 0.25f;
        layers.push_back(layer);
    }
    // The base map cannot read what left the CPU, and says so.
    TestLogCapture log;
    // The error is expected from SetSplatPrototypes, which blends the base map at once and needs
    // the layers' pixels for it. The materials only need the formats and are still made.
    ExpectLogged unreadable(LogType_Error, "Failed to get pixels of splat texture");
    data.GetSplatDatabase().SetSplatPrototypes(layers);

    SplatMaterials splat(PPtr<TerrainData>(&data), PPtr<Orlim::Material>(), kNames, ColorRGBA32(255, 255, 255, 255), 0.5f);
    dynamic_array<Orlim::Material*> materials(kMemTempAlloc);
    splat.GetMaterials(materials);
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_FLOAT_EQ(materials[0]->GetFloat(Techne::FastPropertyName("_Smoothness0")), 0.25f);
    // This texture was made as RGB24 just like slot 0, yet it gets 1 and not 0.25, because with
    // its pixels gone it is judged to have alpha.
    EXPECT_FLOAT_EQ(materials[0]->GetFloat(Techne::FastPropertyName("_Smoothness1")), 1.0f);
    EXPECT_FLOAT_EQ(materials[0]->GetFloat(Techne::FastPropertyName("_Smoothness2")), 1.0f);
}
