// Camera overlays and occlusion data of a data folder as the player plays them on the
// headless context: a scene whose occlusion data (our tome writer's) put a renderer in
// the cell behind a portal, stored open or closed, with a GUI texture over the picture,
// checked in the player's own screenshot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/OcclusionPortal.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IUmbra.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/GLSLTestPrograms.h"
#include "Runtime/Umbra/UmbraModule.h"
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Tests/Integration/PlayerProcess.h"
#include "Tests/Integration/PlayerScreenshot.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/MeshWriter.h"
#include "Tools/DataFolderWriter/TextureWriter.h"
#include "Tools/OcclusionTomeWriter/OcclusionTomeWriter.h"

namespace fs = std::filesystem;

namespace
{
    // The scene is built by a plain function with a fixed signature, so the portal's state reaches
    // it through this variable. It must be set before the data folder is written.
    bool s_PortalOpen = true;

    // Cell A is z in [-10, 0] with the camera, cell B z in [0, 10] with object 0; gate 0 joins them.
    std::vector<unsigned char> RoomsTome()
    {
        OcclusionTomeDescription tome;
        // The second member lists the objects standing in a cell: none in A, object 0 in B.
        tome.cells.push_back({{Vector3f(-10, -10, -10), Vector3f(10, 10, 0)}, {}});
        tome.cells.push_back({{Vector3f(-10, -10, 0), Vector3f(10, 10, 10)}, {0}});
        tome.objects.push_back({0, {Vector3f(-2, -2, 5), Vector3f(2, 2, 5)}});
        tome.gates.push_back({1, 0, 1});
        return WriteOcclusionTome(tome);
    }

    void AddRoomsScene(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        Orlim::Material* material = &AddSolidColorMaterial(writer, "Green", ColorRGBAf(0, 1, 0, 1), UniformColorShader("Test/Solid"));
        MeshDescription square;
        square.name = "Square";
        // Corners at 2 units each way; with the object at z = 5 they fill exactly the box that the
        // tome gives object 0. Change one and the other has to follow.
        square.positions = {Vector3f(-2, -2, 0), Vector3f(2, -2, 0), Vector3f(2, 2, 0), Vector3f(-2, 2, 0)};
        square.subMeshes = {{0, 1, 2, 0, 2, 3}};
        Mesh& mesh = MeshWriter(writer, 0).AddMesh(square);

        Orlim::GameObject& behind = writer.CreateGameObject(0, "Behind the door");
        behind.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 5));
        MeshFilter* filter = static_cast<MeshFilter*>(writer.AddComponent(0, behind, MeshFilter::GetClassIDStatic()));
        MeshRenderer* renderer = static_cast<MeshRenderer*>(writer.AddComponent(0, behind, MeshRenderer::GetClassIDStatic()));
        filter->SetSharedMesh(&mesh);
        renderer->SetMaterialCount(1);
        // The count comes first, because it makes the slot that index 0 then fills.
        renderer->SetMaterial(material, 0);

        Orlim::GameObject& door = writer.CreateGameObject(0, "Door");
        OcclusionPortal* portal = static_cast<OcclusionPortal*>(writer.AddComponent(0, door, OcclusionPortal::GetClassIDStatic()));
        // The state is stored with the scene, so the player starts with the door open or closed
        // and no script has to change it.
        portal->SetIsOpen(s_PortalOpen);

        Orlim::GameObject& eye = writer.CreateGameObject(0, "Camera");
        eye.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, -5));
        Camera* camera = static_cast<Camera*>(writer.AddComponent(0, eye, Camera::GetClassIDStatic()));
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        writer.AddComponent(0, eye, GUILayer::GetClassIDStatic());

        TextureDescription magenta;
        magenta.name = "Overlay";
        magenta.width = magenta.height = 2;
        // 2 * 2 texels of 4 bytes make 16. The loop below then zeroes bytes 1, 5, 9 and 13, the
        // green of each texel, which leaves opaque magenta.
        magenta.pixels.assign(16, 255);
        for (int i = 0; i < 4; ++i)
            magenta.pixels[size_t(i) * 4 + 1] = 0;
        magenta.filterMode = 0;
        Texture2D* texture = TextureWriter(writer, 0).AddTexture(magenta);
        Orlim::GameObject& overlay = writer.CreateGameObject(0, "Overlay");
        overlay.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.5f, 0.5f, 0));
        overlay.QueryComponent<Transform>()->SetLocalScale(Vector3f(0, 0, 1));
        GUITexture* element = static_cast<GUITexture*>(writer.AddComponent(0, overlay, GUITexture::GetClassIDStatic()));
        // With x and y scale at 0 the inset alone gives the size: 8 by 8 pixels centred on the
        // anchor, so the overlay reaches 4 pixels from the middle of the screen.
        element->SetPixelInset(Rectf(-4, -4, 8, 8));
        element->SetColor(ColorRGBAf(1, 1, 1, 1));
        element->SetTexture(texture);

        // The writer's process loads the tome to store it, as a baking tool would (the test
        // gives it an occlusion module for the write).
        SceneSettings* settings = static_cast<SceneSettings*>(writer.Create(SceneSettings::GetClassIDStatic()));
        // The order of entries links scene and tome: the renderer in slot 0 is object 0, and the
        // portal in slot 0 is gate 0.
        SceneSettings::PVSObjectsArray objects(kMemCulling);
        objects.push_back(PPtr<Renderer>(renderer));
        SceneSettings::PVSPortalsArray portals(kMemCulling);
        portals.push_back(PPtr<OcclusionPortal>(portal));
        const std::vector<unsigned char> bytes = RoomsTome();
        // Needs the occlusion module that the fixture's SetUp puts in place, so this function
        // cannot run before it.
        settings->SetUmbraTome(objects, portals, bytes.data(), int(bytes.size()));
        writer.AddSceneObject(0, *settings);
    }

}

namespace
{
    class CameraOverlaysPlayer : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Root = MakeTestPlayerFolder("OrlimCameraOverlays");
            if (GetIUmbra() == nullptr)
            {
                // The module is a member of the fixture, so its address must be withdrawn again in
                // TearDown, before the fixture is destroyed. m_OwnModule records that it was this
                // fixture that installed it.
                SetIUmbra(&m_Module);
                m_OwnModule = true;
            }
        }
        void TearDown() override
        {
            if (m_OwnModule)
                SetIUmbra(nullptr);
            fs::remove_all(m_Root);
        }

        // The player's screenshot of its fourth frame, or an empty frame.
        PlayerFrame PlayRooms(bool portalOpen)
        {
            // AddRoomsScene reads this while the folder is written below, so it has to be set
            // first.
            s_PortalOpen = portalOpen;
            // The test plays twice in the same root; removing the folder keeps the first scene's
            // files out of the second run.
            fs::remove_all(m_Root / "Data");
            GeneratedMainData content;
            content.addSceneObjects = &AddRoomsScene;
            EXPECT_TRUE(WriteGeneratedDataFolder((m_Root / "Data").string(), content));
            const fs::path shot = m_Root / "rooms.png";
            // Without this, a player that wrote no picture would be judged by the one from the
            // previous run.
            fs::remove(shot);
            // The empty display variables keep the player from opening a window on a desktop
            // session, and HOME points into the test's folder so that files it saves there go away
            // with it.
            const Result result = RunPlayer(m_Root / "OrlimPlayer", {"-screen-fullscreen", "0", "-screen-width", "384", "-screen-height", "256"},
                                            nullptr,
                                            {{"HOME", (m_Root / "home").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                                             {"ORLIM_TEST_QUIT_AFTER_FRAMES", "4"}, {"ORLIM_TEST_SCREENSHOT", shot.string()}});
            // gtest's ASSERT macros need a function returning void, so failures are recorded here
            // and the run goes on; the caller stops when the frame it gets back has no width.
            EXPECT_EQ(result.status, 0) << result.output;
            PlayerFrame frame;
            EXPECT_TRUE(ReadPlayerFrame(shot, frame)) << result.output;
            return frame;
        }

        // Pixels are stored row by row. There is no range check, so x and y must lie inside the
        // frame: in a frame 384 wide, (217, 128) is entry 128 * 384 + 217 = 49369.
        ColorRGBA32 At(const PlayerFrame& frame, int x, int y) const { return frame.pixels[size_t(y) * frame.width + x]; }

        fs::path m_Root;
        UmbraModule m_Module;
        bool m_OwnModule = false;
    };
}

TEST_F(CameraOverlaysPlayer, ARendererBehindAStoredPortalShowsOnlyWhileItIsOpenUnderTheGUITexture)
{
    for (bool open : {true, false})
    {
        const PlayerFrame frame = PlayRooms(open);
        // Stops before an empty frame is indexed.
        ASSERT_GT(frame.width, 0);
        const int cx = frame.width / 2, cy = frame.height / 2;
        const ColorRGBA32 centre = At(frame, cx, cy);
        EXPECT_TRUE(centre.r == 255 && centre.g == 0 && centre.b == 255) << "the GUI texture's texel at the centre: "
                                                                        << int(centre.r) << " " << int(centre.g) << " " << int(centre.b);
        // The square behind the door covers about 44 pixels around the centre.
        const ColorRGBA32 square = At(frame, cx + 25, cy);
        // 25 pixels to the right is past the overlay's 4 and well within the square's 44, so this
        // pixel shows the square or, when it is culled, the black background.
        EXPECT_EQ(int(square.g), open ? 255 : 0) << (open ? "seen through the open portal" : "culled behind the closed portal");
        // Zero in both cases: neither the green square nor the black background has red, while the
        // magenta overlay would.
        EXPECT_EQ(int(square.r), 0);
    }
}
