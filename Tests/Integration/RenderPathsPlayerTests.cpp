// Deferred cameras of a written game as the player plays it on the headless context: the
// writer's graphics settings must name the built-in light shaders, so that a plane lit by
// a point light shows the light's disc in the player's own screenshot, not the evenly dim
// plane of a camera that fell back to forward.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderingPath.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/PngFile.h"
#include "Runtime/Testing/RenderPathTestShader.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/MeshWriter.h"

namespace fs = std::filesystem;

namespace
{
    int s_Path = kRenderPathDeferred;

    // A plane facing the camera 10 units ahead, narrower than the view; the light 2 units
    // in front of its centre reaches it within a radius of about 3.5.
    void AddLitPlaneScene(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Shader* shader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
        shader->SetScriptDontDirty(RenderPathSurfaceShader(true));
        writer.AddSharedAsset(0, *shader);
        Orlim::Material* material = static_cast<Orlim::Material*>(writer.Create(Orlim::Material::GetClassIDStatic()));
        material->SetName("Grey");
        material->SetShader(shader);
        material->GetWritableSavedProperties().m_Colors[Techne::FastPropertyName("_Color")] = ColorRGBAf(0.8f, 0.8f, 0.8f, 1);
        writer.AddSharedAsset(0, *material);
        MeshDescription square;
        square.name = "Plane";
        square.positions = {Vector3f(-5, -5, 0), Vector3f(5, -5, 0), Vector3f(5, 5, 0), Vector3f(-5, 5, 0)};
        square.normals.assign(4, Vector3f(0, 0, -1));
        square.subMeshes = {{0, 1, 2, 0, 2, 3}};
        Mesh& mesh = MeshWriter(writer, 0).AddMesh(square);

        Orlim::GameObject& plane = writer.CreateGameObject(0, "Plane");
        plane.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 10));
        static_cast<MeshFilter*>(writer.AddComponent(0, plane, MeshFilter::GetClassIDStatic()))->SetSharedMesh(&mesh);
        MeshRenderer* renderer = static_cast<MeshRenderer*>(writer.AddComponent(0, plane, MeshRenderer::GetClassIDStatic()));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material, 0);

        Orlim::GameObject& lamp = writer.CreateGameObject(0, "Lamp");
        lamp.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 8));
        Light* light = static_cast<Light*>(writer.AddComponent(0, lamp, Light::GetClassIDStatic()));
        light->SetType(kLightPoint);
        light->SetRange(4.0f);
        light->SetColor(ColorRGBAf(1, 1, 1, 1));
        light->SetIntensity(1.0f);

        Orlim::GameObject& eye = writer.CreateGameObject(0, "Camera");
        Camera* camera = static_cast<Camera*>(writer.AddComponent(0, eye, Camera::GetClassIDStatic()));
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
        camera->SetRenderingPath(s_Path);
    }

    struct Rgb
    {
        int r, g, b;
        int Sum() const { return r + g + b; }
    };

    class RenderPathsPlayer : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Root = MakeTestPlayerFolder("OrlimRenderPaths");
        }
        void TearDown() override { fs::remove_all(m_Root); }

        // The player's screenshot of its fourth frame; the console in output.
        bool Play(int path, PngRgbImage& image, std::string& output)
        {
            s_Path = path;
            fs::remove_all(m_Root / "Data");
            GeneratedMainData content;
            content.addSceneObjects = &AddLitPlaneScene;
            EXPECT_TRUE(WriteGeneratedDataFolder((m_Root / "Data").string(), content));
            const fs::path shot = m_Root / "lit.png";
            fs::remove(shot);
            const Result result = RunPlayer(m_Root / "OrlimPlayer", {"-screen-fullscreen", "0", "-screen-width", "384", "-screen-height", "256"},
                                            nullptr,
                                            {{"HOME", (m_Root / "home").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                                             {"ORLIM_TEST_QUIT_AFTER_FRAMES", "4"}, {"ORLIM_TEST_SCREENSHOT", shot.string()}});
            output = result.output;
            EXPECT_EQ(result.status, 0) << result.output;
            return ReadPngRgb(shot.string(), image);
        }

        static Rgb At(const PngRgbImage& image, int x, int y)
        {
            const uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
            return {p[0], p[1], p[2]};
        }

        fs::path m_Root;
    };
}

TEST_F(RenderPathsPlayer, BothDeferredPathsOfAWrittenGameLightThePlaneWithTheBuiltinLightShaders)
{
    for (int path : {kRenderPathDeferred, kRenderPathPrePass})
    {
        PngRgbImage image;
        std::string output;
        ASSERT_TRUE(Play(path, image, output)) << "path " << path << "\n" << output;
        ASSERT_EQ(image.width, 384);
        ASSERT_EQ(image.height, 256);
        // The plane spans about 110 pixels either side of the middle column, the lit disc about 75.
        const Rgb centre = At(image, 192, 128), edge = At(image, 192 + 96, 128), background = At(image, 8, 128);
        // Albedo 0.8 by ambient 0.1 at the edge, by 0.1 plus the light's 0.14 at the centre:
        // a quarter of the range squared away, the attenuation texture has fallen that far.
        EXPECT_GT(centre.Sum(), edge.Sum() + 60) << "path " << path << ": the light reaches the plane's centre\n" << output;
        EXPECT_GT(edge.Sum(), 30) << "path " << path << ": the edge keeps its ambient";
        EXPECT_LT(edge.Sum(), 100) << "path " << path << ": the light does not reach the edge";
        EXPECT_TRUE(background.r == 0 && background.g == 0 && background.b == 255) << "path " << path << ": the background is untouched";
        EXPECT_EQ(output.find("no light shader"), std::string::npos) << "path " << path << "\n" << output;
    }
}
