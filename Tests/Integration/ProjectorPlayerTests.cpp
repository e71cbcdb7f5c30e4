// A projector played by the player on the headless context, on every device row: its material is drawn again over
// the plane it looks at, where the projector's matrix maps the plane into its picture, and
// nowhere else; a plane on a layer the projector ignores receives nothing. The distance and
// clip matrices put the plane's depth in the projector into the picture's green, and a scaled
// projector throws the same square as an unscaled one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/PngFile.h"
#include "Runtime/Testing/GLSLTestPrograms.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/MeshWriter.h"

namespace
{
    namespace projfs = std::filesystem;

    const int kShotWidth = 384, kShotHeight = 256;
    const int kPlaneLayer = 8;

    // Red wherever the projector's texture coordinates fall inside its picture, with the green
    // that the expression gives; nothing elsewhere.
    std::string ProjectedShader(const std::string& green)
    {
        return "Shader \"Test/Projected\" {\nSubShader {\n"
               "Pass { ZWrite Off Cull Off\nProgram \"vp\" {\n"
               "SubProgram \"opengl \" { \"!!GLSL\n"
               "varying vec4 v_Projected;\nvarying vec4 v_Distance;\nvarying vec4 v_Clip;\n"
               "#ifdef VERTEX\nuniform mat4 _Projector;\nuniform mat4 _ProjectorDistance;\nuniform mat4 _ProjectorClip;\n"
               "void main() {\n"
               "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
               "  v_Projected = _Projector * gl_Vertex; v_Distance = _ProjectorDistance * gl_Vertex; v_Clip = _ProjectorClip * gl_Vertex;\n"
               "}\n"
               "#endif\n"
               "#ifdef FRAGMENT\n"
               "void main() {\n"
               "  vec2 uv = v_Projected.xy / v_Projected.w;\n"
               "  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) discard;\n"
               "  gl_FragColor = vec4(1.0, " + green + ", 0.0, 1.0);\n"
               "}\n"
               "#endif\n\" }\n"
               "SubProgram \"glcore \" { \"!!GL3x\n"
               "#version 330\n"
               "#ifdef VERTEX\n"
               "in vec4 _glesVertex;\n"
               "uniform mat4 glstate_matrix_mvp;\n"
               "uniform mat4 _Projector;\nuniform mat4 _ProjectorDistance;\nuniform mat4 _ProjectorClip;\n"
               "out vec4 v_Projected;\nout vec4 v_Distance;\nout vec4 v_Clip;\n"
               "void main() {\n"
               "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
               "  v_Projected = _Projector * _glesVertex; v_Distance = _ProjectorDistance * _glesVertex; v_Clip = _ProjectorClip * _glesVertex;\n"
               "}\n"
               "#endif\n"
               "#ifdef FRAGMENT\n"
               "in vec4 v_Projected;\nin vec4 v_Distance;\nin vec4 v_Clip;\n"
               "out vec4 fragColor;\n"
               "void main() {\n"
               "  vec2 uv = v_Projected.xy / v_Projected.w;\n"
               "  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) discard;\n"
               "  fragColor = vec4(1.0, " + green + ", 0.0, 1.0);\n"
               "}\n"
               "#endif\n\" }\n"
               "}\n}\n}\n}\n";
    }

    // What the projected shader writes to green: nothing, or the x of the distance or the clip
    // matrix applied to the plane.
    enum class Green
    {
        None,
        Distance,
        Clip
    };

    const float kPlaneDistance = 10.0f;

    struct ProjectorCase
    {
        bool orthographic;
        uint32_t ignoreLayers;
        bool projected;
        Green green = Green::None;
        float nearClip = 0.1f, farClip = 100.0f;
        float scale = 1.0f;
    };

    ProjectorCase s_Case;

    // A grey plane 10 units ahead of the camera; a projector at the camera, looking the same
    // way, covers a square in its middle: of half size 2 when orthographic, of 10 tan 15 (2.68)
    // when perspective with a field of view of 30 degrees. Its scale leaves the square as it is.
    void AddProjectorScene(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Shader* surface = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
        surface->SetScriptDontDirty(UniformColorShaderForEitherDevice("Test/Grey"));
        writer.AddSharedAsset(0, *surface);
        Orlim::Material* grey = static_cast<Orlim::Material*>(writer.Create(Orlim::Material::GetClassIDStatic()));
        grey->SetName("Grey");
        grey->SetShader(surface);
        grey->GetWritableSavedProperties().m_Colors[Techne::FastPropertyName("_Color")] = ColorRGBAf(0.25f, 0.25f, 0.25f, 1);
        writer.AddSharedAsset(0, *grey);

        Shader* projected = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
        const char* const green = s_Case.green == Green::Distance ? "v_Distance.x" : s_Case.green == Green::Clip ? "v_Clip.x" : "0.0";
        projected->SetScriptDontDirty(ProjectedShader(green));
        writer.AddSharedAsset(0, *projected);
        Orlim::Material* slide = static_cast<Orlim::Material*>(writer.Create(Orlim::Material::GetClassIDStatic()));
        slide->SetName("Slide");
        slide->SetShader(projected);
        writer.AddSharedAsset(0, *slide);

        MeshDescription square;
        square.name = "Plane";
        square.positions = {Vector3f(-5, -5, 0), Vector3f(5, -5, 0), Vector3f(5, 5, 0), Vector3f(-5, 5, 0)};
        square.normals.assign(4, Vector3f(0, 0, -1));
        square.subMeshes = {{0, 1, 2, 0, 2, 3}};
        Mesh& mesh = MeshWriter(writer, 0).AddMesh(square);
        Orlim::GameObject& plane = writer.CreateGameObject(0, "Plane");
        plane.SetLayer(kPlaneLayer);
        plane.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, kPlaneDistance));
        static_cast<MeshFilter*>(writer.AddComponent(0, plane, MeshFilter::GetClassIDStatic()))->SetSharedMesh(&mesh);
        MeshRenderer* renderer = static_cast<MeshRenderer*>(writer.AddComponent(0, plane, MeshRenderer::GetClassIDStatic()));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(grey, 0);

        Orlim::GameObject& lamp = writer.CreateGameObject(0, "Projector");
        Projector* projector = static_cast<Projector*>(writer.AddComponent(0, lamp, Projector::GetClassIDStatic()));
        lamp.QueryComponent<Transform>()->SetLocalScale(Vector3f(s_Case.scale, s_Case.scale, s_Case.scale));
        projector->SetOrthographic(s_Case.orthographic);
        projector->SetFieldOfView(30.0f);
        projector->SetOrthographicSize(2.0f);
        projector->SetAspectRatio(1.0f);
        projector->SetNearClipPlane(s_Case.nearClip);
        projector->SetFarClipPlane(s_Case.farClip);
        projector->SetIgnoreLayers(s_Case.ignoreLayers);
        projector->SetMaterial(slide);

        Orlim::GameObject& eye = writer.CreateGameObject(0, "Camera");
        Camera* camera = static_cast<Camera*>(writer.AddComponent(0, eye, Camera::GetClassIDStatic()));
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    }

    struct ProjectedRgb
    {
        int r, g, b;
    };

    // The green the plane gets: its depth in the projector over the far distance, or the part
    // of the way from the near to the far distance.
    int ExpectedGreen(const ProjectorCase& c)
    {
        float x = 0.0f;
        if (c.green == Green::Distance)
            x = kPlaneDistance / c.farClip;
        else if (c.green == Green::Clip)
            x = (kPlaneDistance - c.nearClip) / (c.farClip - c.nearClip);
        return int(x * 255.0f + 0.5f);
    }

    // Removes the scratch folder however the test ends, an assertion's early return included.
    struct RemovedFolder
    {
        std::filesystem::path path;
        ~RemovedFolder()
        {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
    };
}

TEST(ProjectorPlayer, TheProjectorsMaterialCoversItsSquareOfThePlaneUnlessThePlanesLayerIsIgnored)
{
    // The plane's depth in the projector (10) is 0.5 of the way from 5 to 15, and 0.5 of a far
    // distance of 20; a scale of 2 changes neither that nor the square.
    const ProjectorCase kCases[] = {
        {true, 0u, true},
        {true, 1u << kPlaneLayer, false},
        {true, 1u << (kPlaneLayer + 1), true},
        {false, 0u, true},
        {true, 0u, true, Green::Clip, 5.0f, 15.0f},
        {true, 0u, true, Green::Distance, 5.0f, 20.0f},
        {true, 0u, true, Green::Distance, 1.0f, 20.0f, 2.0f},
    };
    const projfs::path root = MakeTestPlayerFolder("OrlimProjectorPlayer");
    const RemovedFolder scratch{root};
    for (const PlayerDeviceRow& device : PlayerDeviceRows())
    for (const ProjectorCase& c : kCases)
    {
        SCOPED_TRACE(device.name);
        s_Case = c;
        projfs::remove_all(root / "Data");
        GeneratedMainData content;
        content.addSceneObjects = &AddProjectorScene;
        content.graphicsAPIs = device.graphicsAPIs;
        ASSERT_TRUE(WriteGeneratedDataFolder((root / "Data").string(), content));
        const projfs::path shot = root / "projected.png";
        projfs::remove(shot);
        std::vector<std::string> arguments = {"-screen-fullscreen", "0", "-screen-width", std::to_string(kShotWidth), "-screen-height",
                                              std::to_string(kShotHeight)};
        arguments.insert(arguments.end(), device.arguments.begin(), device.arguments.end());
        std::vector<std::pair<std::string, std::string>> environment = {{"HOME", (root / "home").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                                                                        {"ORLIM_TEST_QUIT_AFTER_FRAMES", "4"}, {"ORLIM_TEST_SCREENSHOT", shot.string()}};
        if (device.lagging)
            environment.push_back({"ORLIM_TEST_LAG_RENDER_THREAD", "1"});
        const Result result = RunPlayer(root / "OrlimPlayer", arguments, nullptr, environment);
        EXPECT_EQ(result.status, 0) << result.output;
        ExpectPlayedOn(device, result.output);
        PngRgbImage picture;
        ASSERT_TRUE(ReadPngRgb(shot.string(), picture)) << result.output;
        ASSERT_EQ(picture.width, kShotWidth);
        ASSERT_EQ(picture.height, kShotHeight);
        auto at = [&](int x, int y) {
            const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
            return ProjectedRgb{p[0], p[1], p[2]};
        };
        // At 10 units the view is 5.77 units high either side of the middle: the projector's
        // square reaches about 44 pixels from the middle (59 in perspective), the plane about 111.
        const int cx = kShotWidth / 2, cy = kShotHeight / 2;
        const std::string what = std::string(device.name) + ", " + std::string(c.orthographic ? "orthographic" : "perspective") + ", ignored layers " +
                                 std::to_string(c.ignoreLayers) + ", near " + std::to_string(c.nearClip) + ", far " + std::to_string(c.farClip) +
                                 ", scale " + std::to_string(c.scale) + "\n" + result.output;
        const int green = ExpectedGreen(c);
        for (const std::pair<int, int>& inside : std::vector<std::pair<int, int>>{{cx, cy}, {cx - 35, cy + 35}, {cx + 35, cy - 35}})
        {
            const ProjectedRgb p = at(inside.first, inside.second);
            if (c.projected)
                EXPECT_TRUE(p.r == 255 && std::abs(p.g - green) <= 2 && p.b == 0)
                    << p.r << "," << p.g << "," << p.b << " at " << inside.first << "," << inside.second << ": the projected square, green " << green
                    << "\n" << what;
            else
                EXPECT_TRUE(p.r < 100 && p.r == p.g && p.g == p.b && p.r > 0)
                    << p.r << "," << p.g << "," << p.b << " at " << inside.first << "," << inside.second << ": the plane's own grey\n" << what;
        }
        // Between the two squares' edges: red only from the wider perspective square.
        const ProjectedRgb between = at(cx + 52, cy);
        if (c.orthographic)
            EXPECT_TRUE(between.r < 100 && between.r == between.g) << between.r << "," << between.g << ": beyond the square\n" << what;
        else
            EXPECT_TRUE(between.r == 255 && std::abs(between.g - green) <= 2) << between.r << "," << between.g << ": inside the square\n" << what;
        const ProjectedRgb plane = at(cx + 80, cy), background = at(8, cy);
        EXPECT_TRUE(plane.r < 100 && plane.r == plane.g && plane.g == plane.b && plane.r > 0)
            << plane.r << "," << plane.g << "," << plane.b << ": the plane outside the square\n" << what;
        EXPECT_TRUE(background.r == 0 && background.g == 0 && background.b == 255) << "the background is untouched\n" << what;
    }
}
