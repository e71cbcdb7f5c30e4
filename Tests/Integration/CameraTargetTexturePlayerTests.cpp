// A script renders a camera into a 64 x 64 render texture on demand, reads it back and
// encodes it as PNG, played by the player on the headless EGL context: decoded, the
// quad (or the engine's cube) the camera looks at shows its material's colour (lit, for
// the cube) in the centre and the clear colour in the corners. With a script's image
// effect that inverts through Graphics.Blit, both show inverted while the script is enabled.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Graphics/Transform.h"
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
        "SubShader { Pass { Tags { \"LightMode\"=\"ForwardBase\" }\n"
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

    const char* const kInvertShader =
        "Shader \"Test/Invert\" {\n"
        "Properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n"
        "SubShader { Pass { ZTest Always Cull Off ZWrite Off\n"
        "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
        "varying vec2 v_UV;\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = gl_MultiTexCoord0.xy; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform sampler2D _MainTex;\n"
        "void main() { gl_FragColor = vec4(1.0 - texture2D(_MainTex, v_UV).rgb, 1.0); }\n"
        "#endif\n"
        "\" } } } } }\n";

    // The quad's palette and "InvertPalette", whose material the image effect blits through.
    void AddPaletteAndInvert(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>& scriptObjects)
    {
        AddPalette(writer, scriptObjects);
        Shader* shader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
        shader->SetScriptDontDirty(kInvertShader);
        writer.AddSharedAsset(0, *shader);
        Orlim::Material* material = static_cast<Orlim::Material*>(writer.Create(Orlim::Material::GetClassIDStatic()));
        material->SetName("Invert");
        material->SetShader(shader);
        writer.AddSharedAsset(0, *material);
        Orlim::GameObject& palette = writer.CreateGameObject(0, "InvertPalette");
        MeshRenderer* renderer = static_cast<MeshRenderer*>(writer.AddComponent(0, palette, MeshRenderer::GetClassIDStatic()));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material, 0);
    }

    // A diffuse surface lit by the main light alone: _Color times the light's colour by the
    // cosine towards it. The default _Color is what the engine's default material takes.
    // Back faces are culled, so a cube wound inside out shows its far, unlit face.
    const ColorRGBAf kCubeColor(0.8f, 0.6f, 0.4f, 1);
    const ColorRGBAf kSunColor(1, 0.9f, 0.8f, 1);
    const float kSunTiltDegrees = 60;
    const char* const kStandardShader =
        "Shader \"Standard\" {\n"
        "Properties { _Color (\"Color\", Color) = (0.8, 0.6, 0.4, 1) }\n"
        "SubShader { Pass { Tags { \"LightMode\"=\"ForwardBase\" }\n"
        "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
        "varying vec3 v_Normal;\n"
        "#ifdef VERTEX\n"
        "uniform mat4 _Object2World;\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Normal = (_Object2World * vec4(gl_Normal, 0.0)).xyz; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform vec4 _Color;\n"
        "uniform vec4 _WorldSpaceLightPos0;\n"
        "uniform vec4 _LightColor0;\n"
        "void main() { float d = max(0.0, dot(normalize(v_Normal), _WorldSpaceLightPos0.xyz));\n"
        "  gl_FragColor = vec4(_Color.rgb * _LightColor0.rgb * d, 1.0); }\n"
        "#endif\n"
        "\" } } } } }\n";

    // The game's "Standard" shader and a sun tilted about the x axis, in gamma space.
    void AddSunAndStandardShader(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Shader* shader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
        shader->SetScriptDontDirty(kStandardShader);
        writer.AddSharedAsset(0, *shader);
        writer.AddNamedShader("Standard", *shader);
        Orlim::GameObject& sun = writer.CreateGameObject(0, "Sun");
        sun.QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(kSunTiltDegrees, 0, 0));
        Light* light = static_cast<Light*>(writer.AddComponent(0, sun, Light::GetClassIDStatic()));
        light->SetType(kLightDirectional);
        light->SetColor(kSunColor);
        light->SetIntensity(1.0f);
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

    // Plays a game of the one script and decodes the pictures it wrote, "<name>.png" (and
    // "<second>.png" when a second name is given).
    bool PlayShot(const char* script, void (*addSceneObjects)(DataFolderWriter&, const std::vector<Orlim::GameObject*>&),
                  const std::string& name, PngRgbImage& picture, std::string& log, const std::string& second = "", PngRgbImage* secondPicture = nullptr)
    {
        const shotfs::path root = shotfs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / (name + "-" + std::to_string(getpid()));
        GeneratedMainData content;
        content.assemblyNames = {"OrlimEngine.dll", "", "Assembly-CSharp.dll"};
        content.scripts = {script};
        content.sceneObjects = 0;
        content.addSceneObjects = addSceneObjects;
        content.contentsFolder = root.string();
        const shotfs::path player = InstallScriptedPlayer(root, content, "OrlimTestPlayer");

        // As PlayHeadlessScriptedGame declares it: a render texture still active when the game ends.
        const AllowLogged activeReleased(LogType_Error, "Releasing render texture that is set to be RenderTexture.active!");
        Result result = RunPlayer(player, {"-screen-fullscreen", "0", "-screen-width", "160", "-screen-height", "120"}, nullptr,
                                  {{"HOME", (root / "home").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
        log = "status " + std::to_string(result.status) + "\n" + ReadWholeFile(root / "Data" / (name + ".txt")) + result.output;
        bool read = result.status == 0 && ReadPngRgb((root / "Data" / (name + ".png")).string(), picture) && picture.width == 64 && picture.height == 64;
        if (secondPicture != nullptr)
            read = read && ReadPngRgb((root / "Data" / (second + ".png")).string(), *secondPicture) && secondPicture->width == 64 && secondPicture->height == 64;
        shotfs::remove_all(root);
        return read;
    }

    // Orthographic size 1: the unit quad or cube covers the middle half of each side.
    void ExpectClearCorners(const PngRgbImage& picture)
    {
        for (int corner : {0, 63})
        {
            EXPECT_EQ(Pixel(picture, corner, corner), "0,0,255") << corner;
            EXPECT_EQ(Pixel(picture, corner, 63 - corner), "0,0,255") << corner;
        }
    }
}

TEST(CameraTargetTexturePlayer, TheScriptsRenderTextureShowsTheQuadOverTheClearColour)
{
    PngRgbImage picture;
    std::string log;
    ASSERT_TRUE(PlayShot("TargetTextureShot", &AddPalette, "target", picture, log)) << log;
    EXPECT_EQ(Pixel(picture, 32, 32), "255,128,0") << log;
    EXPECT_EQ(Pixel(picture, 20, 44), "255,128,0");
    ExpectClearCorners(picture);
}

TEST(CameraTargetTexturePlayer, APrimitiveCubeShowsItsDefaultMaterialLitByTheSun)
{
    PngRgbImage picture;
    std::string log;
    ASSERT_TRUE(PlayShot("PrimitiveCubeShot", &AddSunAndStandardShader, "cube", picture, log)) << log;
    // The camera sees the face whose normal points back at it, -z; the sun, tilted about x
    // from looking along +z, shines on it by the cosine of its tilt.
    const float cosine = std::cos(kSunTiltDegrees * 3.14159265f / 180.0f);
    const float expected[3] = {kCubeColor.r * kSunColor.r * cosine, kCubeColor.g * kSunColor.g * cosine, kCubeColor.b * kSunColor.b * cosine};
    for (int x : {24, 32, 40})
    {
        const uint8_t* p = &picture.rgb[(size_t(32) * picture.width + x) * 3];
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(int(p[c]) - int(std::lround(expected[c] * 255))), 2) << "pixel " << x << " channel " << c << ": " << Pixel(picture, x, 32) << "\n" << log;
    }
    ExpectClearCorners(picture);
}

TEST(CameraTargetTexturePlayer, AScriptsImageEffectInvertsTheCamerasImageWhileTheScriptIsEnabled)
{
    PngRgbImage on, off;
    std::string log;
    ASSERT_TRUE(PlayShot("ImageEffectShot", &AddPaletteAndInvert, "effect-on", on, log, "effect-off", &off)) << log;
    EXPECT_NE(log.find("enabled 1 disabled 1"), std::string::npos) << "OnRenderImage runs once per render while enabled\n" << log;
    // The orange quad (255, 128, 0) over the blue clear colour, inverted.
    for (int at : {24, 32, 40})
        EXPECT_EQ(Pixel(on, at, at), "0,127,255") << at << "\n" << log;
    for (int corner : {0, 63})
    {
        EXPECT_EQ(Pixel(on, corner, corner), "255,255,0") << corner;
        EXPECT_EQ(Pixel(on, corner, 63 - corner), "255,255,0") << corner;
    }
    // Disabled, the script's effect has left the camera.
    EXPECT_EQ(Pixel(off, 32, 32), "255,128,0");
    ExpectClearCorners(off);
}

// An image effect may destroy, at once, the textures it is handed or the camera's target
// while the camera's chain still has effects to run: the render ends, the next effects, a
// command buffer after the effects that reads the camera's target and the next frames run,
// and the game quits as usual, on every device row; so too for an effect of the chain after
// the opaque objects. An effect that destroyed its source after drawing it leaves its
// picture, which the next ones pass on.
TEST(CameraTargetTexturePlayer, AnImageEffectThatDestroysItsTexturesLeavesTheChainAndTheGameRunning)
{
    // The target is red before the render: untouched, nothing drew into it.
    enum class Picture
    {
        None,
        Inverted,
        Untouched,
        QuadOnUntouched
    };
    struct Case
    {
        const char* script;
        const char* name;
        const char* report;
        Picture picture;
        // An effect that destroys the destination it has just drawn into destroys the active
        // target, and says so, at every render of the camera: the test build's count.
        int activeTargetReleases = 1;
    };
    const Case kCases[] = {
        {"SourceDestroyingEffectShot", "source", "rendered, copies 1", Picture::Inverted},
        {"DestinationDestroyingEffectShot", "destination", "rendered, copies 1", Picture::None, 5},
        {"TargetDestroyingEffectShot", "target", "rendered, copies 1, target gone", Picture::None},
        // The second effect's destination would be the destroyed source: it gets a new one.
        {"ThreeEffectSourceDestroyingShot", "three", "rendered, copies 2", Picture::Inverted},
        {"OpaqueDestinationDestroyingShot", "opaque-destination", "rendered, copies 1", Picture::None, 6},
        {"OpaqueTargetDestroyingShot", "opaque-target", "rendered, copies 1, target gone", Picture::None},
        {"SourceDestroyingEffectWithCommandsShot", "commands", "rendered, copies 1", Picture::Inverted},
        // With its source gone, the chain has nothing to pass on past a destroyed effect,
        // nor to copy into the camera's target after an empty final chain.
        {"DestinationAndNextEffectDestroyingShot", "destination-and-next", "rendered, copies 0", Picture::Untouched, 2},
        {"LoneOpaqueDestinationDestroyingShot", "lone-opaque-destination", "rendered, copies 0", Picture::Untouched, 6},
        // The transparent objects still go to the camera's target.
        {"OpaqueDestinationDestroyingUnderTransparentShot", "transparent", "rendered, copies 0", Picture::QuadOnUntouched, 6},
    };
    for (const PlayerDeviceRow& device : PlayerDeviceRows())
    {
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(std::string(device.name) + " " + c.name);
            const HeadlessScriptedGame game = PlayHeadlessScriptedGame(c.name, c.script, &AddPaletteAndInvert, &device, c.activeTargetReleases);
            EXPECT_EQ(game.status, 0) << game.log;
            ExpectPlayedOn(device, game.log);
            EXPECT_EQ(game.lines, c.report) << game.log;
            // The invert shader is written for the legacy profile: the core device draws it
            // with its error shader, so its picture is judged on the legacy rows.
            if (c.picture == Picture::None || (c.picture != Picture::Untouched && !device.graphicsAPIs.empty()))
                continue;
            EXPECT_TRUE(game.pictureRead) << game.log;
            if (!game.pictureRead)
                continue;
            if (c.picture == Picture::Untouched)
            {
                for (int at : {0, 24, 32, 40, 63})
                    EXPECT_EQ(game.Pixel(at, at), "255,0,0") << at << "\n" << game.log;
                continue;
            }
            if (c.picture == Picture::QuadOnUntouched)
            {
                for (int at : {24, 32, 40})
                    EXPECT_EQ(game.Pixel(at, at), "255,128,0") << at << "\n" << game.log;
                EXPECT_EQ(game.Pixel(0, 0), "255,0,0") << game.log;
                continue;
            }
            for (int at : {24, 32, 40})
                EXPECT_EQ(game.Pixel(at, at), "0,127,255") << at << "\n" << game.log;
            EXPECT_EQ(game.Pixel(0, 0), "255,255,0") << game.log;
        }
    }
}
