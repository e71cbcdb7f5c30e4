// A scene with occlusion data of our own tome writer, culled and drawn by a real camera
// on the headless legacy device: two cells joined by one portal, a renderer behind it,
// and a GUI texture over the picture.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/OcclusionPortal.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Interfaces/IUmbra.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Umbra/UmbraModule.h"
#include "Tests/Integration/CameraOverlays/GUISceneFixture.h"
#include "Tools/OcclusionTomeWriter/OcclusionTomeWriter.h"

using namespace GUIDrawing;

namespace
{
    // The float colours go to the camera and the material, the bytes are what they read back as,
    // so the two lines must change together. Sky, renderer and GUI texture differ, so one pixel
    // tells which of them was drawn last.
    const ColorRGBAf kRoomSkyColor(0, 0, 1, 1), kRoomGreenColor(0, 1, 0, 1);
    const Pixel kRoomSky = {0, 0, 255, 255}, kRoomGreen = {0, 255, 0, 255}, kGUIPixel = {255, 0, 255, 255};

    // Cell A is z in [-10, 0], cell B z in [0, 10]; object 0 stands in B; gate 0 joins them.
    std::vector<unsigned char> TwoRoomTome()
    {
        OcclusionTomeDescription tome;
        tome.cells.push_back({{Vector3f(-10, -10, -10), Vector3f(10, 10, 0)}, {}});
        tome.cells.push_back({{Vector3f(-10, -10, 0), Vector3f(10, 10, 10)}, {0}});
        // The box is flat at z = 5, where the tests place their renderer. It has to enclose that
        // renderer, because culling goes by the stored box.
        tome.objects.push_back({0, {Vector3f(-2, -2, 5), Vector3f(2, 2, 5)}});
        tome.gates.push_back({1, 0, 1});
        return WriteOcclusionTome(tome);
    }

    class OcclusionSceneTest : public GUISceneTest<64, 64>
    {
    protected:
        void SetUp() override
        {
            GUISceneTest<64, 64>::SetUp();
            if (m_Device == nullptr)
                return;
            // A module that is already installed is used as it is. m_Module is set only when the
            // fixture installs its own, and TearDown removes no other.
            if (GetIUmbra() == nullptr)
            {
                m_Module = ORLIM_NEW(UmbraModule, kMemCulling);
                SetIUmbra(m_Module);
            }
            m_Settings = Produce<SceneSettings>();
            SetManagerPtrInContext(kSceneSettingsSlot, m_Settings);
        }

        void TearDown() override
        {
            if (m_Settings != nullptr)
            {
                // Order matters here: the settings, whose tome was loaded through the occlusion
                // module, go before the module does.
                SetManagerPtrInContext(kSceneSettingsSlot, nullptr);
                DestroySingleObject(m_Settings);
                // The renderer scene is not owned by the fixture and lives on after it, so it runs
                // once more with the slot empty while the module still exists.
                Orlim::GetRendererScene().BeginCameraRender();
            }
            if (m_Module != nullptr)
            {
                // The interface is cleared before the delete, so that GetIUmbra cannot return a
                // deleted module to the next test.
                SetIUmbra(nullptr);
                ORLIM_DELETE(m_Module, kMemCulling);
            }
            GUISceneTest<64, 64>::TearDown();
        }

        // What the render manager does before each on-screen camera, then the camera's frame.
        void RenderSceneFrame(Camera& camera)
        {
            // Tests call this instead of RenderFrame alone because new occlusion data and portal
            // changes take effect through these steps, not at the moment they are set.
            Renderer::UpdateAllRenderersInternal();
            Orlim::GetRendererScene().BeginCameraRender();
            RenderFrame(camera);
        }

        // A portal on a game object of its own, where the rooms meet.
        OcclusionPortal& AddPortal()
        {
            Orlim::GameObject& door = NewGameObject(Vector3f(0, 0, 0));
            OcclusionPortal* portal = Produce<OcclusionPortal>();
            door.AddComponentInternal(portal);
            door.Activate();
            return *portal;
        }

        UmbraModule* m_Module = nullptr;
        SceneSettings* m_Settings = nullptr;
    };
}

TEST_F(OcclusionSceneTest, ARendererBehindAPortalIsDrawnWhileItIsOpenAndCulledTheFrameAfterItCloses)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kRoomSkyColor);
    AddGUILayer(camera);
    Shader& shader = NewShader(SolidShader("Test/Solid"));
    MeshRenderer& behind = AddMeshRenderer(Vector3f(0, 0, 5), NewSquare(2), NewMaterial(shader, kRoomGreenColor));
    OcclusionPortal* portal = &AddPortal();
    Orlim::GameObject& door = portal->GetGameObject();
    // A small GUI texture over the middle of the picture.
    GUITexture& overlay = AddGUITexture(Vector3f(0.5f, 0.5f, 0), Vector3f(0, 0, 1), &NewSolidTexture(2, 2, kGUIPixel), Rectf(-2, -2, 4, 4));
    overlay.SetColor(ColorRGBAf(1, 1, 1, 1));

    // Position in these arrays is what ties scene objects to the tome: entry 0 of objects is the
    // tome's object 0, and entry 0 of portals is its gate 0.
    SceneSettings::PVSObjectsArray objects(kMemCulling);
    objects.push_back(PPtr<Renderer>(&behind));
    SceneSettings::PVSPortalsArray portals(kMemCulling);
    portals.push_back(PPtr<OcclusionPortal>(portal));
    const std::vector<unsigned char> bytes = TwoRoomTome();
    m_Settings->SetUmbraTome(objects, portals, bytes.data(), int(bytes.size()));
    ASSERT_NE(m_Settings->GetUmbraTome(), nullptr);

    RenderSceneFrame(camera);
    RendererScene& scene = Orlim::GetRendererScene();
    // Checked after the first frame, because the data are bound to the scene while a frame is
    // prepared and not by SetUmbraTome itself.
    ASSERT_EQ(scene.GetStaticObjectCount(), 1) << "the renderer took the data's object slot";
    EXPECT_EQ(behind.GetSceneHandle(), 0);
    EXPECT_EQ(portal->GetPortalIndex(), 0);
    std::vector<Pixel> pixels = ReadBack();
    // The GUI texture covers pixels 30 to 33 each way, four pixels around the middle, so x = 40
    // shows the scene and x = 32 shows the overlay.
    EXPECT_EQ(At(pixels, 40, 32), kRoomGreen) << "seen from A through the open portal";
    EXPECT_EQ(At(pixels, 32, 32), kGUIPixel) << "the GUI texture's texel over the scene";

    // Closing the gate affects the scene's renderers alone; the overlay pixel checked below must
    // stay as it was.
    portal->SetIsOpen(false);
    RenderSceneFrame(camera);
    pixels = ReadBack();
    EXPECT_EQ(At(pixels, 40, 32), kRoomSky) << "the portal closed: culled";
    EXPECT_EQ(At(pixels, 32, 32), kGUIPixel);

    // An inactive portal counts as open.
    door.Deactivate(Orlim::kNormalDeactivate);
    // The portal's own flag is still closed from the step above, so the green pixel can come from
    // the deactivation alone.
    RenderSceneFrame(camera);
    EXPECT_EQ(At(ReadBack(), 40, 32), kRoomGreen) << "a deactivated portal never blocks the view";
}

TEST_F(OcclusionSceneTest, WithoutOcclusionDataOrWithDataTheKitRefusesTheSceneIsFrustumCulledOnly)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kRoomSkyColor);
    Shader& shader = NewShader(SolidShader("Test/Solid"));
    AddMeshRenderer(Vector3f(0, 0, 5), NewSquare(2), NewMaterial(shader, kRoomGreenColor));
    const unsigned char garbage[12] = {'O', 'T', 'O', 'M', 1, 0, 0, 0, 9, 9, 9, 9};
    // Size 0 passes the same pointer but no bytes, which counts as having no data; the full 12
    // bytes are data that the loader rejects.
    for (int size : {0, int(sizeof(garbage))})
    {
        // A new capture for each size, so that the message counts do not add up across the two
        // cases.
        TestLogCapture log;
        m_Settings->SetUmbraTome(SceneSettings::PVSObjectsArray(kMemCulling), SceneSettings::PVSPortalsArray(kMemCulling), garbage, size);
        EXPECT_EQ(m_Settings->GetUmbraTome(), nullptr) << size;
        // Two frames, so that a message repeated per frame would show: one at load and one for
        // each frame would make three, not one.
        for (int frame = 0; frame < 2; ++frame)
        {
            RenderSceneFrame(camera);
            EXPECT_EQ(Orlim::GetRendererScene().GetUmbraTome(), nullptr) << "never binds";
            EXPECT_EQ(At(ReadBack(), 40, 32), kRoomGreen) << size;
        }
        // Unreadable data: told once, at load, never per frame; no data: nothing to tell.
        EXPECT_EQ(log.Messages().size(), size == 0 ? 0u : 1u) << size;
    }
}

TEST_F(OcclusionSceneTest, TheSceneSettingsStoreTheirDataAsTheLoadedBytesInEitherByteOrder)
{
    const std::vector<unsigned char> bytes = TwoRoomTome();
    // The object and portal lists are left empty because this test compares the tome's bytes and
    // nothing else.
    m_Settings->SetUmbraTome(SceneSettings::PVSObjectsArray(kMemCulling), SceneSettings::PVSPortalsArray(kMemCulling), bytes.data(), int(bytes.size()));
    ASSERT_NE(m_Settings->GetUmbraTome(), nullptr);
    const Bytes native = WriteObjectStream<false>(*m_Settings);
    const Bytes swapped = WriteObjectStream<true>(*m_Settings);
    // The byte order is a template argument, so the loop has to pick the matching reader with a
    // branch.
    for (const Bytes* stream : {&native, &swapped})
    {
        SceneSettings* read = Produce<SceneSettings>();
        if (stream == &native)
            ReadObjectStream<false>(*read, *stream);
        else
            ReadObjectStream<true>(*read, *stream);
        ASSERT_NE(read->GetUmbraTome(), nullptr);
        // Must be an assertion: std::equal below takes no end for its second range and would read
        // past a shorter tome.
        ASSERT_EQ(GetIUmbra()->GetTomeSize(read->GetUmbraTome()), bytes.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), GetIUmbra()->GetTomeData(read->GetUmbraTome())));
        DestroySingleObject(read);
    }

    // Without data: an empty blob, read back as none. Data of an older version: none, one warning.
    SceneSettings* empty = Produce<SceneSettings>();
    const Bytes emptyStream = WriteObjectStream<false>(*empty);
    // An empty array is stored as its 4 byte count alone: 3 * 4 = 12.
    EXPECT_EQ(emptyStream.size(), 12u) << "three empty arrays";
    OcclusionTomeDescription old;
    old.version = 0;
    const std::vector<unsigned char> oldBytes = WriteOcclusionTome(old);
    // The stream is built by hand in the layout the reader expects: a 4 byte count, the tome's
    // bytes, padding to a multiple of four, then the two other arrays. A tome of 13 bytes would
    // give 4 + 13 = 17, padded to 20, plus 8 = 28.
    Bytes oldStream(kMemTempAlloc);
    const uint32_t count = uint32_t(oldBytes.size());
    // Copied straight from memory, so the count is in native byte order, as
    // ReadObjectStream<false> needs.
    oldStream.insert(oldStream.end(), reinterpret_cast<const uint8_t*>(&count), reinterpret_cast<const uint8_t*>(&count) + 4);
    oldStream.insert(oldStream.end(), oldBytes.begin(), oldBytes.end());
    while (oldStream.size() % 4 != 0)
        oldStream.push_back(0);
    // Two zero counts of 4 bytes each: the object and portal arrays, both empty.
    oldStream.insert(oldStream.end(), size_t(8), uint8_t(0));
    // Starts after the stream is built, so that the messages compared below come from reading it.
    TestLogCapture log;
    ReadObjectStream<false>(*empty, oldStream);
    EXPECT_EQ(empty->GetUmbraTome(), nullptr);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data."});
    DestroySingleObject(empty);
}

// A portal that outlived its scene (kept across a load, say) is no gate of the new data: opening,
// closing or deactivating it must not move the gate that is now another portal's.
TEST_F(OcclusionSceneTest, APortalTheCurrentDataDoNotBindChangesNoGate)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kRoomSkyColor);
    Shader& shader = NewShader(SolidShader("Test/Solid"));
    MeshRenderer& behind = AddMeshRenderer(Vector3f(0, 0, 5), NewSquare(2), NewMaterial(shader, kRoomGreenColor));
    OcclusionPortal* kept = &AddPortal();
    OcclusionPortal* current = &AddPortal();

    SceneSettings::PVSObjectsArray objects(kMemCulling);
    objects.push_back(PPtr<Renderer>(&behind));
    const std::vector<unsigned char> bytes = TwoRoomTome();
    // Both data sets use the same bytes and the same renderer; the portal in slot 0 is the one
    // difference between them.
    SceneSettings::PVSPortalsArray first(kMemCulling);
    first.push_back(PPtr<OcclusionPortal>(kept));
    m_Settings->SetUmbraTome(objects, first, bytes.data(), int(bytes.size()));
    RenderSceneFrame(camera);
    ASSERT_EQ(kept->GetPortalIndex(), 0) << "bound by the first data";

    // The next scene's data: the same rooms, their gate now the other portal.
    SceneSettings::PVSPortalsArray second(kMemCulling);
    second.push_back(PPtr<OcclusionPortal>(current));
    m_Settings->SetUmbraTome(objects, second, bytes.data(), int(bytes.size()));
    RenderSceneFrame(camera);
    ASSERT_EQ(current->GetPortalIndex(), 0);
    ASSERT_EQ(At(ReadBack(), 40, 32), kRoomGreen) << "the bound portal is open";

    // The gate kept was bound to at first is now current's. If kept still acted on that index,
    // this call would close it and the renderer would vanish.
    kept->SetIsOpen(false);
    RenderSceneFrame(camera);
    EXPECT_EQ(At(ReadBack(), 40, 32), kRoomGreen) << "closing an unbound portal closes no gate";

    // The counterpart of the step above: the gate does react to its bound portal, so the unchanged
    // picture before was not due to a gate that never closes.
    current->SetIsOpen(false);
    RenderSceneFrame(camera);
    ASSERT_EQ(At(ReadBack(), 40, 32), kRoomSky) << "the bound portal closed";
    // Deactivating a bound portal opens its gate, as the first test shows, so a stale index would
    // turn this pixel green again.
    kept->GetGameObject().Deactivate(Orlim::kNormalDeactivate);
    RenderSceneFrame(camera);
    EXPECT_EQ(At(ReadBack(), 40, 32), kRoomSky) << "deactivating an unbound portal opens no gate";
}
