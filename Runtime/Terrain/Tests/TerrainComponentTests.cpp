// The terrain component and the manager's pass over it: renderer sets per camera and
// their lifetime, change flags applied lazily or at once, lightmap indices with their
// range and the shift of an additive load, height samples, culling by layer.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ExpectedLog.h"

namespace
{
    // Fixture that stands up just enough of the engine for terrains and cameras: a recording
    // graphics device, the render manager, the terrain module and an object pool. The helpers
    // build terrains and cameras in that pool, and a test picks the camera it renders with through
    // SetCurrentCamera.
    class TerrainComponentTest : public ::testing::Test
    {
    protected:
        // The test objects carry no terrain shaders: a terrain that makes its materials says so.
        AllowLogged m_NoTerrainShaders{LogType_Error, "Unable to find shaders used for the terrain engine."};
        // The device comes first, then the render manager, then the terrain module, and the test
        // objects last. TearDown takes them apart in the opposite order, so the objects are
        // released while the module and the managers still exist.
        void SetUp() override
        {
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            RenderManager::InitializeClass();
            GetRenderManager().SetWindowRect(Rectf(0, 0, 800, 600));
            InitializeModule_Terrain();
            m_Objects.reset(new TerrainTestObjects());
        }
        void TearDown() override
        {
            // m_Cameras holds plain pointers into m_Objects, so the queued renderers must be
            // cleared before the reset below releases the cameras.
            for (Camera* camera : m_Cameras)
                camera->ClearIntermediateRenderers(0);
            // The render manager would otherwise go on pointing at a camera that the next line
            // releases.
            GetRenderManager().SetCurrentCamera(nullptr);
            m_Objects.reset();
            CleanupModule_Terrain();
            RenderManager::CleanupClass();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }

        // With the default 33 samples a side the terrain covers 64 by 64 units and is 10 high, so
        // a normalized height of 0.5 stands for 5 units.
        TerrainData& NewData(int resolution = 33)
        {
            TerrainData& data = m_Objects->NewTerrainData(resolution);
            data.GetHeightmap().SetSize(Vector3f(64, 10, 64));
            return data;
        }

        // A null data pointer leaves the terrain without any TerrainData, which several tests use
        // as the bare case. The default layer 0 matches a culling mask with bit 0 set.
        Terrain& NewTerrain(TerrainData* data, const Vector3f& position = Vector3f(0, 0, 0), int layer = 0)
        {
            Orlim::GameObject& gameObject = m_Objects->NewGameObject("Terrain");
            gameObject.SetLayer(layer);
            static_cast<Transform*>(gameObject.QueryComponentTransform())->SetPosition(position);
            Terrain& terrain = *static_cast<Terrain*>(AddComponent(gameObject, Terrain::GetClassIDStatic()));
            if (data != nullptr)
                terrain.SetTerrainData(PPtr<TerrainData>(data));
            return terrain;
        }

        // The default mask has all 32 bits set and so takes in every layer. The camera does not
        // become the current one here; a test must do that itself before it asks a terrain for its
        // set.
        Camera& NewCamera(const Vector3f& position, uint32_t cullingMask = 0xFFFFFFFFu)
        {
            Orlim::GameObject& gameObject = m_Objects->NewGameObject("Camera");
            static_cast<Transform*>(gameObject.QueryComponentTransform())->SetPosition(position);
            Camera& camera = *static_cast<Camera*>(AddComponent(gameObject, Camera::GetClassIDStatic()));
            camera.SetCullingMask(cullingMask);
            m_Cameras.push_back(&camera);
            return camera;
        }

        // The time manager's update moves the frame on, and the number of frames since its last
        // use decides how long an idle set is kept.
        static void NextFrame() { GetTimeManager().Update(); }

        GfxDeviceRecording m_Device;
        std::unique_ptr<TerrainTestObjects> m_Objects;
        std::vector<Camera*> m_Cameras;
    };
}

// Two cameras each get a set in the same frame. Afterwards only one of them keeps asking for its
// set, so the other set ages until the collection removes it.
TEST_F(TerrainComponentTest, EachCameraHasItsOwnSetWhichGoesAfterMoreThanAHundredUnusedFrames)
{
    Terrain& terrain = NewTerrain(&NewData());
    Camera& kept = NewCamera(Vector3f(32, 20, -10));
    Camera& left = NewCamera(Vector3f(32, 20, -20));
    // This is the only time the left camera asks for its set, so its age counts from here.
    GetRenderManager().SetCurrentCamera(&left);
    ASSERT_NE(terrain.GetRenderer(), nullptr);
    GetRenderManager().SetCurrentCamera(&kept);
    Terrain::PerCameraRenderers* set = terrain.GetRenderer();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(terrain.GetRenderer(), set) << "one entry per camera";
    EXPECT_EQ(terrain.GetRenderers().size(), 2u);

    for (int frame = 1; frame <= 101; ++frame)
    {
        NextFrame();
        // The result is not needed: asking for the set marks the current camera's entry as used in
        // this frame, which keeps it through the collection on the next line.
        terrain.GetRenderer();
        terrain.GarbageCollectRenderers();
        // The limit is exclusive. At frame 100 the idle set is exactly 100 frames old and still
        // there; at frame 101 it is collected and one set remains.
        ASSERT_EQ(terrain.GetRenderers().size(), frame <= 100 ? 2u : 1u) << "frame " << frame;
    }
    EXPECT_EQ(terrain.GetRenderers()[0].camera, kept.GetInstanceID());

    // A camera that does not see the terrain's layer gets no set; nor does a terrain without data.
    kept.SetCullingMask(0);
    EXPECT_EQ(terrain.GetRenderer(), nullptr);
    Terrain& bare = NewTerrain(nullptr);
    // Mask 1 takes in layer 0, where the bare terrain lies, so the null set below comes from the
    // absent data and not from the mask.
    kept.SetCullingMask(1);
    EXPECT_EQ(bare.GetRenderer(), nullptr);
}

// The two kinds of change are handled differently: a heightmap change only raises a flag and is
// applied in FlushDirty, while a prototype change drops the sets within the notification itself.
TEST_F(TerrainComponentTest, PrototypeChangesDropEverySetAndHeightmapChangesRebuildThemAtTheNextCull)
{
    TerrainData& data = NewData();
    Terrain& terrain = NewTerrain(&data);
    Camera& camera = NewCamera(Vector3f(32, 20, -10));
    GetRenderManager().SetCurrentCamera(&camera);
    TerrainRenderer* renderer = terrain.GetRenderer()->terrainRenderer;
    // Finest patches are 16 quads wide, so 33 samples give 2 by 2 patches under one root, which is
    // one level above the finest.
    ASSERT_EQ(renderer->GetLevels(), 1);

    // The data tells its users: a new resolution is a heightmap change.
    data.GetHeightmap().SetResolution(129);
    ASSERT_NE(terrain.GetDirtyFlags() & TerrainData::kHeightmapChanged, 0);
    ASSERT_EQ(terrain.GetRenderers().size(), 1u);
    EXPECT_EQ(renderer->GetLevels(), 1) << "applied lazily";
    terrain.FlushDirty();
    EXPECT_EQ(terrain.GetRenderer()->terrainRenderer, renderer) << "the set stays";
    EXPECT_EQ(renderer->GetLevels(), 3);
    // 129 samples make 8 by 8 finest patches, then 4 by 4, 2 by 2 and the root: 64 + 16 + 4 + 1 =
    // 85 nodes over three levels.
    EXPECT_EQ(renderer->GetNodes().size(), size_t(64 + 16 + 4 + 1));
    EXPECT_EQ(terrain.GetDirtyFlags(), 0);

    data.NotifyUsers(TerrainData::kPrototypesChanged);
    EXPECT_TRUE(terrain.GetRenderers().empty()) << "dropped at once";
    // No FlushDirty was called in between, so the zero shows that the notification did the work
    // and left nothing pending.
    EXPECT_EQ(terrain.GetDirtyFlags(), 0);
}

// The stored index has 65535 for no lightmap. Values out of range end as that value instead of
// leaving the previous index in place.
TEST_F(TerrainComponentTest, LightmapIndicesOutsideTheRangeAreRefusedAndChangesReachTheRenderers)
{
    ExpectLogged provoked1(LogType_Error, "Lightmap index must be less than");
    Terrain& terrain = NewTerrain(&NewData());
    Camera& camera = NewCamera(Vector3f(32, 20, -10));
    GetRenderManager().SetCurrentCamera(&camera);
    TerrainRenderer* renderer = terrain.GetRenderer()->terrainRenderer;
    struct Case { int index; int stored; bool error; };
    // A valid index stands before each refused one, so the 65535 that follows must come from the
    // refusal: -2 arrives while 7 is stored and 70000 while 12 is. Both -1 and 65535 ask for no
    // lightmap and log nothing.
    const Case kCases[] = { { 3, 3, false }, { 65535, 65535, false }, { 7, 7, false }, { -2, 65535, true },
                            { 12, 12, false }, { 70000, 65535, true }, { -1, 65535, false } };
    for (const Case& c : kCases)
    {
        // A new capture for each case keeps the entry count below at one or zero, whatever earlier
        // cases logged.
        TestLogCapture log;
        terrain.SetLightmapIndex(c.index, kStaticLightmap);
        EXPECT_EQ(terrain.GetLightmapIndex(kStaticLightmap), c.stored) << c.index;
        EXPECT_EQ(renderer->GetLightmapIndex(kStaticLightmap), c.stored) << c.index;
        ASSERT_EQ(log.Entries().size(), c.error ? 1u : 0u) << c.index;
        if (c.error)
        {
            EXPECT_EQ(log.Entries()[0].message, "Lightmap index must be less than 65535");
        }
    }

    // The terrain data sets the static index of every terrain that shows it.
    TerrainData& data = *terrain.GetTerrainData();
    data.SetLightmapIndexOnUsers(9);
    EXPECT_EQ(terrain.GetLightmapIndex(kStaticLightmap), 9);
    EXPECT_EQ(renderer->GetLightmapIndex(kStaticLightmap), 9);
    // The data passes on the static index only, so the dynamic one still has its initial value.
    EXPECT_EQ(terrain.GetLightmapIndex(kDynamicLightmap), 65535);

    terrain.SetLightmapST(Vector4f(0.5f, 0.25f, 0.1f, 0.2f), kDynamicLightmap);
    terrain.SetDynamicUVST(Vector4f(2, 4, 0.5f, 1), Vector4f(1, 1, 0, 0));
    // The terrain's own rectangle is applied inside the dynamic one. Scales multiply: 0.5 * 2 = 1
    // and 0.25 * 4 = 1. The offsets gain the scaled dynamic offset: 0.1 + 0.5 * 0.5 = 0.35 and 0.2
    // + 0.25 * 1 = 0.45.
    const Vector4f expected(1.0f, 1.0f, 0.1f + 0.25f, 0.2f + 0.25f);
    EXPECT_TRUE(renderer->GetLightmapST(kDynamicLightmap) == expected) << "the dynamic UV rectangle applied";
}

TEST_F(TerrainComponentTest, AnAdditiveLoadShiftsStaticLightmapIndicesByTheLightmapsAlreadyInUse)
{
    LightmapSettings* current = static_cast<LightmapSettings*>(Object::Produce(LightmapSettings::GetClassIDStatic(), 0, kMemBaseObject,
                                                                               kObjectCreateRegisterLocked));
    LightmapSettings* loaded = static_cast<LightmapSettings*>(Object::Produce(LightmapSettings::GetClassIDStatic(), 0, kMemBaseObject,
                                                                              kObjectCreateRegisterLocked));
    m_Objects->Keep(current);
    m_Objects->Keep(loaded);
    current->SetLightmaps(dynamic_array<LightmapData>(5, kMemTempAlloc));
    loaded->SetLightmaps(dynamic_array<LightmapData>(2, kMemTempAlloc));
    // The context slot outlives this test, so the old pointer is remembered and put back once the
    // loop is done.
    Object* previous = GetManagerPtrFromContext(kLightmapSettingsSlot);
    SetManagerPtrInContext(kLightmapSettingsSlot, current);

    Terrain& lit = NewTerrain(&NewData());
    Terrain& unlit = NewTerrain(&NewData());
    lit.SetLightmapIndex(3, kStaticLightmap);
    struct Case { int mode; bool sceneHasLightmaps; int expected; };
    // The shift needs bit 0 of the mode and a loaded scene that has lightmaps. The index carries
    // over from case to case: it stays 3 for three cases, then grows by the 5 lightmaps in use to
    // 8, and again to 13.
    const Case kCases[] = { { 0, true, 3 }, { 2, true, 3 }, { 1, false, 3 }, { 1, true, 8 }, { 5, true, 13 } };
    for (const Case& c : kCases)
    {
        loaded->SetLightmaps(dynamic_array<LightmapData>(c.sceneHasLightmaps ? 2 : 0, kMemTempAlloc));
        AwakeFromLoadQueue queue(kMemTempAlloc);
        queue.Add(*loaded);
        queue.Add(lit);
        queue.Add(unlit);
        TerrainManager::PostLoadSceneAdditiveStatic("Scene", queue, c.mode);
        EXPECT_EQ(lit.GetLightmapIndex(kStaticLightmap), c.expected) << "mode " << c.mode;
        // Adding 5 to 65535 would turn the marker into a wrong index, so a terrain without a
        // lightmap has to be left out of the shift.
        EXPECT_EQ(unlit.GetLightmapIndex(kStaticLightmap), 65535) << "no lightmap stays none";
    }
    SetManagerPtrInContext(kLightmapSettingsSlot, previous);

    lit.SetLightmapIndex(3, kStaticLightmap);
    // Called directly, the shift takes its amount from the caller: 3 + 5 = 8, with no lightmap
    // settings involved.
    lit.ShiftLightmapIndex(5);
    EXPECT_EQ(lit.GetLightmapIndex(kStaticLightmap), 8);
    GetTerrainManager()->ClearLightmapsOnAllTerrains();
    EXPECT_EQ(lit.GetLightmapIndex(kStaticLightmap), 65535);
}

TEST_F(TerrainComponentTest, HeightSamplesNeedTerrainDataAndAreRelativeToTheTerrain)
{
    ExpectLogged provoked1(LogType_Error, "Terrain has no valid TerrainData!");
    TerrainData& data = NewData();
    std::vector<float> heights(33 * 33, 0.5f);
    heights[0] = 0.25f;
    data.GetHeightmap().SetHeights(0, 0, 33, 33, heights.data(), false);
    Terrain& terrain = NewTerrain(&data, Vector3f(100, 7, 200));
    // The world position minus the terrain's position gives sample (0, 0), and 0.25 * 10 = 2.5.
    // The terrain's y of 7 is not added, so a caller who wants a world height must add it.
    EXPECT_NEAR(terrain.SampleHeight(Vector3f(100, 0, 200)), 2.5f, 1e-3f) << "the first sample, without the terrain's y";
    // Local (40, 40) lies well away from the lowered corner, so every sample around it is 0.5 and
    // the result is 0.5 * 10 = 5.
    EXPECT_NEAR(terrain.SampleHeight(Vector3f(140, 0, 240)), 5.0f, 1e-3f);

    Terrain& bare = NewTerrain(nullptr);
    TestLogCapture log;
    EXPECT_EQ(bare.SampleHeight(Vector3f(1, 2, 3)), 0.0f);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Terrain has no valid TerrainData!");
    // The error carries the terrain's instance ID, which ties the message to the component that
    // lacks data.
    EXPECT_EQ(log.Entries()[0].instanceID, bare.GetInstanceID());

    // The setter clamps to the range 0 to 1, so 1.5 is stored as 1 and -0.5 as 0.
    terrain.SetDetailObjectDensity(1.5f);
    EXPECT_EQ(terrain.m_DetailObjectDensity, 1.0f);
    terrain.SetDetailObjectDensity(-0.5f);
    EXPECT_EQ(terrain.m_DetailObjectDensity, 0.0f);
}

TEST_F(TerrainComponentTest, CullingTakesTheTerrainsOnTheCameraLayersAndLeavesTheOthersSetsAlone)
{
    Terrain& seen = NewTerrain(&NewData(), Vector3f(0, 0, 0), 0);
    Terrain& hidden = NewTerrain(&NewData(), Vector3f(64, 0, 0), 8);
    Terrain& bare = NewTerrain(nullptr, Vector3f(-64, 0, 0), 0);
    // No splat shaders here: every patch takes the base material.
    seen.m_SplatMapDistance = hidden.m_SplatMapDistance = 0;
    Camera& everything = NewCamera(Vector3f(32, 30, -40));
    Camera& layerZero = NewCamera(Vector3f(32, 30, -40), 1u << 0);
    TerrainManager& manager = *GetTerrainManager();
    // The terrain without data counts as active too; being registered depends on the component and
    // not on its data.
    ASSERT_EQ(manager.GetActiveTerrains().size(), 3u);

    GetRenderManager().SetCurrentCamera(&everything);
    manager.CullAllTerrains(int(everything.GetCullingMask()));
    ASSERT_EQ(hidden.GetRenderers().size(), 1u);
    const size_t everythingQueued = everything.GetIntermediateRenderers().GetRendererCount();
    EXPECT_GE(everythingQueued, 2u) << "one renderer per drawn patch of the two terrains";

    GetRenderManager().SetCurrentCamera(&layerZero);
    manager.CullAllTerrains(int(layerZero.GetCullingMask()));
    // The layer test alone decides what is listed here, so the bare terrain is included although
    // it gets no set and draws nothing.
    ASSERT_EQ(manager.GetCulledTerrains().size(), 2u);
    EXPECT_EQ(manager.GetCulledTerrains()[0], &seen);
    EXPECT_EQ(manager.GetCulledTerrains()[1], &bare);
    EXPECT_EQ(hidden.GetRenderers().size(), 1u) << "the other camera's set stays";
    EXPECT_EQ(seen.GetRenderers().size(), 2u);
    EXPECT_TRUE(bare.GetRenderers().empty()) << "a terrain without data draws nothing";
    EXPECT_GE(layerZero.GetIntermediateRenderers().GetRendererCount(), 1u);
    // Both cameras stand at the same place, so the smaller count comes from the terrain on layer 8
    // being left out.
    EXPECT_LT(layerZero.GetIntermediateRenderers().GetRendererCount(), everythingQueued);

    // Moving a terrain drops its sets at the next cull that sees it.
    TerrainRenderer* before = seen.GetRenderers()[0].terrainRenderer;
    static_cast<Transform*>(seen.GetGameObject().QueryComponentTransform())->SetPosition(Vector3f(0, 1, 0));
    manager.CullAllTerrains(int(layerZero.GetCullingMask()));
    // The move drops the sets of both cameras, and this cull makes a new one only for the current
    // camera, hence one and not two.
    EXPECT_EQ(seen.GetRenderers().size(), 1u);
    EXPECT_EQ(seen.GetRenderers()[0].terrainRenderer->GetPosition(), Vector3f(0, 1, 0));
    (void)before;

    // Disabling leaves the manager and drops every set.
    seen.SetEnabled(false);
    EXPECT_EQ(manager.GetActiveTerrains().size(), 2u);
    EXPECT_TRUE(seen.GetRenderers().empty());
}

TEST_F(TerrainComponentTest, LinkedTerrainsAreSteppedTogetherByTheManager)
{
    // A bumpy left terrain seen from beside its right edge, and a flat right one.
    TerrainData& bumpy = NewData(129);
    std::vector<float> heights(129 * 129, 0.0f);
    // The bumps cover samples 115 to 126 across and 50 to 59 along, close to the right edge at
    // 128. Neighbouring samples step between 0, 0.4 and 0.8, up to 24 units at height 30, so
    // coarse patches fit badly and this corner is split finely.
    for (int y = 50; y < 60; ++y)
        for (int x = 115; x < 127; ++x)
            heights[size_t(y) * 129 + x] = float((x + y) % 3) * 0.4f;
    bumpy.GetHeightmap().SetHeights(0, 0, 129, 129, heights.data(), false);
    bumpy.GetHeightmap().SetSize(Vector3f(128, 30, 128));
    TerrainData& flat = NewData(129);
    flat.GetHeightmap().SetSize(Vector3f(128, 30, 128));
    Terrain& left = NewTerrain(&bumpy, Vector3f(0, 0, 0));
    // The left terrain is 128 wide, so the right one starts exactly at the shared edge.
    Terrain& right = NewTerrain(&flat, Vector3f(128, 0, 0));
    Camera& camera = NewCamera(Vector3f(124, 12, 56));
    camera.SetFov(60);
    GetRenderManager().SetCurrentCamera(&camera);
    TerrainManager& manager = *GetTerrainManager();

    manager.CullAllTerrains(-1);
    // Counts the drawn patches in a terrain's first set. At least one cull must have run before,
    // as the set does not exist until then.
    const auto drawnIn = [](const Terrain& terrain) {
        int drawn = 0;
        for (const QuadTreeNode& node : terrain.GetRenderers()[0].terrainRenderer->GetNodes())
            drawn += node.visibility == QuadTreeNode::kDrawn;
        return drawn;
    };
    EXPECT_EQ(drawnIn(right), 1) << "unlinked: the flat terrain stays one patch";

    // The first argument is the left neighbour and the third the right one. The link is set on
    // both terrains, each naming the other.
    left.SetNeighbors(nullptr, nullptr, &right, nullptr);
    right.SetNeighbors(&left, nullptr, nullptr, nullptr);
    NextFrame();
    // Drops what the first cull queued, so the second cull starts with an empty list for this
    // camera.
    camera.ClearIntermediateRenderers(0);
    manager.CullAllTerrains(-1);
    EXPECT_GT(drawnIn(right), 1) << "split where it meets the fine side";
    TerrainRenderer& rightRenderer = *right.GetRenderers()[0].terrainRenderer;
    // The link between terrains is carried over to their renderers, here those of the same camera.
    EXPECT_EQ(rightRenderer.GetLeftNeighbor(), left.GetRenderers()[0].terrainRenderer);
}

TEST(TerrainManagerLODGroups, AManagerIndexOutsideTheCallersArrayIsLeftOut)
{
    LODGroupManager manager(kMemTerrain);
    const int id = manager.GetManagerID();
    ASSERT_GE(id, 0);
    // The array has one slot more than the manager's own index needs, so a write past that index
    // would show up in the last check.
    std::vector<LODGroupManager*> managers(size_t(id) + 2, nullptr);
    // With the length equal to the index, the last slot allowed is id - 1, so nothing may be
    // written. A length of id + 1 below is the smallest that lets the manager in.
    TerrainManager::StoreLODGroupManager(manager, managers.data(), id);
    EXPECT_EQ(managers[size_t(id)], nullptr) << "the length limits the write";
    TerrainManager::StoreLODGroupManager(manager, managers.data(), id + 1);
    EXPECT_EQ(managers[size_t(id)], &manager);
    EXPECT_EQ(managers[size_t(id) + 1], nullptr);
}

// A stored terrain-data reference may name an object of another class: the live terrain
// and its splat materials treat it as no data instead of reading it as terrain data.
TEST_F(TerrainComponentTest, AReferenceToAnObjectOfAnotherClassIsNoTerrainData)
{
    Terrain& terrain = NewTerrain(nullptr);
    Orlim::GameObject& other = m_Objects->NewGameObject("Not terrain data");
    // The reference is made from an instance ID, which says nothing about the class of the object;
    // the mismatch can only show when it is resolved.
    terrain.SetTerrainData(PPtr<TerrainData>(other.GetInstanceID()));
    EXPECT_EQ(terrain.GetTerrainData(), nullptr);
    Camera& camera = NewCamera(Vector3f(32, 20, -10));
    GetRenderManager().SetCurrentCamera(&camera);
    NextFrame();
    // The same terrain then takes real data, so the wrong reference leaves no lasting state that
    // would block it.
    terrain.SetTerrainData(PPtr<TerrainData>(&NewData()));
    EXPECT_NE(terrain.GetTerrainData(), nullptr);
}
