// Rendering assets of a data folder as the player plays them on the headless context: a
// scene sky that is a cube map of six solid faces, seen by six cameras (one per axis,
// each in a sixth of the screen) in the player's own screenshot, and graphics settings
// whose preloaded variants are compiled before the first frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Testing/GLSLTestPrograms.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/PlayerScreenshot.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/RenderingAssetsWriter.h"

namespace fs = std::filesystem;

namespace
{
    // Samples the material's cube along the direction of each vertex of the sky sphere.
    const char* const kCubeSkyShader =
        "Shader \"Test/Cube Sky\" {\n"
        "Properties { _Tex (\"Cubemap\", Cube) = \"grey\" {} }\n"
        "SubShader { Tags { \"Queue\"=\"Background\" } Pass { ZWrite Off Cull Off Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
        "varying vec3 v_Ray;\n"
        "#ifdef VERTEX\nvoid main() { v_Ray = gl_Vertex.xyz; gl_Position = ftransform(); }\n#endif\n"
        "#ifdef FRAGMENT\nuniform samplerCube _Tex;\nvoid main() { gl_FragColor = textureCube(_Tex, v_Ray); }\n#endif\n"
        "\" } } } } }\n";

    // Face order +X, -X, +Y, -Y, +Z, -Z.
    const ColorRGBA32 kFaceColors[6] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255),
                                        ColorRGBA32(255, 255, 0, 255), ColorRGBA32(0, 255, 255, 255), ColorRGBA32(255, 0, 255, 255)};

    // The camera looking along each face's axis (it looks along +Z unturned), and its sixth of
    // the screen: three columns, two rows from the bottom.
    struct AxisView
    {
        const char* name;
        Vector3f turnAxis;
        float turnDegrees;
    };
    const AxisView kViews[6] = {{"+X", Vector3f(0, 1, 0), 90},  {"-X", Vector3f(0, 1, 0), -90}, {"+Y", Vector3f(1, 0, 0), -90},
                                {"-Y", Vector3f(1, 0, 0), 90}, {"+Z", Vector3f(0, 1, 0), 0},    {"-Z", Vector3f(0, 1, 0), 180}};
    const int kColumns = 3, kRows = 2;

    void AddCubeSkyScene(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Shader* shader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
        shader->SetScriptDontDirty(kCubeSkyShader);
        writer.AddSharedAsset(0, *shader);
        Cubemap* cube = CreateSolidCubemap(8, kFaceColors, false);
        if (cube == nullptr)
            return;
        writer.AddSharedAsset(0, *cube);
        Orlim::Material* sky = static_cast<Orlim::Material*>(writer.Create(Orlim::Material::GetClassIDStatic()));
        sky->SetName("Cube Sky");
        sky->SetShader(shader);
        // Saved directly: the shader is not parsed here, so the material has no property to set yet.
        sky->GetWritableSavedProperties().m_TexEnvs[Techne::FastPropertyName("_Tex")].m_Texture = cube;
        writer.AddSharedAsset(0, *sky);
        RenderSettings* settings = static_cast<RenderSettings*>(writer.Create(RenderSettings::GetClassIDStatic()));
        settings->Reset();
        settings->SetSkyboxMaterial(sky);
        settings->SetCustomReflection(cube);
        writer.AddSceneObject(0, *settings);

        for (int i = 0; i < 6; ++i)
        {
            Orlim::GameObject& eye = writer.CreateGameObject(0, std::string("Camera ") + kViews[i].name);
            eye.QueryComponent<Transform>()->SetLocalRotation(AxisAngleToQuaternion(kViews[i].turnAxis, Deg2Rad(kViews[i].turnDegrees)));
            Camera* camera = static_cast<Camera*>(writer.AddComponent(0, eye, Camera::GetClassIDStatic()));
            if (camera == nullptr)
                return;
            camera->SetClearFlags(1);
            camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
            camera->SetNormalizedViewportRect(Rectf(float(i % kColumns) / kColumns, float(i / kColumns) / kRows, 1.0f / kColumns, 1.0f / kRows));
        }
    }


    // The shader and, unless told not to, the graphics settings preloading a collection of its three variants.
    bool s_PreloadVariants = true;
    void AddPreloadedShader(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Shader* shader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
        shader->SetScriptDontDirty(KeywordVariantsShader("Test/Preloaded", {"PRELOAD_A", "PRELOAD_B", "PRELOAD_C"}));
        writer.AddSharedAsset(0, *shader, false);
        if (!s_PreloadVariants)
            return;
        ShaderVariantCollection* collection = CreateVariantCollection(*shader, 0, {"PRELOAD_A", "PRELOAD_B", "PRELOAD_C"});
        writer.AddSharedAsset(0, *collection, false);
        GraphicsSettings* settings = static_cast<GraphicsSettings*>(writer.Create(GraphicsSettings::GetClassIDStatic()));
        settings->Reset();
        settings->SetPreloadedShaders({PPtr<ShaderVariantCollection>(collection)});
        writer.AddGlobalManager(*settings);
    }

    class RenderingAssetsPlayer : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Root = MakeTestPlayerFolder("OrlimRenderingAssets");
        }
        void TearDown() override { fs::remove_all(m_Root); }

        // Plays the data folder the scene maker wrote for a few frames on the headless context.
        Result Play(void (*addSceneObjects)(DataFolderWriter&, const std::vector<Orlim::GameObject*>&),
                    std::vector<std::pair<std::string, std::string>> environment)
        {
            GeneratedMainData content;
            content.addSceneObjects = addSceneObjects;
            EXPECT_TRUE(WriteGeneratedDataFolder((m_Root / "Data").string(), content));
            environment.insert(environment.end(), {{"HOME", (m_Root / "home").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                                                   {"ORLIM_TEST_QUIT_AFTER_FRAMES", "4"}});
            return RunPlayer(m_Root / "OrlimPlayer", {"-screen-fullscreen", "0", "-screen-width", "384", "-screen-height", "256"}, nullptr,
                             environment);
        }

        fs::path m_Root;
    };
}

TEST_F(RenderingAssetsPlayer, EachCameraSeesTheSkyFaceOfTheAxisItLooksAlong)
{
    const fs::path shot = m_Root / "sky.png";
    const Result result = Play(&AddCubeSkyScene, {{"ORLIM_TEST_SCREENSHOT", shot.string()}});
    ASSERT_EQ(result.status, 0) << result.output;
    PlayerFrame frame;
    ASSERT_TRUE(ReadPlayerFrame(shot, frame)) << result.output;
    ASSERT_GT(frame.width, 0);
    for (int i = 0; i < 6; ++i)
    {
        const int x = (2 * (i % kColumns) + 1) * frame.width / (2 * kColumns), y = (2 * (i / kColumns) + 1) * frame.height / (2 * kRows);
        const ColorRGBA32 seen = frame.pixels[size_t(y) * frame.width + x];
        const ColorRGBA32& expected = kFaceColors[i];
        EXPECT_TRUE(seen.r == expected.r && seen.g == expected.g && seen.b == expected.b)
            << "along " << kViews[i].name << ": " << int(seen.r) << " " << int(seen.g) << " " << int(seen.b);
    }
}

TEST_F(RenderingAssetsPlayer, PreloadedVariantsAreCompiledBeforeTheFirstFrame)
{
    const std::string kReport = "Compiled programs of 'Test/Preloaded' before the first frame: ";
    int compiled[2] = {-1, -1};
    for (int preload = 0; preload < 2; ++preload)
    {
        s_PreloadVariants = preload == 1;
        const Result result = Play(&AddPreloadedShader, {{"ORLIM_TEST_REPORT_SHADER", "Test/Preloaded"}});
        EXPECT_EQ(result.status, 0) << result.output;
        const size_t at = result.output.find(kReport);
        ASSERT_NE(at, std::string::npos) << result.output;
        compiled[preload] = atoi(result.output.c_str() + at + kReport.size());
        fs::remove_all(m_Root / "Data");
    }
    s_PreloadVariants = true;
    EXPECT_EQ(compiled[1], 3) << "every variant the settings' collection lists";
    // Without the collection only what loading the shader compiles is there before it is drawn.
    EXPECT_LT(compiled[0], 3);
}
