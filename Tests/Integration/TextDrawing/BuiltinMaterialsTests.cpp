// The built-in resources file as the project's writer makes it, loaded back by name: every
// built-in material is on the shader its resource names, and every built-in shader carries
// the name the engine finds it by, so that nothing a player draws by default falls to the
// error shader.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/TextRendering/Font.h"
#include "Tests/Integration/CameraOverlays/GUISceneFixture.h"

using namespace GUIDrawing;

namespace
{
typedef GUISceneTest<16, 16> BuiltinMaterialsTest;
}

TEST_F(BuiltinMaterialsTest, EveryBuiltinMaterialIsOnTheShaderItsResourceNames)
{
    if (m_Device == nullptr)
        return;
    struct Case { const char* material; const char* shader; };
    const Case kCases[] = {
        // The default font's own material: every text mesh and GUI text in the default font.
        {"Arial.ttf", "Font.shader"},
        // GUI texts without a material of their own.
        {"Font.mat", "Font.shader"},
        {"Sprites-Default.mat", "Sprites-Default.shader"},
    };
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    std::set<std::string> listed;
    for (const Case& c : kCases)
    {
        listed.insert(c.material);
        Orlim::Material* material = resources.GetResource<Orlim::Material>(c.material);
        ASSERT_NE(material, nullptr) << c.material;
        Shader* shader = resources.GetResource<Shader>(c.shader);
        ASSERT_NE(shader, nullptr) << c.shader;
        EXPECT_NE(material->GetShaderPPtr().GetInstanceID(), 0) << c.material << " is written without a shader";
        EXPECT_EQ(material->GetShaderPPtr().GetInstanceID(), shader->GetInstanceID()) << c.material;
        EXPECT_TRUE(shader->IsSupported()) << c.shader;
    }
    // A material the table gains must be listed here.
    for (const BuiltinResourceRow& row : GetBuiltinResourceTable())
    {
        if (std::string(row.className) == "Material")
        {
            EXPECT_EQ(listed.count(row.name), 1u) << row.name;
        }
    }

    // The default font draws with its own material.
    TextRendering::Font* font = resources.GetResource<TextRendering::Font>("Arial.ttf");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetMaterial().GetInstanceID(), resources.GetResource<Orlim::Material>("Arial.ttf")->GetInstanceID());
}

TEST_F(BuiltinMaterialsTest, EveryBuiltinShaderParsesUnderTheNameTheEngineFindsItBy)
{
    if (m_Device == nullptr)
        return;
    // Resource names, and the shader names the render loops, overlays, probes, GUI and GI
    // debug views look them up by.
    struct Case { const char* resource; const char* name; };
    const Case kCases[] = {
        {"Internal-ErrorShader.shader", "Hidden/InternalErrorShader"},
        {"Camera-DepthNormalTexture.shader", "Hidden/Camera-DepthNormalTexture"},
        {"Internal-PrePassCollectShadows.shader", "Hidden/Internal-PrePassCollectShadows"},
        {"Internal-CombineDepthNormals.shader", "Hidden/Internal-CombineDepthNormals"},
        {"Internal-DeferredShading.shader", "Hidden/Internal-DeferredShading"},
        {"Internal-PrePassLighting.shader", "Hidden/Internal-PrePassLighting"},
        {"CubeBlur.shader", "Hidden/CubeBlur"},
        {"CubeCopy.shader", "Hidden/CubeCopy"},
        {"CubeBlend.shader", "Hidden/CubeBlend"},
        {"Internal-BlitCopy.shader", "Hidden/BlitCopy"},
        {"Internal-Clear.shader", "Hidden/Internal-Clear"},
        {"Internal-Colored.shader", "Hidden/Internal-Colored"},
        {"Internal-Flare.shader", "Hidden/Internal-Flare"},
        {"Internal-Halo.shader", "Hidden/Internal-Halo"},
        {"Internal-GUITextureClip.shader", "Hidden/Internal-GUITextureClip"},
        {"Internal-GUITextureClipText.shader", "Hidden/Internal-GUITextureClipText"},
        {"Internal-GUITexture.shader", "Hidden/Internal-GUITexture"},
        {"Internal-GUITextureBlit.shader", "Hidden/Internal-GUITextureBlit"},
        {"Font.shader", "GUI/Text Shader"},
        {"Sprites-Default.shader", "Sprites/Default"},
        {"GIDebug/TextureUV.shader", "Hidden/GIDebug/TextureUV"},
        {"Unlit-Color.shader", "Unlit/Color"},
        {"GIDebug/UV1sAsPositions.shader", "Hidden/GIDebug/UV1sAsPositions"},
        {"GIDebug/VertexColors.shader", "Hidden/GIDebug/VertexColors"},
    };
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    std::set<std::string> listed;
    for (const Case& c : kCases)
    {
        listed.insert(c.resource);
        Shader* shader = resources.GetResource<Shader>(c.resource);
        ASSERT_NE(shader, nullptr) << c.resource;
        EXPECT_EQ(shader->GetScriptClassName(), c.name) << c.resource;
        // The error shader stands in for the others: it alone counts as unsupported.
        EXPECT_EQ(shader->IsSupported(), shader != Shader::GetDefault()) << c.resource;
    }
    for (const BuiltinResourceRow& row : GetBuiltinResourceTable())
    {
        if (std::string(row.className) == "Shader")
        {
            EXPECT_EQ(listed.count(row.name), 1u) << row.name;
        }
    }
}

// A script that draws text in the default font through a material of its own (a canvas's
// text) takes the atlas from the font's material: it must name the font's own texture.
TEST_F(BuiltinMaterialsTest, TheDefaultFontsMaterialNamesTheFontsAtlasAsItsMainTexture)
{
    if (m_Device == nullptr)
        return;
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    TextRendering::Font* font = resources.GetResource<TextRendering::Font>("Arial.ttf");
    Orlim::Material* material = resources.GetResource<Orlim::Material>("Arial.ttf");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(material, nullptr);
    ASSERT_NE(font->GetTexture().GetInstanceID(), 0) << "the font has its atlas";
    Texture* mainTexture = material->GetTexture(Techne::FastPropertyName("_MainTex"));
    ASSERT_NE(mainTexture, nullptr) << "the material's _MainTex is unset";
    EXPECT_EQ(mainTexture->GetInstanceID(), font->GetTexture().GetInstanceID());
}
