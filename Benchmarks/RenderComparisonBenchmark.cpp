// The render comparison: N lit cubes in a grid facing the camera, one directional light
// without shadows, and the movers comparison's director (600 frames of 1/60 s, reported,
// then quit), played by the real OrlimPlayer in a 640x480 window (on a virtual X server of
// the benchmark's own) and off screen (the headless context); beside it, in the same run,
// the same scene in Godot 3's full build in a window of the same size on the same server,
// with its GLES2 and its GLES3 renderer (library anchor: another engine's player), neither
// side waiting on vertical sync. Each size is played three times a side, alternating; the
// runs, their medians and the ratios of the medians (the player's frames/s over the
// anchor's) are printed with the load. The player plays the game twice over: as written, on the
// legacy device, and with the GL core device (renderer 17) listed in its build settings, the
// core device's frames/s over the legacy device's printed beside. With a count, that many
// cubes; without, 10^3 and 10^4.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Benchmarks/PlayedGames.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/XvfbServer.h"
#include "Tools/DataFolderWriter/BuiltinPrimitiveMeshes.h"
#include "Tools/DataFolderWriter/CoreGLSLWriter.h"

namespace fs = std::filesystem;

namespace
{
    const char* kGodot = "/usr/bin/godot3";
    const int kPairs = 3;
    const int kWidth = 640, kHeight = 480;
    const float kSpacing = 1.6f;
    const float kFieldOfViewDegrees = 60.0f;
    const float kCubeColor[3] = { 0.8f, 0.55f, 0.3f };

    // Diffuse cubes lit by the main light in the forward base pass, over a dim ambient.
    const char* const kLitShader =
        "Shader \"Benchmark/Lit\" {\n"
        "Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) }\n"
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
        "  gl_FragColor = vec4(_Color.rgb * (0.15 + _LightColor0.rgb * d), 1.0); }\n"
        "#endif\n"
        "\" } } } } }\n";

    int GridSide(int cubes) { return int(std::ceil(std::sqrt(double(cubes)))); }

    // The camera's distance from the grid's plane at which the whole grid fills the view's height.
    float CameraDistance(int cubes)
    {
        const float halfHeight = 0.5f * kSpacing * float(GridSide(cubes));
        return 1.05f * halfHeight / std::tan(0.5f * kFieldOfViewDegrees * 3.14159265f / 180.0f);
    }

    // The centre of the cube at the index, in the grid's plane through the origin.
    void CubeCentre(int cubes, int index, float& x, float& y)
    {
        const int side = GridSide(cubes);
        x = (float(index % side) - 0.5f * float(side - 1)) * kSpacing;
        y = (float(index / side) - 0.5f * float(side - 1)) * kSpacing;
    }

    // The camera looking along +z at the grid, the sun and the cubes (one mesh, one material).
    bool AddCubes(DataFolderWriter& writer, int cubes, bool coreDevice)
    {
        if (coreDevice)
            writer.GetBuildSettings().m_GraphicsAPIs = { 17 };
        Shader& lit = *static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
        lit.SetScriptDontDirty(WithGLCorePrograms(kLitShader));
        writer.AddSharedAsset(0, lit);
        Orlim::Material& material = *static_cast<Orlim::Material*>(writer.Create(Orlim::Material::GetClassIDStatic()));
        material.SetName("Cube");
        material.SetShader(&lit);
        material.GetWritableSavedProperties().m_Colors[Techne::FastPropertyName("_Color")] = ColorRGBAf(kCubeColor[0], kCubeColor[1], kCubeColor[2], 1.0f);
        writer.AddSharedAsset(0, material);
        Mesh& cube = *static_cast<Mesh*>(writer.Create(Mesh::GetClassIDStatic()));
        cube.SetName("Cube");
        FillPrimitiveMesh(cube, kPrimitiveMeshCube);
        writer.AddSharedAsset(0, cube);

        Orlim::GameObject& eye = writer.CreateGameObject(0, "Main Camera");
        eye.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.0f, 0.0f, -CameraDistance(cubes)));
        Camera* camera = static_cast<Camera*>(writer.AddComponent(0, eye, Camera::GetClassIDStatic()));
        Orlim::GameObject& sunObject = writer.CreateGameObject(0, "Sun");
        // Shines along +z turned down and to the side: each cube shows a lit front.
        sunObject.QueryComponent<Transform>()->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), Deg2Rad(30.0f)) *
                                                                AxisAngleToQuaternion(Vector3f(1, 0, 0), Deg2Rad(30.0f)));
        Light* sun = static_cast<Light*>(writer.AddComponent(0, sunObject, Light::GetClassIDStatic()));
        bool made = camera != nullptr && sun != nullptr;
        if (made)
        {
            camera->SetFov(kFieldOfViewDegrees);
            camera->SetFar(1000.0f);
            sun->SetType(kLightDirectional);
            sun->SetColor(ColorRGBAf(1, 1, 1, 1));
            sun->SetIntensity(1.0f);
            sun->SetShadows(kShadowNone);
        }
        for (int i = 0; i < cubes && made; ++i)
        {
            Orlim::GameObject& box = writer.CreateGameObject(0, "Cube");
            float x = 0.0f, y = 0.0f;
            CubeCentre(cubes, i, x, y);
            box.QueryComponent<Transform>()->SetLocalPosition(Vector3f(x, y, 0.0f));
            MeshFilter* filter = static_cast<MeshFilter*>(writer.AddComponent(0, box, MeshFilter::GetClassIDStatic()));
            MeshRenderer* renderer = static_cast<MeshRenderer*>(writer.AddComponent(0, box, MeshRenderer::GetClassIDStatic()));
            made = filter != nullptr && renderer != nullptr;
            if (made)
            {
                filter->SetSharedMesh(&cube);
                renderer->SetMaterialCount(1);
                renderer->SetMaterial(&material, 0);
            }
        }
        return made;
    }

    bool WritePlayerGame(const fs::path& game, int cubes, bool coreDevice)
    {
        return WriteDirectedGame(game, "Assets/Cubes.scene", [cubes, coreDevice](DataFolderWriter& writer) { return AddCubes(writer, cubes, coreDevice); });
    }

    // The anchor's project: the same grid, camera, sun and director, the camera looking along -z.
    bool WriteGodotProject(const fs::path& project, int cubes)
    {
        if (!CopyAnchorFiles(project, { { "RenderGodot", "project.godot" }, { "HeadlineGodot", "Director.gd" } }))
            return false;
        std::ofstream scene(project / "main.tscn");
        scene << "[gd_scene load_steps=4 format=2]\n\n"
              << "[ext_resource path=\"res://Director.gd\" type=\"Script\" id=1]\n\n"
              << "[sub_resource type=\"SpatialMaterial\" id=1]\nalbedo_color = Color( " << kCubeColor[0] << ", " << kCubeColor[1] << ", "
              << kCubeColor[2] << ", 1 )\n\n"
              << "[sub_resource type=\"CubeMesh\" id=2]\nmaterial = SubResource( 1 )\nsize = Vector3( 1, 1, 1 )\n\n"
              << "[node name=\"Root\" type=\"Spatial\"]\nscript = ExtResource( 1 )\n\n"
              << "[node name=\"Camera\" type=\"Camera\" parent=\".\"]\ntransform = Transform( 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, "
              << CameraDistance(cubes) << " )\nfov = " << kFieldOfViewDegrees << "\nfar = 1000.0\ncurrent = true\n\n"
              // Turned as the player's sun, about -z: 30 degrees about y, then 30 about x.
              << "[node name=\"Sun\" type=\"DirectionalLight\" parent=\".\"]\n"
              << "transform = Transform( 0.866025, 0.25, -0.433013, 0, 0.866025, 0.5, 0.5, -0.433013, 0.75, 0, 0, 0 )\n"
              << "shadow_enabled = false\n";
        for (int i = 0; i < cubes; ++i)
        {
            float x = 0.0f, y = 0.0f;
            CubeCentre(cubes, i, x, y);
            scene << "\n[node name=\"Cube" << i << "\" type=\"MeshInstance\" parent=\".\"]\n"
                  << "transform = Transform( 1, 0, 0, 0, 1, 0, 0, 0, 1, " << x << ", " << y << ", 0 )\nmesh = SubResource( 2 )\n";
        }
        return bool(scene.flush());
    }

    struct Series
    {
        const char* name;
        std::vector<double> framesPerSecond;
    };
}

int main(int argc, char** argv)
{
    RuntimeInitialize();
    char pattern[] = "/tmp/orlim-render-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const fs::path root = pattern;
    const bool anchor = access(kGodot, X_OK) == 0;
    if (!anchor)
        printf("the anchor (%s, Debian's godot3) is not installed: the player's figures only\n", kGodot);
    XvfbServer server;
    const std::string started = server.Start(1024, 768);
    if (!started.empty())
    {
        printf("the virtual X server did not start: %s\n", started.c_str());
        return 1;
    }
    const std::string home = (root / "home").string();
    const std::vector<std::pair<std::string, std::string>> window = { { "HOME", home }, { "DISPLAY", server.Display() }, { "WAYLAND_DISPLAY", "" } };
    const std::vector<std::pair<std::string, std::string>> offScreen = { { "HOME", home }, { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "" } };
    const std::string width = std::to_string(kWidth), height = std::to_string(kHeight);
    const std::string resolution = width + "x" + height;

    bool allReported = true;
    PrintLoad("before");
    const std::vector<int> counts = argc > 1 ? BenchmarkCounts(argc, argv) : std::vector<int>{ 1000, 10000 };
    for (int cubes : counts)
    {
        const fs::path game = root / ("Player" + std::to_string(cubes));
        const fs::path coreGame = root / ("PlayerCore" + std::to_string(cubes));
        const fs::path project = root / ("Godot" + std::to_string(cubes));
        if (!WritePlayerGame(game, cubes, false) || !WritePlayerGame(coreGame, cubes, true) || (anchor && !WriteGodotProject(project, cubes)))
        {
            printf("could not write the games of %d cubes\n", cubes);
            return 1;
        }
        printf("%d lit cubes, %dx%d, 600 frames\n", cubes, kWidth, kHeight);
        auto playerOf = [&](const fs::path& folder) {
            return std::vector<std::string>{ (folder / "OrlimPlayer").string(), "-logfile", "-screen-fullscreen", "0", "-screen-width", width,
                                             "-screen-height", height };
        };
        Series series[6] = { { "OrlimPlayer in a window", {} },        { "OrlimPlayer off screen", {} },
                             { "OrlimPlayer GL core in a window", {} }, { "OrlimPlayer GL core off screen", {} },
                             { "godot3 GLES2 (anchor)", {} },          { "godot3 GLES3 (anchor)", {} } };
        const int sides = anchor ? 6 : 4;
        for (int pair = 0; pair < kPairs; ++pair)
            for (int side = 0; side < sides; ++side)
            {
                PlayedGame played;
                if (side < 4)
                {
                    const fs::path& folder = side < 2 ? game : coreGame;
                    played = PlayGame(playerOf(folder), folder.string(), side % 2 == 0 ? window : offScreen);
                }
                else
                    played = PlayGame({ kGodot, "--path", project.string(), "--video-driver", side == 4 ? "GLES2" : "GLES3", "--resolution", resolution,
                                        "--fixed-fps", "60" },
                                      project.string(), window);
                PrintPlayedGame(series[side].name, played);
                allReported = allReported && played.reported;
                series[side].framesPerSecond.push_back(played.framesPerSecond);
            }
        printf("  medians of %d:", kPairs);
        for (int side = 0; side < sides; ++side)
            printf("%s %s %.1f frames/s", side > 0 ? ";" : "", series[side].name, MedianOf(series[side].framesPerSecond));
        printf("\n");
        for (int side = 0; side < 2; ++side)
            printf("  ratio of the medians, GL core device to legacy device %s: %.2f\n", side == 0 ? "in a window" : "off screen",
                   MedianOf(series[side + 2].framesPerSecond) / MedianOf(series[side].framesPerSecond));
        if (anchor)
            for (int side = 0; side < 4; ++side)
                printf("  ratios of the medians, %s: to GLES2 %.2f, to GLES3 %.2f\n", series[side].name,
                       MedianOf(series[side].framesPerSecond) / MedianOf(series[4].framesPerSecond),
                       MedianOf(series[side].framesPerSecond) / MedianOf(series[5].framesPerSecond));
        fflush(stdout);
    }
    PrintLoad("after");
    fs::remove_all(root);
    RuntimeCleanup();
    return allReported ? 0 : 1;
}
