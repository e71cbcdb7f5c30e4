// A 16 × 16 cape of cloth over a skinned mesh renderer, played by the player: a script
// pins its first row, and after two seconds of game time the pinned row is where it was
// skinned while the rest has fallen onto a ball below it without sinking into it.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Dynamics/Cloth.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/MeshWriter.h"

namespace
{
    namespace clothfs = std::filesystem;

    // A flat sheet 3 units square, row by row from z = 0; each vertex its own particle.
    MeshDescription CapeMesh()
    {
        // No bone weights are set: the description holds only a name, positions, normals and
        // triangles.
        MeshDescription cape;
        cape.name = "Cape";
        const int n = 16;
        for (int row = 0; row < n; ++row)
            for (int column = 0; column < n; ++column)
            {
                // The float factor comes first, so the division by 15 does not truncate.
                // Neighbours lie 3 / 15 = 0.2 apart: column 0 is at x = -1.5 and column 15 at x =
                // 1.5, row 0 at z = 0 and row 15 at z = 3.
                cape.positions.push_back(Vector3f(-1.5f + 3.0f * column / (n - 1), 0.0f, 3.0f * row / (n - 1)));
                cape.normals.push_back(Vector3f(0, 1, 0));
            }
        std::vector<uint32_t> triangles;
        // Both loops stop one short of n because each quad reaches to the next row and column: 15
        // × 15 quads, 450 triangles.
        for (int row = 0; row + 1 < n; ++row)
            for (int column = 0; column + 1 < n; ++column)
            {
                // The quad's corners: b is one column on, c one row on, d both. Row 1, column 2
                // gives a = 18, b = 19, c = 34, d = 35, and the triangles 18, 34, 19 and 19, 34,
                // 35, which share the edge from b to c.
                const uint32_t a = uint32_t(row * n + column), b = a + 1, c = a + uint32_t(n), d = c + 1;
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
        cape.subMeshes = {triangles};
        return cape;
    }

    void AddCapeScene(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Mesh& mesh = MeshWriter(writer, 0).AddMesh(CapeMesh());

        Orlim::GameObject& eye = writer.CreateGameObject(0, "Camera");
        eye.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 1, -8));
        writer.AddComponent(0, eye, Camera::GetClassIDStatic());

        Orlim::GameObject& ball = writer.CreateGameObject(0, "Ball");
        // The ball's top is at 1 + 0.8 = 1.8, just under the cape's height of 2, so the sheet
        // starts clear of it. The centre at z = 1.5 is the middle of the sheet's 0 to 3, which
        // leaves the rows beyond free to hang.
        ball.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 1, 1.5f));
        SphereCollider* sphere = static_cast<SphereCollider*>(writer.AddComponent(0, ball, SphereCollider::GetClassIDStatic()));
        sphere->SetRadius(0.8f);

        Orlim::GameObject& cape = writer.CreateGameObject(0, "Cape");
        cape.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 2, 0));
        SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(writer.AddComponent(0, cape, SkinnedMeshRenderer::GetClassIDStatic()));
        renderer->Setup(&mesh, dynamic_array<PPtr<Transform> >(kMemTempAlloc));
        // Skinned every frame whether or not a camera sees it.
        renderer->SetUpdateWhenOffscreen(true);
        Orlim::Cloth* cloth = static_cast<Orlim::Cloth*>(writer.AddComponent(0, cape, Orlim::Cloth::GetClassIDStatic()));
        // One sphere collides, so the pair's second half stays a null reference.
        cloth->m_SphereColliders.push_back(Orlim::Cloth::SphereColliderPair(PPtr<SphereCollider>(sphere), PPtr<SphereCollider>()));
    }
}

TEST(ClothDrapePlayer, ThePinnedRowStaysAndTheRestDrapesOverTheBallWithoutEnteringIt)
{
    // The process id keeps test processes running at once in separate folders; what an earlier
    // process with the same id left there is removed first.
    const clothfs::path root = clothfs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("ClothDrape-" + std::to_string(getpid()));
    clothfs::remove_all(root);
    clothfs::create_directories(root);
    const clothfs::path player = root / "OrlimPlayer";
    std::error_code error;
    clothfs::create_hard_link(PlayerBinary("OrlimTestPlayer"), player, error);
    if (error)
        clothfs::copy_file(PlayerBinary("OrlimTestPlayer"), player);

    GeneratedMainData content;
    content.assemblyNames = {"OrlimEngine.dll", "", "Assembly-CSharp.dll"};
    content.scripts = {"ClothDraper"};
    content.sceneObjects = 0;
    content.addSceneObjects = &AddCapeScene;
    content.contentsFolder = root.string();
    ASSERT_TRUE(WriteGeneratedDataFolder((root / "Data").string(), content));
    clothfs::create_directories(root / "Data/Managed");
    clothfs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", root / "Data/Managed/OrlimEngine.dll");
    clothfs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", root / "Data/Managed/Assembly-CSharp.dll");

    Result result = RunPlayer(player, {"-screen-fullscreen", "0", "-screen-width", "160", "-screen-height", "120"}, nullptr,
                              {{"HOME", (root / "home").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                               // The script quits once it has measured.
                               {"ORLIM_TEST_QUIT_AFTER_FRAMES", "1000"}});
    EXPECT_EQ(result.status, 0) << result.output;
    std::ifstream measured(root / "Data/cloth.txt");
    // The starting values are no results: the -1 would pass the pinned row's check below. The
    // stream is therefore asserted before any comparison, which also catches a run that ended
    // without writing its measurements.
    int particles = 0;
    float pinnedMoved = -1, depthInBall = 1, nearest = 0, lowest = 0;
    measured >> particles >> pinnedMoved >> depthInBall >> nearest >> lowest;
    ASSERT_TRUE(bool(measured)) << result.output;
    // 16 × 16 vertices, none merged or dropped.
    EXPECT_EQ(particles, 256);
    EXPECT_LT(pinnedMoved, 1e-4f) << "the pinned row keeps its skinned places";
    EXPECT_LE(depthInBall, 1e-3f) << "no particle inside the ball";
    // Without this, a sheet that missed the ball would pass the depth check too. The 0.8 is the
    // radius AddCapeScene gives the ball, and the two must change together.
    EXPECT_LT(nearest, 0.8f + 0.05f) << "the cloth lies on the ball";
    // The free end hangs down past the ball's middle (the sheet started at y = 0 of the cape).
    EXPECT_LT(lowest, -1.0f) << result.output;
    // A failed ASSERT returns before this line and leaves the folder in place; a failed EXPECT
    // does not.
    clothfs::remove_all(root);
}
