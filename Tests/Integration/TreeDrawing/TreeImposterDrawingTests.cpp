// Terrain trees beyond the billboard distance, drawn by a real camera on the headless
// legacy device as quads cut from the imposter texture, which the tree renderer's
// hidden camera drew the tree prototype into; read back. The same scenes are drawn
// again in a window on an X server of the test's own, by a child run of this program.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/GfxDevice/opengl/Tests/WindowReadBack.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Testing/XvfbServer.h"
#include "Runtime/Testing/XvfbTestRun.h"
#include "Tools/DataFolderWriter/TerrainShaders.h"

using namespace RenderLoopTesting;

namespace
{
    // Set in the child run that draws in a window on the X server; the parent draws headless.
    const char* const kTreeTestDisplayVariable = "ORLIM_TREE_TEST_DISPLAY";
    const bool s_TreeTestDisplayChosen = TakeTestDisplayFrom(kTreeTestDisplayVariable);

    class TreeDrawingEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            StartObjectModel();
            CreateJobSystem();
            // The imposter camera's game object goes through the batched delete.
            InitializeBatchDelete();
            SetManagerPtrInContext(kTimeManagerSlot, Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        }
        void TearDown() override
        {
            CleanupBatchDelete();
            DestroyJobSystem();
            Object::CleanupAllClasses();
        }
    };
    ::testing::Environment* const gTreeDrawingEnvironment = ::testing::AddGlobalTestEnvironment(new TreeDrawingEnvironment);

    // The prototype's own look is green; what the imposter camera draws of it is red.
    const char* const kBarkShader = R"SHADER(Shader "Test/Bark" {
Properties { _Color ("Color", Color) = (0, 1, 0, 1) }
SubShader { Pass { Cull Off
Program "vp" { SubProgram "opengl " { "!!GLSL
#ifdef VERTEX
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
void main() { gl_FragColor = _Color; }
#endif
" } } } }
Dependency "BillboardShader" = "Test/BarkImposter" }
)SHADER";

    const char* const kImposterShader = R"SHADER(Shader "Test/BarkImposter" {
SubShader { Pass { Cull Off
Program "vp" { SubProgram "opengl " { "!!GLSL
#ifdef VERTEX
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }
#endif
#ifdef FRAGMENT
void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }
#endif
" } } } } }
)SHADER";

    const int kSize = 64;
    const Pixel kSky = {0, 0, 255, 255};

    // The imposter's red, filtered at the column edges with its clear grey.
    bool IsImposterRed(const Pixel& p)
    {
        return p.r > 200 && p.g < 60 && p.b < 60;
    }

    class TreeImposterDrawingTest : public SceneTest<kSize, kSize>
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(s_TreeTestDisplayChosen);
            SceneTest<kSize, kSize>::SetUp();
            if (m_Device == nullptr)
                return;
            if (getenv(kTreeTestDisplayVariable) != nullptr)
            {
                EXPECT_STREQ(platform::GetGLContextBackendName(), "SDL") << "drawn through the window system";
            }
            m_Build = Produce<BuildSettings>();
            SetManagerPtrInContext(kBuildSettingsSlot, m_Build);
            m_Mapper = Produce<ScriptMapper>();
            SetManagerPtrInContext(kScriptMapperSlot, m_Mapper);
            // The bark's dependency is looked up by name when its source is read.
            m_Mapper->AddShader(NewShader(kImposterShader));
            Shader& bark = NewShader(kBarkShader);
            m_Mapper->AddShader(bark);
            ASSERT_NE(bark.GetDependency("BillboardShader"), nullptr);
            // What a game that draws terrains carries: the splat, detail and billboard tree shaders.
            for (const TerrainShaderSource& shader : GetTerrainEngineShaderSources())
                m_Mapper->AddShader(NewShader(shader.source));

            // A prefab 2 wide (1.9 times its reach) and 4 high: aspect 0.5.
            m_Prefab = &NewGameObject(Vector3f(0, 0, 0));
            MeshFilter* filter = Produce<MeshFilter>();
            m_Prefab->AddComponentInternal(filter);
            MeshRenderer* renderer = Produce<MeshRenderer>();
            m_Prefab->AddComponentInternal(renderer);
            Mesh& mesh = *Produce<Mesh>();
            mesh.Reset();
            const float reach = 2.0f / 1.9f;
            const Vector3f corners[4] = { Vector3f(-reach, 0, 0), Vector3f(reach, 0, 0), Vector3f(reach, 4, 0), Vector3f(-reach, 4, 0) };
            mesh.SetVertices(corners, 4);
            const uint16_t indices[6] = { 0, 1, 2, 0, 2, 3 };
            mesh.SetIndices(indices, 6, 0, kPrimitiveTriangles);
            m_Assets.push_back(&mesh);
            filter->SetSharedMesh(&mesh);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(&NewMaterial(bark, ColorRGBAf(0, 1, 0, 1)), 0);
            m_Prefab->SetIsPersistent(true);

            m_Data = Produce<TerrainData>();
            m_Data->Reset();
            m_Data->GetHeightmap().SetResolution(33);
            m_Data->GetHeightmap().SetSize(Vector3f(1000, 100, 1000));
            m_Assets.push_back(m_Data);
            dynamic_array<TreePrototype> prototypes(kMemTempAlloc);
            TreePrototype prototype;
            prototype.prefab = m_Prefab;
            prototypes.push_back(prototype);
            m_Data->GetTreeDatabase().SetTreePrototypes(prototypes);
            ASSERT_EQ(m_Data->GetTreeDatabase().GetPrototypes()[0].type, TreeDatabase::kTreeTypeLegacy);

            // 200 trees three times the prototype's size, 6 wide and 12 high, in a block 40
            // units wide and 45 deep whose nearest row stands 60 ahead of the cameras.
            for (int row = 0; row < 10; ++row)
                for (int column = 0; column < 20; ++column)
                {
                    TreeInstance tree;
                    tree.position = Vector3f(0.481f + column * 0.002f, 0.0f, 0.5f + row * 0.005f);
                    tree.widthScale = tree.heightScale = 3.0f;
                    tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
                    m_Data->GetTreeDatabase().GetInstances().push_back(tree);
                }
            Orlim::GameObject& zone = NewGameObject(Vector3f(0, 0, 0));
            AddComponent(zone, "WindZone");
        }

        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                SetManagerPtrInContext(kScriptMapperSlot, nullptr);
                DestroySingleObject(m_Mapper);
                SetManagerPtrInContext(kBuildSettingsSlot, nullptr);
                DestroySingleObject(m_Build);
            }
            SceneTest<kSize, kSize>::TearDown();
        }

        std::vector<Pixel> ReadBack()
        {
            std::vector<Pixel> pixels = SceneTest<kSize, kSize>::ReadBack();
            ExpectReadBackFromWindow(m_Window, pixels.size(), kSize, kSize);
            return pixels;
        }

        // As the terrain manager does for a camera: the trees first, then the camera draws.
        std::vector<Pixel> DrawTrees(TreeRenderer& trees, Camera& camera)
        {
            const dynamic_array<Light*> lights(kMemTempAlloc);
            trees.Render(camera, lights, 5000.0f, 50.0f, 5.0f, 50, 0);
            RenderFrame(camera);
            return ReadBack();
        }

        BuildSettings* m_Build = nullptr;
        ScriptMapper* m_Mapper = nullptr;
        Orlim::GameObject* m_Prefab = nullptr;
        TerrainData* m_Data = nullptr;
    };
}
namespace
{
class TreeImposterDrawingTestOnEachDevice : public OnEachHeadlessDevice<TreeImposterDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(TreeImposterDrawingTestOnEachDevice);
}


TEST_P(TreeImposterDrawingTestOnEachDevice, TreesBeyondTheBillboardDistanceDrawAsTheirImposter)
{
    if (m_Device == nullptr)
        return;
    ASSERT_TRUE(RenderTexture::IsEnabled());
    Camera& camera = AddCamera(Vector3f(500, 6, 440), ColorRGBAf(0, 0, 1, 1));
    TreeRenderer trees(m_Data->GetTreeDatabase(), Vector3f(0, 0, 0));
    ImposterRenderTexture& imposters = *trees.GetImposterRenderTexture();
    ASSERT_TRUE(imposters.IsEnabled());
    ASSERT_NE(imposters.GetTexture(), nullptr);
    EXPECT_STREQ(imposters.GetTexture()->GetName(), "Tree Imposter Texture");
    EXPECT_EQ(imposters.GetTexture()->GetWidth(), 128) << "one prototype of aspect 0.5";
    EXPECT_EQ(imposters.GetTexture()->GetHeight(), 256);
    ASSERT_EQ(imposters.GetAreas().size(), 1u);
    EXPECT_FLOAT_EQ(imposters.GetAreas()[0].x, 1.0f / 128.0f);
    EXPECT_FLOAT_EQ(imposters.GetAreas()[0].width, 128.0f / 129.0f - 2.0f / 128.0f);

    const std::vector<Pixel> pixels = DrawTrees(trees, camera);
    EXPECT_TRUE(trees.GetFullTrees().empty()) << "no tree is near enough for its mesh";
    ASSERT_EQ(trees.GetRenderedBatches().size(), 1u) << "the one leaf draws as one billboard batch";
    // The trees stand 0 to 12 up, the camera at 6: they cover the middle of the view; the
    // sky stays above them and beside them.
    int red = 0;
    for (int x = 16; x < 48; ++x)
        red += IsImposterRed(At(pixels, x, kSize / 2 - 1)) ? 1 : 0;
    EXPECT_EQ(red, 32) << "the imposter's red across the rows of trees: " << At(pixels, 32, kSize / 2 - 1);
    EXPECT_EQ(At(pixels, 32, kSize - 2), kSky);
    // 12 high at 60 ahead: 64 x 12 / (2 x 60 x tan 30) = 11 rows, from the quads' corners.
    int rows = 0;
    for (int y = 0; y < kSize; ++y)
        rows += IsImposterRed(At(pixels, 32, y)) ? 1 : 0;
    EXPECT_GE(rows, 10);
    EXPECT_LE(rows, 13);
    EXPECT_EQ(At(pixels, 2, kSize / 2 - 1), kSky) << "no tree stands off to the left";
    for (const Pixel& p : pixels)
        EXPECT_NE(p, (Pixel{0, 255, 0, 255})) << "the prototype's own green never shows";
}

TEST_P(TreeImposterDrawingTestOnEachDevice, TheImposterIsDrawnAgainOnlyWhenTheCameraTurnsByATenthOfADegree)
{
    if (m_Device == nullptr)
        return;
    Camera& camera = AddCamera(Vector3f(500, 6, 440), ColorRGBAf(0, 0, 1, 1));
    Transform& transform = *static_cast<Transform*>(camera.GetGameObject().QueryComponentTransform());
    TreeRenderer trees(m_Data->GetTreeDatabase(), Vector3f(0, 0, 0));
    ImposterRenderTexture& imposters = *trees.GetImposterRenderTexture();
    DrawTrees(trees, camera);
    EXPECT_EQ(imposters.GetStableFrames(), 0);
    EXPECT_FLOAT_EQ(imposters.GetCameraYaw(), 0.0f);
    DrawTrees(trees, camera);
    EXPECT_EQ(imposters.GetStableFrames(), 1) << "a still camera reuses the texture";

    struct Step { float yawDegrees; bool redrawn; };
    const Step kSteps[] = { { 0.05f, false }, { 0.2f, true }, { 0.25f, false } };
    for (const Step& step : kSteps)
    {
        const float before = imposters.GetCameraYaw();
        const int stable = imposters.GetStableFrames();
        transform.SetLocalEulerAngles(Vector3f(0, step.yawDegrees, 0));
        DrawTrees(trees, camera);
        EXPECT_EQ(imposters.GetCameraYaw() != before, step.redrawn) << step.yawDegrees;
        EXPECT_EQ(imposters.GetStableFrames(), step.redrawn ? stable : stable + 1) << step.yawDegrees;
    }
    EXPECT_NEAR(imposters.GetCameraYaw(), 0.2f / 57.29578f, 1e-6f);
}

namespace
{
    // The same scene shown by a terrain component, which the camera's culling asks for its
    // patches and trees, with one more tree near the camera.
    class TerrainTreeDrawingTest : public TreeImposterDrawingTest
    {
    protected:
        void SetUp() override
        {
            TreeImposterDrawingTest::SetUp();
            if (m_Device != nullptr)
                InitializeModule_Terrain();
        }

        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                for (Camera* camera : m_Cameras)
                    camera->ClearIntermediateRenderers(0);
                // Deactivated first, as the engine destroys them: terrains leave their manager.
                for (Orlim::GameObject* gameObject : m_GameObjects)
                    if (gameObject->IsActive())
                        gameObject->Deactivate(Orlim::kWillDestroyGameObjectDeactivate);
                for (Orlim::GameObject* gameObject : m_GameObjects)
                    DestroyGameObjectAndComponents(*gameObject);
                m_GameObjects.clear();
                CleanupModule_Terrain();
            }
            TreeImposterDrawingTest::TearDown();
        }

        std::vector<Camera*> m_Cameras;
    };

    bool IsBarkGreen(const Pixel& p)
    {
        return p.g > 200 && p.r < 60 && p.b < 60;
    }
}
namespace
{
class TerrainTreeDrawingTestOnEachDevice : public OnEachHeadlessDevice<TerrainTreeDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(TerrainTreeDrawingTestOnEachDevice);
}


TEST_P(TerrainTreeDrawingTestOnEachDevice, ATerrainDrawsItsNearTreeAsItsMeshAndItsFarOnesAsTheirImposter)
{
    if (m_Device == nullptr)
        return;
    // 26 away, ahead and to the left: inside the billboard distance.
    TreeInstance near;
    near.position = Vector3f(0.492f, 0.0f, 0.465f);
    near.widthScale = near.heightScale = 1.0f;
    near.color = near.lightmapColor = ColorRGBA32(255, 255, 255, 255);
    m_Data->GetTreeDatabase().GetInstances().push_back(near);

    Orlim::GameObject& gameObject = NewGameObject(Vector3f(0, 0, 0));
    Terrain& terrain = *static_cast<Terrain*>(AddComponent(gameObject, Terrain::GetClassIDStatic()));
    terrain.SetTerrainData(PPtr<TerrainData>(m_Data));
    gameObject.Activate();
    Camera& camera = AddCamera(Vector3f(500, 6, 440), ColorRGBAf(0, 0, 1, 1));
    m_Cameras.push_back(&camera);

    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    ASSERT_EQ(terrain.GetRenderers().size(), 1u);
    TreeRenderer& trees = *terrain.GetRenderers()[0].treeRenderer;
    ASSERT_EQ(trees.GetFullTrees().size(), 1u) << "only the near tree is drawn as its mesh";
    EXPECT_EQ(trees.GetFullTrees()[0], 200u);
    // The near tree brings the one leaf within reach: its far trees go one by one into
    // the combined billboard mesh instead of the leaf's batch.
    EXPECT_TRUE(trees.GetRenderedBatches().empty());
    ASSERT_NE(trees.GetCombinedBillboardMesh(), nullptr);
    EXPECT_EQ(trees.GetCombinedBillboardMesh()->GetVertexCount(), 800u);

    int red = 0, green = 0;
    for (const Pixel& p : pixels)
    {
        red += IsImposterRed(p) ? 1 : 0;
        green += IsBarkGreen(p) ? 1 : 0;
    }
    EXPECT_GT(red, 300) << "the far block as imposters";
    // 2 x 4 at 25 deep: about 5 x 9 pixels, left of the middle and below the eye.
    EXPECT_GT(green, 15) << "the near tree's own material";
    EXPECT_LT(green, 80);
    for (int y = 0; y < kSize; ++y)
        for (int x = kSize / 2; x < kSize; ++x)
            EXPECT_FALSE(IsBarkGreen(At(pixels, x, y))) << x << ", " << y;
    // The flat surface lies below the eye, 6 up: the bottom row is the terrain, not the sky.
    for (int x = 0; x < kSize; ++x)
        EXPECT_NE(At(pixels, x, 0), kSky) << "the terrain's surface at " << x;
}

TEST_P(TerrainTreeDrawingTestOnEachDevice, ATerrainDestroyedBetweenItsCullingAndTheRenderDrawsNoTree)
{
    if (m_Device == nullptr)
        return;
    TreeInstance near;
    near.position = Vector3f(0.492f, 0.0f, 0.465f);
    near.widthScale = near.heightScale = 1.0f;
    near.color = near.lightmapColor = ColorRGBA32(255, 255, 255, 255);
    m_Data->GetTreeDatabase().GetInstances().push_back(near);
    Orlim::GameObject& gameObject = NewGameObject(Vector3f(0, 0, 0));
    Terrain& terrain = *static_cast<Terrain*>(AddComponent(gameObject, Terrain::GetClassIDStatic()));
    terrain.SetTerrainData(PPtr<TerrainData>(m_Data));
    gameObject.Activate();
    Camera& camera = AddCamera(Vector3f(500, 6, 440), ColorRGBAf(0, 0, 1, 1));
    m_Cameras.push_back(&camera);
    RenderFrame(camera);
    const std::vector<Pixel> drawn = ReadBack();
    ASSERT_GT(std::count_if(drawn.begin(), drawn.end(), IsImposterRed), 300) << "the far trees as imposters";
    ASSERT_GT(std::count_if(drawn.begin(), drawn.end(), IsBarkGreen), 15) << "the near tree as its mesh";
    ASSERT_NE(At(drawn, 2, 0), kSky) << "its surface below the eye";

    // The culling holds the near tree's renderer and queued the far trees' billboards.
    Renderer::UpdateAllRenderersInternal();
    CullResults results;
    camera.Cull(results);
    ASSERT_EQ(results.treeSceneNodes.size(), 1u) << "the near tree's renderer";
    ASSERT_GT(camera.GetIntermediateRenderers().GetRendererCount(), 0u);
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), &gameObject));
    // As a script destroys it: deactivated, so it leaves the terrain manager, then deleted.
    DestroyObjectHighLevel(&gameObject);
    EXPECT_EQ(GetTerrainManager()->GetRetiredTreeRendererCount(), 1u) << "kept until the camera has drawn";
    camera.Render(results, *Techne::g_SharedPassContext, Camera::kRenderFlagSetRenderTarget);
    const std::vector<Pixel> pixels = ReadBack();
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kSky), long(pixels.size())) << "nothing of the destroyed terrain, tree or surface";
    EXPECT_EQ(GetTerrainManager()->GetRetiredTreeRendererCount(), 0u) << "freed once the camera has drawn";
}

TEST(TreeDrawingOnAWindowSystem, UnderXvfbTheTreeScenesDrawInAWindowAsOnTheHeadlessContext)
{
    ASSERT_EQ(getenv(kTreeTestDisplayVariable), nullptr) << "only the parent run starts the server";
    XvfbServer server;
    ASSERT_EQ(server.Start(320, 240), "");
    int status = 0;
    const std::string output =
        RunTestsOnDisplay(kTreeTestDisplayVariable, server.Display(), "Devices/TreeImposterDrawingTestOnEachDevice.*:Devices/TerrainTreeDrawingTestOnEachDevice.*", status);
    EXPECT_EQ(status, 0) << output;
    int scenes = 0;
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < tests.total_test_suite_count(); ++i)
    {
        const std::string suite = tests.GetTestSuite(i)->name();
        if (suite == "Devices/TreeImposterDrawingTestOnEachDevice" || suite == "Devices/TerrainTreeDrawingTestOnEachDevice")
            scenes += tests.GetTestSuite(i)->total_test_count();
    }
    ASSERT_GT(scenes, 3);
    EXPECT_NE(output.find("[  PASSED  ] " + std::to_string(scenes) + " tests."), std::string::npos) << output;
}
