// A two-bone arm drawn by a skinned mesh renderer, played by the player on the headless
// EGL context: a script turns the elbow by 90 degrees and takes a screenshot, in which
// the bent tip shows the material's colour and the place of the straight tip the clear
// colour.
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/PngFile.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/MeshWriter.h"

namespace
{
    namespace armfs = std::filesystem;

    const int kArmWidth = 320, kArmHeight = 240;
    // The camera shows y from -2 to 2 and, at the window's aspect, x around 1.
    const float kArmCameraX = 1.0f, kArmOrthoSize = 2.0f;
    const ColorRGBAf kArmColor(1, 0, 0, 1);
    const ColorRGBAf kArmClear(0, 0, 1, 1);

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
        "\" }\n"
        // The same for the GL core device.
        "SubProgram \"glcore \" { \"!!GL3x\n"
        "#version 330\n"
        "#ifdef VERTEX\n"
        "in vec4 _glesVertex;\n"
        "uniform mat4 glstate_matrix_mvp;\n"
        "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform vec4 _Color;\n"
        "out vec4 fragColor;\n"
        "void main() { fragColor = vec4(_Color.rgb, 1.0); }\n"
        "#endif\n"
        "\" } } } } }\n";

    // Vertices at x = 0 and 1 follow bone 0 (the shoulder), those at x = 2 bone 1 (the
    // elbow, at x = 1); the arm is half a unit thick.
    MeshDescription ArmMesh()
    {
        MeshDescription arm;
        arm.name = "Arm";
        for (float x : {0.0f, 1.0f, 2.0f})
        {
            arm.positions.push_back(Vector3f(x, -0.25f, 0));
            arm.positions.push_back(Vector3f(x, 0.25f, 0));
        }
        arm.subMeshes = {{0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5}};
        return arm;
    }

    void AddArmScene(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Shader* shader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
        shader->SetScriptDontDirty(kFlatShader);
        writer.AddSharedAsset(0, *shader);
        Orlim::Material* material = static_cast<Orlim::Material*>(writer.Create(Orlim::Material::GetClassIDStatic()));
        material->SetName("Arm");
        material->SetShader(shader);
        material->GetWritableSavedProperties().m_Colors[Techne::FastPropertyName("_Color")] = kArmColor;
        writer.AddSharedAsset(0, *material);

        Mesh& mesh = MeshWriter(writer, 0).AddMesh(ArmMesh());
        BoneInfluence weights[6];
        for (int v = 0; v < 6; ++v)
        {
            weights[v].weight[0] = 1.0f;
            weights[v].boneIndex[0] = v < 4 ? 0 : 1;
        }
        mesh.SetBoneWeights(weights, 6);
        Matrix4x4f bindPoses[2];
        bindPoses[0].SetIdentity();
        bindPoses[1].SetTranslate(Vector3f(-1, 0, 0));
        mesh.SetBindposes(bindPoses, 2);

        Orlim::GameObject& eye = writer.CreateGameObject(0, "Camera");
        eye.QueryComponent<Transform>()->SetLocalPosition(Vector3f(kArmCameraX, 0, -10));
        Camera* camera = static_cast<Camera*>(writer.AddComponent(0, eye, Camera::GetClassIDStatic()));
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(kArmClear);
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(kArmOrthoSize);

        Orlim::GameObject& arm = writer.CreateGameObject(0, "Arm");
        Orlim::GameObject& shoulder = writer.CreateGameObject(0, "Bone0", arm.QueryComponent<Transform>());
        Orlim::GameObject& elbow = writer.CreateGameObject(0, "Bone1", shoulder.QueryComponent<Transform>());
        elbow.QueryComponent<Transform>()->SetLocalPosition(Vector3f(1, 0, 0));
        SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(writer.AddComponent(0, arm, SkinnedMeshRenderer::GetClassIDStatic()));
        dynamic_array<PPtr<Transform> > bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(shoulder.QueryComponent<Transform>()));
        bones.push_back(PPtr<Transform>(elbow.QueryComponent<Transform>()));
        renderer->Setup(&mesh, bones);
        renderer->SetQuality(1);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material, 0);
    }

    // The pixel showing a world point, rows counted from the top.
    const uint8_t* ArmPixel(const PngRgbImage& picture, float x, float y)
    {
        const int column = picture.width / 2 + int((x - kArmCameraX) / (2 * kArmOrthoSize) * picture.height);
        const int row = picture.height - 1 - int((y + kArmOrthoSize) / (2 * kArmOrthoSize) * picture.height);
        return &picture.rgb[(size_t(row) * picture.width + column) * 3];
    }

    std::string Describe(const uint8_t* p)
    {
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }

    struct ArmRun
    {
        Result result;
        PngRgbImage picture;
        bool pictureRead = false;
    };

    // Plays the arm in a folder of its own, on the renderers listed (the player's default when
    // none), with or without GPU skinning allowed; the frame statistics of frame 5 are printed.
    ArmRun PlayArm(const std::string& name, const std::vector<int>& graphicsAPIs, bool gpuSkinning)
    {
        const armfs::path root = armfs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / (name + "-" + std::to_string(getpid()));
        armfs::remove_all(root);
        armfs::create_directories(root);
        const armfs::path player = root / "OrlimPlayer";
        std::error_code error;
        armfs::create_hard_link(PlayerBinary("OrlimTestPlayer"), player, error);
        if (error)
            armfs::copy_file(PlayerBinary("OrlimTestPlayer"), player);

        ArmRun run;
        GeneratedMainData content;
        content.assemblyNames = {"OrlimEngine.dll", "", "Assembly-CSharp.dll"};
        content.scripts = {"ArmBender"};
        content.sceneObjects = 0;
        content.addSceneObjects = &AddArmScene;
        content.contentsFolder = root.string();
        content.graphicsAPIs = graphicsAPIs;
        content.gpuSkinning = gpuSkinning;
        EXPECT_TRUE(WriteGeneratedDataFolder((root / "Data").string(), content));
        armfs::create_directories(root / "Data/Managed");
        armfs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", root / "Data/Managed/OrlimEngine.dll");
        armfs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", root / "Data/Managed/Assembly-CSharp.dll");

        run.result = RunPlayer(player, {"-screen-fullscreen", "0", "-screen-width", std::to_string(kArmWidth), "-screen-height", std::to_string(kArmHeight)},
                               nullptr, {{"HOME", (root / "home").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"ORLIM_TEST_REPORT_STATS", "5"}});
        // The player writes screenshots relative to its data folder, its working folder by then.
        run.pictureRead = ReadPngRgb((root / "Data/arm.png").string(), run.picture);
        armfs::remove_all(root);
        return run;
    }

    // The draw calls of the reported frame, -1 when none were reported.
    int ReportedDrawCalls(const std::string& output)
    {
        const std::string marker = "batched draw calls, ";
        const size_t at = output.find(marker);
        return at == std::string::npos ? -1 : atoi(output.c_str() + at + marker.size());
    }

    void ExpectBentArm(const ArmRun& run)
    {
        EXPECT_EQ(run.result.status, 0) << run.result.output;
        ASSERT_TRUE(run.pictureRead) << run.result.output;
        ASSERT_EQ(run.picture.width, kArmWidth);
        ASSERT_EQ(run.picture.height, kArmHeight);
        // The elbow turned the forearm from along +x to along +y.
        EXPECT_EQ(Describe(ArmPixel(run.picture, 1.0f, 0.9f)), "255,0,0") << run.result.output;
        EXPECT_EQ(Describe(ArmPixel(run.picture, 1.9f, 0.0f)), "0,0,255") << run.result.output;
        EXPECT_EQ(Describe(ArmPixel(run.picture, 0.5f, 0.0f)), "255,0,0") << run.result.output;
    }
}

TEST(SkinnedArmPlayer, TheBentElbowIsDrawnWhereTheScriptTurnedIt)
{
    ExpectBentArm(PlayArm("SkinnedArm", {}, false));
}

TEST(SkinnedArmPlayer, OnTheCoreDeviceTheArmIsSkinnedOnTheGPUAsOnTheCPU)
{
    const ArmRun cpu = PlayArm("SkinnedArmCPU", {17}, false);
    const ArmRun gpu = PlayArm("SkinnedArmGPU", {17}, true);
    ExpectBentArm(cpu);
    ExpectBentArm(gpu);
    for (const ArmRun* run : {&cpu, &gpu})
        EXPECT_NE(run->result.output.find("Creating OpenGL 4.5 graphics device"), std::string::npos) << run->result.output;
    // Skinning on the GPU counts as one draw of the arm's vertices; on the CPU it draws nothing.
    const int cpuCalls = ReportedDrawCalls(cpu.result.output), gpuCalls = ReportedDrawCalls(gpu.result.output);
    ASSERT_GT(cpuCalls, 0) << cpu.result.output;
    EXPECT_EQ(gpuCalls, cpuCalls + 1) << gpu.result.output;
    // The frames agree pixel for pixel, but for a few along the arm's edges where the two
    // paths' rounding may put an edge pixel on the other side.
    ASSERT_EQ(cpu.picture.rgb.size(), gpu.picture.rgb.size());
    int differing = 0;
    for (size_t p = 0; p < cpu.picture.rgb.size(); p += 3)
        differing += memcmp(&cpu.picture.rgb[p], &gpu.picture.rgb[p], 3) != 0 ? 1 : 0;
    EXPECT_LE(differing, 8) << gpu.result.output;
}
