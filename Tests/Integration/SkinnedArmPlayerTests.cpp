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
}

TEST(SkinnedArmPlayer, TheBentElbowIsDrawnWhereTheScriptTurnedIt)
{
    const armfs::path root = armfs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("SkinnedArm-" + std::to_string(getpid()));
    armfs::remove_all(root);
    armfs::create_directories(root);
    const armfs::path player = root / "OrlimPlayer";
    std::error_code error;
    armfs::create_hard_link(PlayerBinary("OrlimTestPlayer"), player, error);
    if (error)
        armfs::copy_file(PlayerBinary("OrlimTestPlayer"), player);

    GeneratedMainData content;
    content.assemblyNames = {"OrlimEngine.dll", "", "Assembly-CSharp.dll"};
    content.scripts = {"ArmBender"};
    content.sceneObjects = 0;
    content.addSceneObjects = &AddArmScene;
    content.contentsFolder = root.string();
    ASSERT_TRUE(WriteGeneratedDataFolder((root / "Data").string(), content));
    armfs::create_directories(root / "Data/Managed");
    armfs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", root / "Data/Managed/OrlimEngine.dll");
    armfs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", root / "Data/Managed/Assembly-CSharp.dll");

    Result result = RunPlayer(player, {"-screen-fullscreen", "0", "-screen-width", std::to_string(kArmWidth), "-screen-height", std::to_string(kArmHeight)}, nullptr,
                              {{"HOME", (root / "home").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(result.status, 0) << result.output;
    PngRgbImage picture;
    ASSERT_TRUE(ReadPngRgb((root / "Data/arm.png").string(), picture)) << result.output;
    ASSERT_EQ(picture.width, kArmWidth);
    ASSERT_EQ(picture.height, kArmHeight);

    // The player writes screenshots relative to its data folder, its working folder by then.
    // The elbow turned the forearm from along +x to along +y.
    const uint8_t* bentTip = ArmPixel(picture, 1.0f, 0.9f);
    const uint8_t* straightTip = ArmPixel(picture, 1.9f, 0.0f);
    const uint8_t* upperArm = ArmPixel(picture, 0.5f, 0.0f);
    EXPECT_EQ(Describe(bentTip), "255,0,0") << result.output;
    EXPECT_EQ(Describe(straightTip), "0,0,255") << result.output;
    EXPECT_EQ(Describe(upperArm), "255,0,0") << result.output;
    armfs::remove_all(root);
}
