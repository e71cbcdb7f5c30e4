// Terrains drawn by a real camera on the headless device and read back: texture layers
// near the camera and the base map far away, no crack along the seam of two linked
// terrains, nothing for a terrain without data, patch buffers that circulate, grass
// only where its layer is painted, and nothing of a terrain that goes between its
// culling and the render. The same scenes are drawn again in a window on an X server
// of the test's own, by a child run of this program.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/GfxDevice/opengl/Tests/WindowReadBack.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Testing/XvfbServer.h"
#include "Runtime/Testing/XvfbTestRun.h"
#include "Tools/DataFolderWriter/TerrainShaders.h"

using namespace RenderLoopTesting;

namespace
{
    // Set in the child run that draws in a window on the X server; the parent draws headless.
    const char* const kTerrainTestDisplayVariable = "ORLIM_TERRAIN_TEST_DISPLAY";
    // Initialised before main, so the display is chosen before a test opens a device. SetUp
    // asserts the result, which stops the scenes if the choice failed.
    const bool s_TerrainTestDisplayChosen = TakeTestDisplayFrom(kTerrainTestDisplayVariable);

    // Shared by the whole program run: the object model starts first, as the other two build on a
    // running engine, and TearDown goes through the same parts in reverse.
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            StartObjectModel();
            CreateJobSystem();
            // A terrain destroyed as a script destroys it goes through the batched delete.
            InitializeBatchDelete();
        }
        void TearDown() override
        {
            CleanupBatchDelete();
            DestroyJobSystem();
            Object::CleanupAllClasses();
        }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    // Grass blades in one flat colour, both faces: what the detail renderer queued shows.
    std::string FlatGrassShader()
    {
        // The name is the one the grass is looked up by, so this source stands in for the engine's
        // grass shader. The fragment ignores texture and light and gives pure green, which lets a
        // test tell a blade from the sky by colour alone.
        return "Shader \"Hidden/TerrainEngine/Details/WavingDoublePass\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } "
               "SubShader { Pass { Cull Off\nProgram \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
               "#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n"
               "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n#endif\n\" } }\n} } }";
    }

    // The camera's clear colour and the same colour as read back. Tests count pixels exactly equal
    // to kSkyPixel as background, so a scene whose own surfaces came out as opaque pure blue would
    // be miscounted.
    const ColorRGBAf kSky(0, 0, 1, 1);
    const Pixel kSkyPixel = { 0, 0, 255, 255 };

    // A scene of 160 by 120 pixels with the terrain module and a shader mapper of its own. Tests
    // build data, terrains and cameras through the helpers, which record what they make so that
    // TearDown can take it apart in a fixed order.
    class TerrainDrawingTest : public SceneTest<160, 120>
    {
    protected:
        typedef SceneTest<160, 120> Base;

        void SetUp() override
        {
            ASSERT_TRUE(s_TerrainTestDisplayChosen);
            Base::SetUp();
            // Returning here does not stop the test body, so each test repeats the check for a
            // null device, and TearDown skips its own part.
            if (m_Device == nullptr)
                return;
            // The variable is set only in the child run. Without this check a child that fell back
            // to the headless context would draw the same pictures and pass.
            if (getenv(kTerrainTestDisplayVariable) != nullptr)
            {
                EXPECT_STREQ(platform::GetGLContextBackendName(), "SDL") << "drawn through the window system";
            }
            InitializeModule_Terrain();
            m_Mapper = Produce<ScriptMapper>();
            // The mapper must be in the manager slot before a frame is drawn, since that is where
            // engine code finds it.
            SetManagerPtrInContext(kScriptMapperSlot, m_Mapper);
            // What a game that draws terrains carries (unlit splat layers near, the base map far
            // away), but for the grass, drawn here in one flat colour.
            m_Mapper->AddShader(NewShader(FlatGrassShader()));
            // A name already in the mapper is passed over, so the flat grass shader added above
            // stays the one in use. Added after this loop, it would compete with the engine's
            // source of the same name.
            for (const TerrainShaderSource& shader : GetTerrainEngineShaderSources())
                if (m_Mapper->FindShader(shader.name) == nullptr)
                    m_Mapper->AddShader(NewShader(shader.source));
        }

        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                // The cameras' queues may still hold draw requests that point into terrain
                // renderers, so they are emptied while both the cameras and the terrains exist.
                for (Camera* camera : m_Cameras)
                    camera->ClearIntermediateRenderers(0);
                // Deactivated first, as the engine destroys them: terrains leave their manager.
                for (Orlim::GameObject* gameObject : m_GameObjects)
                    if (gameObject->IsActive())
                        gameObject->Deactivate(Orlim::kWillDestroyGameObjectDeactivate);
                // A second loop, so that no object is destroyed while another is still active.
                for (Orlim::GameObject* gameObject : m_GameObjects)
                    DestroyGameObjectAndComponents(*gameObject);
                // The list now holds only dangling pointers; it is emptied before Base::TearDown
                // runs.
                m_GameObjects.clear();
                // Terrain data goes after the terrains that refer to it, newest first. The
                // decrement sits in the condition because the index is unsigned: three entries
                // give 2, 1, 0, and an empty list gives no pass.
                for (size_t i = m_Data.size(); i-- > 0;)
                    DestroySingleObject(m_Data[i]);
                CleanupModule_Terrain();
                SetManagerPtrInContext(kScriptMapperSlot, nullptr);
                DestroySingleObject(m_Mapper);
            }
            Base::TearDown();
        }

        // Heights from one function of the world position, so linked terrains meet.
        template<class Height>
        TerrainData& NewData(int resolution, float side, float height, const Vector3f& position, Height heightAt)
        {
            // The data is recorded in m_Data, which TearDown destroys; callers keep only the
            // reference. Heights are fractions of the height argument: 0.5 with a height of 30 is
            // 15 units up.
            TerrainData* data = Produce<TerrainData>();
            data->Reset();
            m_Data.push_back(data);
            data->GetHeightmap().SetResolution(resolution);
            data->GetHeightmap().SetSize(Vector3f(side, height, side));
            std::vector<float> heights(size_t(resolution) * resolution);
            // There is one interval fewer than samples: 257 samples over 256 units are 1 unit
            // apart. The last column of a terrain at x 0 is then sampled at 256, exactly where the
            // first column of a neighbour placed at x 256 is, so both edges get equal heights.
            const float step = side / float(resolution - 1);
            for (int y = 0; y < resolution; ++y)
                for (int x = 0; x < resolution; ++x)
                    heights[size_t(y) * resolution + x] = heightAt(position.x + float(x) * step, position.z + float(y) * step);
            data->GetHeightmap().SetHeights(0, 0, resolution, resolution, heights.data(), false);
            return *data;
        }

        // 8 x 8 texels of stripes one texel wide, the colour and black, with mipmaps.
        Texture2D& StripedTexture(const Pixel& color)
        {
            // Even columns take the colour and odd ones black. Nearest filtering keeps texels
            // unmixed near the camera, while smaller mip levels average a pair to about half: 255
            // and 0 give about 127. That difference is how a test tells the layer close up from
            // its mean far away.
            Texture2D* texture = Produce<Texture2D>();
            texture->Reset();
            EXPECT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, kTextureInitMipMap));
            uint8_t* data = texture->GetWritableImageData();
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                {
                    const Pixel texel = (x & 1) == 0 ? color : Pixel{ 0, 0, 0, 255 };
                    std::memcpy(data + size_t(y * 8 + x) * 4, &texel, 4);
                }
            texture->RebuildMipMap();
            texture->GetSettings().m_FilterMode = kTexFilterNearest;
            texture->GetSettings().m_WrapMode = kTexWrapRepeat;
            // Called last, when the pixels, mipmaps, filter and wrap mode are all in place.
            texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            m_Assets.push_back(texture);
            return *texture;
        }

        // The data is set before the object is activated, so the terrain starts with it. With null
        // the terrain is activated without data, which is a case of its own below.
        Terrain& AddTerrain(TerrainData* data, const Vector3f& position)
        {
            Orlim::GameObject& gameObject = NewGameObject(position);
            Terrain& terrain = *static_cast<Terrain*>(AddComponent(gameObject, Terrain::GetClassIDStatic()));
            if (data != nullptr)
                terrain.SetTerrainData(PPtr<TerrainData>(data));
            gameObject.Activate();
            return terrain;
        }

        // Looking down by the pitch (degrees) from the position.
        Camera& AddLookingCamera(const Vector3f& position, float pitch)
        {
            Camera& camera = AddCamera(position, kSky);
            // A positive angle about +x turns the view from +z towards the ground: 0 looks level
            // and 90 straight down.
            camera.GetGameObject().QueryComponent<Transform>()->SetLocalRotation(
                AxisAngleToQuaternion(Vector3f(1, 0, 0), pitch * 3.14159265f / 180.0f));
            // Remembered so that TearDown can empty its queue; the camera itself goes with its
            // game object.
            m_Cameras.push_back(&camera);
            return camera;
        }

        // The count covers the whole device, not just terrain, so tests compare it with a count
        // taken beforehand.
        uint32_t VertexBufferCount() { return m_Device->GetTotalVertexBufferCount(GfxBufferLabel(0)); }

        // Hides the base's function, so every picture a test here reads also passes the window
        // check with this fixture's size.
        std::vector<Pixel> ReadBack()
        {
            std::vector<Pixel> pixels = Base::ReadBack();
            ExpectReadBackFromWindow(m_Window, pixels.size(), 160, 120);
            return pixels;
        }

        std::vector<Camera*> m_Cameras;
        std::vector<Object*> m_Data;
        ScriptMapper* m_Mapper = nullptr;
    };

    // The margin of 5 allows for rounding on a device and stays far above the stripes' mean of
    // about 127.
    bool IsPure(int channel) { return channel >= 250; }
}
namespace
{
// The class name is part of the suite name that the last test passes to the child run as a filter
// and looks up to count its scenes. Renaming the class means changing both strings there.
class TerrainDrawingTestOnEachDevice : public OnEachHeadlessDevice<TerrainDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(TerrainDrawingTestOnEachDevice);
}


TEST_P(TerrainDrawingTestOnEachDevice, NearPatchesShowTheLayerTexturesAndFarOnesTheBaseMap)
{
    if (m_Device == nullptr)
        return;
    // Gentle waves, so the level of detail grows with the distance.
    TerrainData& data = NewData(513, 512, 4, Vector3f(0, 0, 0), [](float x, float z) {
        return 0.5f + 0.25f * std::sin(x * 0.11f) * std::cos(z * 0.07f);
    });
    // Each layer's 8 texels cover a tile of 64 units, so one stripe is 8 units wide on the ground
    // and plain to see near the camera.
    SplatDatabase& splats = data.GetSplatDatabase();
    splats.Init(64, 16);
    dynamic_array<SplatPrototype> layers(2, kMemTempAlloc);
    layers[0].texture = &StripedTexture(Pixel{ 255, 0, 0, 255 });
    layers[1].texture = &StripedTexture(Pixel{ 0, 255, 0, 255 });
    for (SplatPrototype& layer : layers)
        layer.tileSize = Vector2f(64, 64);
    splats.SetSplatPrototypes(layers);
    // Red on the left half of the terrain, green on the right.
    std::vector<float> weights(64 * 64 * 2);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // The two weights of a texel lie side by side, at (y * 64 + x) * 2 plus the layer's
            // index, and add up to 1. The change at texel 32 of 64 falls at x 256, the middle of
            // the terrain.
            weights[size_t(y * 64 + x) * 2 + 0] = x < 32 ? 1.0f : 0.0f;
            weights[size_t(y * 64 + x) * 2 + 1] = x < 32 ? 0.0f : 1.0f;
        }
    splats.SetAlphamaps(0, 0, 64, 64, weights.data());

    Terrain& terrain = AddTerrain(&data, Vector3f(0, 0, 0));
    // The switch at 60 lies between the two ranges checked below, under 40 and over 150, so rows
    // near the change are not judged.
    terrain.m_SplatMapDistance = 60;
    terrain.m_HeightmapPixelError = 2;
    // Over each half in turn; rows by the ground distance they look at: the bottom rows
    // within 40 m, and rows from 150 m to 320 m, where the middle columns stay on that half.
    const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
    // The camera stands in the middle of its half, 128 units from the other one. At 320 m the 40
    // columns checked reach only about 62 m to either side, so the other layer should not show in
    // them.
    struct Half { float cameraX; int channel; };
    for (const Half& half : { Half{ 128, 0 }, Half{ 384, 1 } })
    {
        Camera& camera = AddLookingCamera(Vector3f(half.cameraX, 12, 4), 12);
        RenderFrame(camera);
        // The camera stays in the scene until TearDown; disabled, it takes no part in the other
        // half's frame.
        camera.SetEnabled(false);
        const std::vector<Pixel> pixels = ReadBack();
        int nearLayer = 0, nearBlack = 0, farPixels = 0;
        for (int y = 0; y < 120; ++y)
        {
            // The angle below the horizon at which row y looks, rows counted from the bottom. Row
            // 0 is about 29.8 degrees under the view's centre, which with the pitch of 12 makes
            // 41.8, and from 12 m up that meets the ground about 13 m away. Rows from 82 up look
            // over the horizon; their distance of 1e9 keeps them out of both ranges.
            const float down = 12.0f * 3.14159265f / 180.0f - std::atan(tanHalf * (2.0f * (float(y) + 0.5f) / 120.0f - 1.0f));
            const float distance = down > 0.0f ? 12.0f / std::tan(down) : 1e9f;
            for (int x = 60; x < 100; ++x)
            {
                const Pixel p = At(pixels, x, y);
                const uint8_t layer = half.channel == 0 ? p.r : p.g, other = half.channel == 0 ? p.g : p.r;
                if (distance < 40.0f)
                {
                    // Texels that are neither pure nor black, such as those mixed at a stripe's
                    // edge, count for neither side.
                    nearLayer += IsPure(layer) && other < 5;
                    nearBlack += layer < 5 && other < 5;
                }
                else if (distance > 150.0f && distance < 320.0f)
                {
                    // The far range takes in rows 74 to 77, at 40 columns each 160 pixels. The
                    // count is checked after the loop, since the expectations here would hold
                    // trivially if no row fell in the range.
                    ++farPixels;
                    EXPECT_FALSE(IsPure(layer)) << "a layer texel far away at " << x << "," << y << ": " << p;
                    EXPECT_GT(layer, 90) << "the stripes' mean, from the base map, at " << x << "," << y << ": " << p;
                    EXPECT_LT(layer, 170) << x << "," << y << ": " << p;
                    EXPECT_LT(other, 40) << x << "," << y << ": " << p;
                }
            }
        }
        EXPECT_GT(nearLayer, 200) << "the layer's texels near the camera, over x " << half.cameraX;
        EXPECT_GT(nearBlack, 200) << "and the black stripes between them";
        EXPECT_GT(farPixels, 60);
    }
}

TEST_P(TerrainDrawingTestOnEachDevice, TwoLinkedTerrainsShowNoCrackAlongTheirSeam)
{
    if (m_Device == nullptr)
        return;
    // One function of the world position serves both terrains, so their shared edge has equal
    // heights and a gap can come only from different levels of detail.
    const auto hills = [](float x, float z) { return 0.5f + 0.2f * std::sin(x * 0.37f + z * 0.23f) * std::cos(z * 0.41f - x * 0.13f); };
    TerrainData& leftData = NewData(257, 256, 30, Vector3f(0, 0, 0), hills);
    TerrainData& rightData = NewData(257, 256, 30, Vector3f(256, 0, 0), hills);
    Terrain& left = AddTerrain(&leftData, Vector3f(0, 0, 0));
    Terrain& right = AddTerrain(&rightData, Vector3f(256, 0, 0));
    // The right terrain never finer than level 2, so the two meet at different levels.
    right.m_HeightmapMaximumLOD = 2;
    for (Terrain* terrain : { &left, &right })
    {
        terrain->m_HeightmapPixelError = 1;
        terrain->m_SplatMapDistance = 0;
    }
    // From the left of the seam: a gap in its plane faces the camera.
    Camera& camera = AddLookingCamera(Vector3f(200, 70, 20), 50);

    const auto skyPixels = [&]() {
        // The same camera draws several frames in this test. Patches queued for the last frame
        // would otherwise be drawn again and could cover a crack.
        camera.ClearIntermediateRenderers(0);
        RenderFrame(camera);
        const std::vector<Pixel> pixels = ReadBack();
        return int(std::count(pixels.begin(), pixels.end(), kSkyPixel));
    };
    // Unlinked, the seam's two sides do not meet: the fixture shows cracks.
    ASSERT_GT(skyPixels(), 0) << "the background through the seam of unlinked terrains";

    // The link is made from both sides: the right terrain is the left one's third argument, and
    // the left terrain is the right one's first. Each side needs to know its neighbour's level to
    // match its edge.
    left.SetNeighbors(nullptr, nullptr, &right, nullptr);
    right.SetNeighbors(&left, nullptr, nullptr, nullptr);
    EXPECT_EQ(skyPixels(), 0) << "linked: the seam is closed";
    // Also checks that the link made between the terrains has reached the renderers that draw
    // them.
    TerrainRenderer& rightRenderer = *right.GetRenderers()[0].terrainRenderer;
    EXPECT_EQ(rightRenderer.GetLeftNeighbor(), left.GetRenderers()[0].terrainRenderer);
}

TEST_P(TerrainDrawingTestOnEachDevice, ATerrainWithoutDataDrawsNothing)
{
    if (m_Device == nullptr)
        return;
    TestLogCapture log;
    Terrain& terrain = AddTerrain(nullptr, Vector3f(0, 0, 0));
    Camera& camera = AddLookingCamera(Vector3f(256, 70, 20), 50);
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    // Besides the empty picture, the terrain must have made no renderer set and queued nothing on
    // the camera.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kSkyPixel), long(pixels.size()));
    EXPECT_TRUE(terrain.GetRenderers().empty());
    EXPECT_EQ(camera.GetIntermediateRenderers().GetRendererCount(), 0u);
}

TEST_P(TerrainDrawingTestOnEachDevice, PatchBuffersCirculateAndAStillCameraMakesNone)
{
    if (m_Device == nullptr)
        return;
    TerrainData& data = NewData(257, 256, 20, Vector3f(0, 0, 0), [](float x, float z) {
        return 0.5f + 0.3f * std::sin(x * 0.2f) * std::cos(z * 0.17f);
    });
    Terrain& terrain = AddTerrain(&data, Vector3f(0, 0, 0));
    terrain.m_SplatMapDistance = 0;
    terrain.m_HeightmapPixelError = 2;
    Camera& camera = AddLookingCamera(Vector3f(40, 25, 10), 30);
    const uint32_t before = VertexBufferCount();

    // The largest number of patches drawn in one frame so far; frame() raises it, and it becomes
    // the limit on how many buffers may exist after the camera has moved.
    size_t mostDrawn = 0;
    const auto frame = [&]() {
        camera.ClearIntermediateRenderers(0);
        RenderFrame(camera);
        const TerrainRenderer& renderer = *terrain.GetRenderers()[0].terrainRenderer;
        size_t drawn = 0;
        for (const QuadTreeNode& node : renderer.GetNodes())
            if (node.visibility == QuadTreeNode::kDrawn && node.vertexBuffer != nullptr)
            {
                ++drawn;
                // A patch is 17 by 17 vertices, 289 in all, at 32 bytes each: 9248 bytes. With one
                // size for all patches, a buffer given up by one fits any other.
                EXPECT_EQ(node.drawRange.vertexCount, 289u);
                EXPECT_EQ(node.vertexBuffer->m_Size, 289u * 32u);
            }
        mostDrawn = std::max(mostDrawn, drawn);
        return drawn;
    };
    ASSERT_GT(frame(), 4u);
    const uint32_t afterFirst = VertexBufferCount();
    EXPECT_GT(afterFirst, before);
    frame();
    frame();
    EXPECT_EQ(VertexBufferCount(), afterFirst) << "a still camera makes no buffer";

    Transform& transform = *camera.GetGameObject().QueryComponent<Transform>();
    // The camera steps through x 40, 70, 100 twice while z grows from 10 to 135, so patches keep
    // leaving and entering the drawn set.
    for (int step = 0; step < 6; ++step)
    {
        transform.SetPosition(Vector3f(40.0f + 30.0f * float(step % 3), 25, 10.0f + 25.0f * float(step)));
        frame();
    }
    // If buffers were made anew for each patch that comes into view, the count would grow with the
    // path instead of staying within the busiest frame's need.
    EXPECT_LE(VertexBufferCount() - before, uint32_t(mostDrawn)) << "released buffers are taken again";

    // Before a device rebuild every buffer goes; the next frame makes those it draws.
    GetTerrainManager()->UnloadTerrainsFromGfxDevice();
    EXPECT_EQ(VertexBufferCount(), before);
    const size_t drawn = frame();
    // After the unload there is no spare buffer left, so the number made equals the number of
    // patches drawn.
    EXPECT_EQ(VertexBufferCount() - before, uint32_t(drawn));
}

namespace
{
    // Each vertex in its own colour, nothing else.
    std::string VertexColorShader()
    {
        // Alpha is fixed at 1, so a pixel's expected value depends on the vertex colour alone and
        // can be compared exactly.
        return "Shader \"Test/VertexColor\" { SubShader { Pass { Cull Off\nProgram \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
               "varying vec4 v_Color;\n"
               "#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Color = gl_Color; }\n#endif\n"
               "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(v_Color.rgb, 1.0); }\n#endif\n\" } }\n} } }";
    }
}

TEST_P(TerrainDrawingTestOnEachDevice, APatchDrawnWithASecondMeshTakesTheChannelsThatMeshHas)
{
    if (m_Device == nullptr)
        return;
    // Flat, 10 x 10 units, seen from straight above (+x to the right, +z up): drawn as its root patch.
    TerrainData& data = NewData(33, 10, 1, Vector3f(0, 0, 0), [](float, float) { return 0.0f; });
    Terrain& terrain = AddTerrain(&data, Vector3f(0, 0, 0));
    terrain.m_SplatMapDistance = 0;
    Camera& camera = AddLookingCamera(Vector3f(5, 20, 5), 90);
    RenderFrame(camera);
    ASSERT_EQ(terrain.GetRenderers().size(), 1u);
    TerrainRenderer& renderer = *terrain.GetRenderers()[0].terrainRenderer;
    // The node at the coarsest level, which covers the whole terrain. The check that it is drawn
    // matters: were the terrain split into finer patches, this node would not be the one on
    // screen.
    QuadTreeNode* patch = renderer.GetNode(0, 0, renderer.GetLevels());
    ASSERT_NE(patch, nullptr);
    ASSERT_EQ(patch->visibility, QuadTreeNode::kDrawn);

    // Colours only: red over the patch's columns 0 to 8, green over 9 to 16.
    Mesh* colors = Produce<Mesh>();
    colors->Reset();
    m_Assets.push_back(colors);
    colors->ResizeVertices(TerrainRenderer::kPatchVertexCount, 1u << kShaderChannelColor);
    std::vector<ColorRGBA32> perVertex;
    // Columns are the outer loop, so a vertex's index is column * 17 + row: column 2, row 5 is 39.
    // The order has to match the patch's own vertices, or the colours would not divide it into
    // left and right.
    for (int column = 0; column < 17; ++column)
        for (int row = 0; row < 17; ++row)
            perVertex.push_back(column <= 8 ? ColorRGBA32(255, 0, 0, 255) : ColorRGBA32(0, 255, 0, 255));
    colors->SetColors(perVertex.data(), perVertex.size());
    // Too short for a patch: its streams would be read past their end.
    Mesh* shortMesh = Produce<Mesh>();
    shortMesh->Reset();
    m_Assets.push_back(shortMesh);
    // Four vertices against the patch's 289.
    shortMesh->ResizeVertices(4, 1u << kShaderChannelColor);
    const ColorRGBA32 blue[4] = {ColorRGBA32(0, 0, 255, 255), ColorRGBA32(0, 0, 255, 255), ColorRGBA32(0, 0, 255, 255), ColorRGBA32(0, 0, 255, 255)};
    shortMesh->SetColors(blue, 4);

    Orlim::Material& material = NewMaterial(NewShader(VertexColorShader()), ColorRGBAf(1, 1, 1, 1));
    QuadTreeNodeRenderer* nodeRenderer = new QuadTreeNodeRenderer();
    nodeRenderer->Setup(&renderer, patch, 0, nullptr);
    const auto drawWith = [&](Mesh* second) {
        // A frame is begun, and later ended, only if none is open; the picture is read before it
        // ends.
        const bool beganFrame = !m_Device->IsInsideFrame();
        if (beganFrame)
            m_Device->BeginFrame();
        // The patch is drawn directly, without the camera's render, so the viewport, clear and
        // matrices are set by hand. The terrain stands at the origin, so the identity serves as
        // its world matrix.
        m_Device->SetViewport(RectT<int>(0, 0, 160, 120));
        m_Device->Clear(7, kSky, 1.0f, 0);
        m_Device->SetProjectionMatrix(camera.GetProjectionMatrix());
        m_Device->SetViewMatrix(camera.GetWorldToCameraMatrix());
        m_Device->SetWorldMatrix(Matrix4x4f::identity);
        const ChannelAssigns* channels = material.SetPass(0, *Techne::g_SharedPassContext);
        EXPECT_NE(channels, nullptr);
        if (channels != nullptr)
            nodeRenderer->RenderWithSecondaryMesh(*channels, second);
        std::vector<Pixel> pixels = ReadBack();
        if (beganFrame)
            m_Device->EndFrame();
        return pixels;
    };
    // The patch spans about x 54 to 106 and y 34 to 86; (62, 60) lies over column 2, (98, 60) over column 14.
    struct Case { const char* what; Mesh* second; Pixel left, right; };
    const Pixel white = {255, 255, 255, 255}, red = {255, 0, 0, 255}, green = {0, 255, 0, 255};
    const Case kCases[] = {
        {"the patch alone takes the default colour", nullptr, white, white},
        {"the second mesh's colours", colors, red, green},
        {"a second mesh shorter than the patch is left out", shortMesh, white, white},
    };
    // From 20 units up, half the view's height is 20 * tan 30, about 11.5 units on 60 pixels, or
    // 5.2 pixels a unit. The 10 units of the patch are thus 52 pixels around the centre at (80,
    // 60).
    for (const Case& c : kCases)
    {
        const std::vector<Pixel> pixels = drawWith(c.second);
        ASSERT_EQ(pixels.size(), size_t(160 * 120));
        EXPECT_EQ(At(pixels, 62, 60), c.left) << c.what;
        EXPECT_EQ(At(pixels, 98, 60), c.right) << c.what;
        EXPECT_EQ(At(pixels, 70, 40), c.left) << c.what << ": the patch's own positions";
        EXPECT_EQ(At(pixels, 20, 60), kSkyPixel) << c.what << ": nothing beside the patch";
        EXPECT_EQ(At(pixels, 80, 100), kSkyPixel) << c.what;
    }
    // Deleted while the terrain renderer and the node it was set up with still exist.
    delete nodeRenderer;
}

TEST_P(TerrainDrawingTestOnEachDevice, GrassStandsWhereItsLayerIsPaintedAndNowhereElse)
{
    if (m_Device == nullptr)
        return;
    TerrainData& data = NewData(65, 64, 10, Vector3f(0, 0, 0), [](float, float) { return 0.0f; });
    DetailDatabase& details = data.GetDetailDatabase();
    // 64 detail samples over 64 units, so a sample's index is also its position in units.
    details.SetDetailResolution(64, 8);
    DetailPrototype grass;
    grass.prototypeTexture = &StripedTexture(Pixel{ 0, 255, 0, 255 });
    dynamic_array<DetailPrototype> prototypes(kMemTempAlloc);
    prototypes.push_back(grass);
    details.SetDetailPrototypes(prototypes);
    // One blade per sample on the left half (x < 32), none on the right.
    std::vector<int> left(32 * 64, 1);
    // Starts at sample (0, 0), 32 wide and 64 deep, for layer 0; samples from x 32 on are never
    // set.
    details.SetLayer(0, 0, 32, 64, 0, left.data());

    Terrain& terrain = AddTerrain(&data, Vector3f(0, 0, 0));
    // With the ground left out, whatever is not sky in the picture must be grass.
    terrain.m_DrawHeightmap = false;
    terrain.m_DetailObjectDistance = 80;
    // Over the middle of the terrain's near edge, looking along +z and down.
    Camera& camera = AddLookingCamera(Vector3f(32, 6, 2), 20);
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    int leftGrass = 0, rightGrass = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
        {
            const Pixel p = At(pixels, x, y);
            const bool green = p.g > 200 && p.r < 40 && p.b < 40;
            // The camera stands at x 32, so the edge of the painted half runs up the picture's
            // middle, at column 80. Columns 64 to 95 are left uncounted because a blade rooted
            // near the edge can reach across it.
            if (x < 64)
                leftGrass += green;
            else if (x >= 96)
                rightGrass += green;
        }
    EXPECT_GT(leftGrass, 1000) << "the painted half is covered with blades";
    EXPECT_EQ(rightGrass, 0) << "nothing stands on the unpainted half";
    ASSERT_EQ(terrain.GetRenderers().size(), 1u);
    EXPECT_FALSE(terrain.GetRenderers()[0].detailRenderer->GetPatchCache(kDetailGrass).empty());

    // Details off: the same camera sees no blade.
    terrain.m_EditorRenderFlags = Terrain::kRenderHeightmap | Terrain::kRenderTrees;
    camera.ClearIntermediateRenderers(0);
    RenderFrame(camera);
    const std::vector<Pixel> without = ReadBack();
    EXPECT_EQ(std::count(without.begin(), without.end(), kSkyPixel), long(without.size()));
}

TEST_P(TerrainDrawingTestOnEachDevice, ATerrainWhoseRenderersGoBetweenItsCullingAndTheRenderDrawsNothingOfThem)
{
    if (m_Device == nullptr)
        return;
    // The camera's culling queued the patches and the grass; then, before the camera
    // draws, the terrain is destroyed or its data drops its renderer sets.
    struct Case { const char* what; bool destroy; };
    // The destroyed terrain comes first because the other case leaves its terrain in the scene. In
    // reverse order that terrain would be culled too, its patches would keep their renderer, and
    // the picture would not be empty.
    const Case kCases[] = { { "the terrain destroyed", true }, { "its detail prototypes set again", false } };
    for (const Case& c : kCases)
    {
        TerrainData& data = NewData(65, 64, 10, Vector3f(0, 0, 0), [](float x, float z) { return 0.3f + 0.1f * std::sin(x * 0.3f + z * 0.2f); });
        DetailDatabase& details = data.GetDetailDatabase();
        details.SetDetailResolution(64, 8);
        DetailPrototype grass;
        grass.prototypeTexture = &StripedTexture(Pixel{ 0, 255, 0, 255 });
        dynamic_array<DetailPrototype> prototypes(kMemTempAlloc);
        prototypes.push_back(grass);
        details.SetDetailPrototypes(prototypes);
        std::vector<int> everywhere(64 * 64, 1);
        details.SetLayer(0, 0, 64, 64, 0, everywhere.data());
        Terrain& terrain = AddTerrain(&data, Vector3f(0, 0, 0));
        terrain.m_SplatMapDistance = 0;
        terrain.m_DetailObjectDistance = 80;
        Camera& camera = AddLookingCamera(Vector3f(32, 12, 2), 25);

        const auto skyPixels = [&]() {
            const std::vector<Pixel> pixels = ReadBack();
            return long(std::count(pixels.begin(), pixels.end(), kSkyPixel));
        };
        RenderFrame(camera);
        // Shows that this view is mostly covered in an ordinary frame, so an empty picture later
        // is the result of the change and not of the camera's aim.
        ASSERT_LT(skyPixels(), 160 * 120 / 2) << c.what << ": the terrain and its grass fill the view";

        // Drops the first frame's requests, so the queue examined below holds only what this cull
        // adds. Culling and rendering are called apart here to make room for the change between
        // them.
        camera.ClearIntermediateRenderers(0);
        Renderer::UpdateAllRenderersInternal();
        CullResults results;
        camera.Cull(results);
        ASSERT_GT(camera.GetIntermediateRenderers().GetRendererCount(), 1u) << c.what;
        if (c.destroy)
        {
            Orlim::GameObject& gameObject = terrain.GetGameObject();
            // Taken off the list first, or TearDown would destroy the object a second time. The
            // terrain reference is dead after this branch, so later uses are limited to the other
            // case.
            m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), &gameObject));
            // As a script destroys it: deactivated, so it leaves the terrain manager, then deleted.
            DestroyObjectHighLevel(&gameObject);
        }
        else
        {
            // Setting the same prototypes again is enough to drop the renderer sets; the terrain
            // itself stays.
            details.SetDetailPrototypes(prototypes);
            EXPECT_TRUE(terrain.GetRenderers().empty()) << c.what;
        }
        // Every patch request still queued was told that its terrain renderer went.
        int patches = 0;
        const IntermediateRenderers& queued = camera.GetIntermediateRenderers();
        // The requests remain in the queue, which still points to them, but those for patches have
        // lost their renderer and node. The cast passes over the grass requests.
        for (size_t i = 0; i < queued.GetRendererCount(); ++i)
            if (const QuadTreeNodeRenderer* patch = dynamic_cast<const QuadTreeNodeRenderer*>(queued.GetSceneNodes()[i].renderer))
            {
                ++patches;
                EXPECT_EQ(patch->GetTerrainRenderer(), nullptr) << c.what;
                EXPECT_EQ(patch->GetNode(), nullptr) << c.what;
            }
        // Without a patch in the queue the loop above would have checked nothing.
        EXPECT_GT(patches, 0) << c.what;
        // Draws from the results culled before the change; culling again would skip the very
        // requests under test.
        camera.Render(results, *Techne::g_SharedPassContext, Camera::kRenderFlagSetRenderTarget);
        EXPECT_EQ(skyPixels(), 160L * 120) << c.what << ": the queued draws of the renderers that went draw nothing";

        if (!c.destroy)
        {
            camera.ClearIntermediateRenderers(0);
            RenderFrame(camera);
            EXPECT_LT(skyPixels(), 160 * 120 / 2) << "the next frame makes the sets again";
        }
        camera.SetEnabled(false);
    }
}

TEST(TerrainDrawingOnAWindowSystem, UnderXvfbTheTerrainScenesDrawInAWindowAsOnTheHeadlessContext)
{
    // The filter given to the child leaves this test out; the check keeps a child from starting a
    // server and a child of its own if that changes.
    ASSERT_EQ(getenv(kTerrainTestDisplayVariable), nullptr) << "only the parent run starts the server";
    XvfbServer server;
    ASSERT_EQ(server.Start(320, 240), "");
    int status = 0;
    const std::string output = RunTestsOnDisplay(kTerrainTestDisplayVariable, server.Display(), "Devices/TerrainDrawingTestOnEachDevice.*", status);
    EXPECT_EQ(status, 0) << output;
    // The child is the same program, so this suite's size here is the number of tests it must
    // report as passed. The exit status alone would not do: a filter that matches nothing also
    // ends with 0.
    int scenes = 0;
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < tests.total_test_suite_count(); ++i)
        if (std::string(tests.GetTestSuite(i)->name()) == "Devices/TerrainDrawingTestOnEachDevice")
            scenes = tests.GetTestSuite(i)->total_test_count();
    // Stays 0 if the suite's name no longer matches the string above. The suite has seven tests
    // for each device.
    ASSERT_GT(scenes, 5);
    EXPECT_NE(output.find("[  PASSED  ] " + std::to_string(scenes) + " tests."), std::string::npos) << output;
}
