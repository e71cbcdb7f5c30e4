// A script renders a camera into a 64 x 64 render texture on demand, reads it back and
// encodes it as PNG, played by the player on the headless EGL context: decoded, the
// quad the camera looks at shows its material's colour in the centre and the clear
// colour in the corners.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/PngFile.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    namespace shotfs = std::filesystem;

    const ColorRGBAf kQuadColor(1, 0.5f, 0, 1);

    const char* const kFlatShader =
        "Shader \"Test/Flat\" {\n"
        "Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) }\n"
        "SubShader { Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off\n"
        "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform vec4 _Color;\n"
        "void main() { gl_FragColor = vec4(_Color.rgb, 1.0); }\n"
        "#endif\n"
        "\" } } } } }\n";

    // The palette: a renderer without mesh that only carries the quad's material.
    void AddPalette(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Shader* shader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
        shader->SetScriptDontDirty(kFlatShader);
        writer.AddSharedAsset(0, *shader);
        Orlim::Material* material = static_cast<Orlim::Material*>(writer.Create(Orlim::Material::GetClassIDStatic()));
        material->SetName("Quad");
        material->SetShader(shader);
        material->GetWritableSavedProperties().m_Colors[Techne::FastPropertyName("_Color")] = kQuadColor;
        writer.AddSharedAsset(0, *material);
        Orlim::GameObject& palette = writer.CreateGameObject(0, "Palette");
        MeshRenderer* renderer = static_cast<MeshRenderer*>(writer.AddComponent(0, palette, MeshRenderer::GetClassIDStatic()));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material, 0);
    }

    std::string ReadWholeFile(const shotfs::path& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string Pixel(const PngRgbImage& picture, int x, int y)
    {
        const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }
}

TEST(CameraTargetTexturePlayer, TheScriptsRenderTextureShowsTheQuadOverTheClearColour)
{
    const shotfs::path root = shotfs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("TargetTexture-" + std::to_string(getpid()));
    GeneratedMainData content;
    content.assemblyNames = {"OrlimEngine.dll", "", "Assembly-CSharp.dll"};
    content.scripts = {"TargetTextureShot"};
    content.sceneObjects = 0;
    content.addSceneObjects = &AddPalette;
    content.contentsFolder = root.string();
    const shotfs::path player = InstallScriptedPlayer(root, content, "OrlimTestPlayer");

    Result result = RunPlayer(player, {"-screen-fullscreen", "0", "-screen-width", "160", "-screen-height", "120"}, nullptr,
                              {{"HOME", (root / "home").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(result.status, 0) << result.output;
    PngRgbImage picture;
    ASSERT_TRUE(ReadPngRgb((root / "Data/target.png").string(), picture)) << ReadWholeFile(root / "Data/target.txt") << result.output;
    ASSERT_EQ(picture.width, 64);
    ASSERT_EQ(picture.height, 64);
    // Orthographic size 1: the unit quad covers the middle half of each side.
    EXPECT_EQ(Pixel(picture, 32, 32), "255,128,0") << result.output;
    EXPECT_EQ(Pixel(picture, 20, 44), "255,128,0");
    for (int corner : {0, 63})
    {
        EXPECT_EQ(Pixel(picture, corner, corner), "0,0,255") << corner;
        EXPECT_EQ(Pixel(picture, corner, 63 - corner), "0,0,255") << corner;
    }
    shotfs::remove_all(root);
}
