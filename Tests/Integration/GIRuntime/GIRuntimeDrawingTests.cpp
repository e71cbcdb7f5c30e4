// Realtime GI end to end on the headless context: a scene with one GI system in a 64 x 64
// atlas, a red cube whose Meta pass gives the system its albedo and one realtime sun; the
// GI hook runs frames, the kit solves on its worker threads, and the atlas read back
// shows the lit texels, then only the emission once the sun is gone. The debug overlay,
// drawn with the built-in debug shaders into a 64 x 48 window and read back, shows the
// framed GI texture at the window's corner in the colours each texture type decodes to,
// and after a camera the selected cube's albedo with its UV layout over it and its bounds.
#include <gtest/gtest.h>
#include <functional>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GI/AlbedoRendering.h"
#include "Runtime/GI/ChartMask.h"
#include "Runtime/GI/RadiosityDataManager.h"
#include "Runtime/GI/GIDebugOverlay.h"
#include "Runtime/GI/GIMaterials.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Testing/TestGameObjects.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Tests/Integration/GIRuntime/GIRuntimeScene.h"

using namespace ShaderDrawing;

namespace
{
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { StartObjectModel(); }
        // The classes' once-per-process objects (the default materials among them) go with them.
        void TearDown() override { Object::CleanupAllClasses(); }
    };
    ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    float RGBMLuminance(const ColorRGBA32& t)
    {
        return (t.r + t.g + t.b) / 255.0f * (t.a / 255.0f) * 5.0f;
    }

    const int kWindowWidth = 64, kWindowHeight = 48;

    class GIRuntimeDrawingTest : public GIRuntimeSceneTest
    {
    protected:
        void SetUp() override
        {
            GIRuntimeSceneTest::SetUp();
            if (m_Device == nullptr)
                return;
            m_PreviousMapper = GetManagerFromContext(kScriptMapperSlot);
            SetManagerPtrInContext(kScriptMapperSlot, Make<ScriptMapper>());
            m_PreviousPlayerSettings = GetManagerFromContext(kPlayerSettingsSlot);
            m_WasPlaying = IsWorldPlaying();
            // The overlay sizes itself by the window the player renders into.
            m_PreviousWindow = GetRenderManager().GetWindowRect();
            GetRenderManager().SetWindowRect(Rectf(0, 0, kWindowWidth, kWindowHeight));
        }
        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                // The materials hold the built-in shaders, which go with the fixture.
                ReleaseGIDebugMaterials();
                SetIsWorldPlaying(m_WasPlaying);
                SetManagerPtrInContext(kScriptMapperSlot, m_PreviousMapper);
                SetManagerPtrInContext(kPlayerSettingsSlot, m_PreviousPlayerSettings);
                GetRenderManager().SetWindowRect(m_PreviousWindow);
            }
            GIRuntimeSceneTest::TearDown();
        }

        void UseGammaColorSpace()
        {
            PlayerSettings* settings = Make<PlayerSettings>();
            settings->SetDesiredColorSpace(kGammaColorSpace);
            SetManagerPtrInContext(kPlayerSettingsSlot, settings);
        }

        // What draw leaves in a window-sized target cleared to black, row 0 at the bottom.
        std::vector<ColorRGBA32> DrawIntoWindow(const std::function<void()>& draw)
        {
            std::vector<ColorRGBA32> pixels;
            RenderTexture* target = GetRenderBufferManager().GetTempBuffer(kWindowWidth, kWindowHeight, 0, 0, 0, kRTReadWriteLinear, 1);
            EXPECT_NE(target, nullptr);
            if (target == nullptr)
                return pixels;
            const bool beganFrame = !m_Device->IsInsideFrame();
            if (beganFrame)
                m_Device->BeginFrame();
            RenderTexture::SetActive(target, 0, -1);
            m_Device->SetViewport(RectT<int>(0, 0, kWindowWidth, kWindowHeight));
            m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            draw();
            Image image(kWindowWidth, kWindowHeight, kTexFormatARGB32);
            EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, kWindowWidth, kWindowHeight, 0, 0));
            for (int y = 0; y < kWindowHeight; ++y)
                for (int x = 0; x < kWindowWidth; ++x)
                {
                    const uint8_t* argb = image.GetImageData() + y * image.GetRowBytes() + x * 4;
                    pixels.push_back(ColorRGBA32(argb[1], argb[2], argb[3], argb[0]));
                }
            RenderTexture::SetActive(nullptr, 0, -1);
            GetRenderBufferManager().ReleaseTempBuffer(target);
            if (beganFrame)
                m_Device->EndFrame();
            return pixels;
        }

        // A GI texture of one colour as the runtime manager builds them.
        Texture2D* UniformTexture(int width, int height, const ColorRGBA32& texel, bool rgbm)
        {
            Texture2D* texture = BuildSystemTexture(width, height, 4, rgbm ? 2 : 0, "overlay test");
            m_Made.push_back(texture);
            if (!rgbm)
                texture->SetStoredColorSpace(TextureColorSpace(1));
            const std::vector<ColorRGBA32> texels(size_t(width) * size_t(height), texel);
            texture->SetPixels32(0, texels.data(), width * height);
            texture->UpdateImageDataDontTouchMipmap();
            return texture;
        }

        Object* m_PreviousMapper = nullptr;
        Object* m_PreviousPlayerSettings = nullptr;
        Rectf m_PreviousWindow;
        bool m_WasPlaying = false;
    };

    const ColorRGBA32& At(const std::vector<ColorRGBA32>& pixels, int x, int y)
    {
        return pixels[size_t(y) * kWindowWidth + size_t(x)];
    }

    ::testing::AssertionResult Near(const ColorRGBA32& actual, int r, int g, int b, int tolerance = 2)
    {
        if (std::abs(actual.r - r) <= tolerance && std::abs(actual.g - g) <= tolerance && std::abs(actual.b - b) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ") is not near (" << r
                                             << ", " << g << ", " << b << ")";
    }
}

TEST_F(GIRuntimeDrawingTest, EachTextureTypeShowsItsDecodedColourInAWhiteFrameAtTheWindowsCorner)
{
    // An 8 x 4 texture in a 64 x 48 window: the image is 54 x 27 at (5, 5), the frame 56 x 29 at (4, 4).
    struct Case { int type; ColorRGBA32 texel; bool rgbm, gamma; int r, g, b; };
    const Case kCases[] = {
        {1, ColorRGBA32(200, 100, 50, 255), false, true, 200, 100, 50},   // albedo as stored
        {4, ColorRGBA32(10, 128, 250, 40), false, true, 10, 128, 250},    // directionality as stored
        {3, ColorRGBA32(51, 102, 0, 51), true, false, 51, 102, 0},        // RGBM of range 5
        {3, ColorRGBA32(51, 102, 0, 51), true, true, 8, 34, 0},           // then to linear in gamma space
        {2, ColorRGBA32(1, 2, 0, 255), true, false, 97, 194, 0},          // emission, range 97
        {2, ColorRGBA32(1, 2, 0, 255), true, true, 30, 138, 0},
        {5, ColorRGBA32(51, 102, 0, 51), true, true, 51, 102, 0},         // baked: range 5, never converted
    };
    for (const Case& c : kCases)
    {
        if (c.gamma)
            UseGammaColorSpace();
        else
            SetManagerPtrInContext(kPlayerSettingsSlot, nullptr);
        Texture2D* texture = UniformTexture(8, 4, c.texel, c.rgbm);
        RectT<int> viewport;
        Matrix4x4f projection;
        const std::vector<ColorRGBA32> pixels = DrawIntoWindow([&] {
            Matrix4x4f scaled;
            scaled.SetScale(Vector3f(0.5f, 0.5f, 0.5f));
            m_Device->SetProjectionMatrix(scaled);
            DoRenderUVOverlay(texture, 1, nullptr, c.type, 1.0f);
            viewport = m_Device->GetViewport();
            projection = m_Device->GetProjectionMatrix();
        });
        ASSERT_EQ(pixels.size(), size_t(kWindowWidth * kWindowHeight));
        for (int y : {5, 18, 31})
            for (int x : {5, 30, 58})
                EXPECT_TRUE(Near(At(pixels, x, y), c.r, c.g, c.b)) << "type " << c.type << " at " << x << ", " << y;
        for (int y : {4, 18, 32})
        {
            EXPECT_TRUE(Near(At(pixels, 4, y), 255, 255, 255, 0)) << "type " << c.type << " frame's left at " << y;
            EXPECT_TRUE(Near(At(pixels, 59, y), 255, 255, 255, 0)) << "type " << c.type << " frame's right at " << y;
        }
        EXPECT_TRUE(Near(At(pixels, 30, 4), 255, 255, 255, 0)) << "type " << c.type;
        EXPECT_TRUE(Near(At(pixels, 30, 32), 255, 255, 255, 0)) << "type " << c.type;
        for (int x : {3, 60})
            EXPECT_TRUE(Near(At(pixels, x, 18), 0, 0, 0, 0)) << "type " << c.type << " outside at " << x;
        EXPECT_TRUE(Near(At(pixels, 30, 33), 0, 0, 0, 0)) << "type " << c.type;
        EXPECT_EQ(viewport, RectT<int>(0, 0, kWindowWidth, kWindowHeight)) << "the viewport is restored";
        EXPECT_FLOAT_EQ(projection.Get(0, 0), 0.5f) << "the projection is restored";
    }
}

TEST_F(GIRuntimeDrawingTest, WithoutTheTextureUVShaderOnlyTheFrameIsDrawnAndTheImageComesOnceTheShaderIsThere)
{
    // The built-in set without the overlay's image shader under its name.
    Shader* imageShader = GetBuiltinResourceManager().GetResource<Shader>("GIDebug/TextureUV.shader");
    ASSERT_NE(imageShader, nullptr);
    const std::string source = imageShader->GetScript();
    const std::string name = "Hidden/GIDebug/TextureUV";
    const size_t at = source.find(name);
    ASSERT_NE(at, std::string::npos);
    std::string renamed = source;
    renamed.replace(at, name.size(), "Hidden/GIDebug/Elsewhere");
    imageShader->SetScript(renamed);
    ASSERT_NE(imageShader->GetScriptClassName(), name);

    Texture2D* texture = UniformTexture(8, 4, ColorRGBA32(200, 0, 0, 255), false);
    RectT<int> viewport;
    Matrix4x4f projection;
    const auto draw = [&] {
        Matrix4x4f scaled;
        scaled.SetScale(Vector3f(0.5f, 0.5f, 0.5f));
        m_Device->SetProjectionMatrix(scaled);
        DoRenderUVOverlay(texture, 1, nullptr, 1, 1.0f);
        viewport = m_Device->GetViewport();
        projection = m_Device->GetProjectionMatrix();
    };
    std::vector<ColorRGBA32> pixels = DrawIntoWindow(draw);
    ASSERT_EQ(pixels.size(), size_t(kWindowWidth * kWindowHeight));
    // The frame, 56 x 29 at (4, 4), is all there is: white where the image would lie too.
    for (int y : {4, 5, 18, 31, 32})
        for (int x : {4, 5, 30, 58, 59})
            EXPECT_TRUE(Near(At(pixels, x, y), 255, 255, 255, 0)) << x << ", " << y;
    for (int x : {3, 60})
        EXPECT_TRUE(Near(At(pixels, x, 18), 0, 0, 0, 0)) << "outside at " << x;
    EXPECT_TRUE(Near(At(pixels, 30, 33), 0, 0, 0, 0));
    EXPECT_EQ(viewport, RectT<int>(0, 0, kWindowWidth, kWindowHeight)) << "the viewport is restored";
    EXPECT_FLOAT_EQ(projection.Get(0, 0), 0.5f) << "the projection is restored";

    // Looked for again at the next draw: with the shader back the image shows.
    imageShader->SetScript(source);
    pixels = DrawIntoWindow(draw);
    ASSERT_EQ(pixels.size(), size_t(kWindowWidth * kWindowHeight));
    for (int y : {5, 18, 31})
        for (int x : {5, 30, 58})
            EXPECT_TRUE(Near(At(pixels, x, y), 200, 0, 0)) << x << ", " << y;
    EXPECT_TRUE(Near(At(pixels, 4, 18), 255, 255, 255, 0)) << "in its frame";
}

TEST_F(GIRuntimeDrawingTest, ATerrainsUVLayoutIsItsProxySquareAtItsRealtimeLightmapPlace)
{
    ExpectLogged provoked1(LogType_Error, "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in");
    const bool startedTerrain = GetITerrainManager() == nullptr;
    if (startedTerrain)
        InitializeModule_Terrain();
    Orlim::GameObject* gameObject = nullptr;
    Terrain* terrain = nullptr;
    {
        // No splat shaders here: the terrain says so; its UV layout needs none.
        TestLogCapture log;
        gameObject = &CreateGameObject("Terrain", "Transform", nullptr);
        terrain = static_cast<Terrain*>(AddComponent(*gameObject, Terrain::GetClassIDStatic()));
    }
    ASSERT_NE(terrain, nullptr);
    terrain->SetLightmapST(Vector4f(0.5f, 0.5f, 0, 0), kDynamicLightmap);
    Texture2D* texture = UniformTexture(16, 16, ColorRGBA32(255, 0, 0, 255), false);
    const std::vector<ColorRGBA32> pixels = DrawIntoWindow([&] { DoRenderUVOverlay(texture, 1, terrain, 1, 1.0f); });

    // The image is 38 x 38 at (5, 5), v = 0 at its top (y = 42); the square takes its upper left
    // quarter, with an inner edge at u = 0.5 and a diagonal from (0.5, 0) to (0, 0.5).
    const auto layout = [](const ColorRGBA32& p) { return p.b > 90 && p.g > 60 && p.r < 215; };
    struct Case { int y; int wires; };
    const Case kCases[] = {{33, 2}, {13, 0}};   // v about 0.25, and 0.75 below the square
    for (const Case& c : kCases)
    {
        std::vector<int> wires;
        for (int x = 6; x < 42; ++x)
            if (layout(At(pixels, x, c.y)))
                wires.push_back(x);
            else
                EXPECT_TRUE(Near(At(pixels, x, c.y), 255, 0, 0)) << x << ", " << c.y;
        // Lines may take two neighbouring pixels: count the runs.
        int runs = 0;
        for (size_t i = 0; i < wires.size(); ++i)
            runs += i == 0 || wires[i] != wires[i - 1] + 1 ? 1 : 0;
        EXPECT_EQ(runs, c.wires) << c.y;
        if (c.wires == 2 && runs == 2)
        {
            EXPECT_NEAR(wires.front(), 5 + 0.25 * 38, 2) << "the diagonal";
            EXPECT_NEAR(wires.back(), 5 + 0.5 * 38, 2) << "the inner edge";
        }
    }
    gameObject->Deactivate(Orlim::kNormalDeactivate);
    DestroyGameObjectAndComponents(*gameObject);
    if (startedTerrain)
        CleanupModule_Terrain();
}

// One scene per program: a second GI scene drawn in the same process reads its second
// albedo render back black on the software rasteriser.
TEST_F(GIRuntimeDrawingTest, ASunLightsTheCubesUpperTexelsTheOverlayShowsItsAlbedoAndWithoutTheSunTheAtlasFallsToTheEmission)
{
    ASSERT_TRUE(RenderTexture::IsEnabled());
    Orlim::Material* material = MaterialFromSource(kRedMetaShader);
    ASSERT_EQ(GetMetaShaderPassIndex(material), 1);
    MeshRenderer* cube = CubeObject(*material);
    Light& sun = m_Lights.AddLight(kLightDirectional, Vector3f(0, 5, 0), 10.0f, AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707963f));
    LoadOneSystemScene(*cube);
    RunGIFrames(3);

    EnlightenRuntimeManager& gi = *EnlightenRuntimeManager::Get();
    EXPECT_EQ(gi.GetSystems().size(), 1u);
    EXPECT_EQ(gi.GetLoadedSystems().size(), 1u);
    ASSERT_EQ(m_Settings->GetRealtimeLightmapTextureCount(), 1);
    Texture2D* output = gi.GetSystemTexture(m_System.hash, 0);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(m_Settings->GetRealtimeLightmapTexture(0).lightmap, output->GetTextureID());
    ASSERT_EQ(output->GetDataWidth(), 64);
    ColorRGBA32 up, down;
    ASSERT_TRUE(output->GetPixels(8 + 5, 8 + 3, 1, 1, 0, &up));
    ASSERT_TRUE(output->GetPixels(8 + 5, 8 + 12, 1, 1, 0, &down));
    EXPECT_GT(RGBMLuminance(up), RGBMLuminance(down) + 0.5f) << "the albedo is the cube's red";
    EXPECT_GT(up.r, up.g);

    OverlayManager overlay;
    overlay.DoCycleSkipInstances(0);
    ASSERT_EQ(overlay.m_InstanceID, cube->GetInstanceID());
    overlay.m_TextureType = 1;
    SetIsWorldPlaying(false);
    const std::vector<ColorRGBA32> idle = DrawIntoWindow([&] { overlay.RenderOverlays(); });
    EXPECT_TRUE(Near(At(idle, 20, 20), 0, 0, 0, 0)) << "nothing is drawn outside play mode";

    SetIsWorldPlaying(true);
    const std::vector<ColorRGBA32> pixels = DrawIntoWindow([&] {
        // The camera's matrices: the world as it is, so the unit cube's bounds reach half way.
        m_Device->SetProjectionMatrix(Matrix4x4f::identity);
        m_Device->SetViewMatrix(Matrix4x4f::identity);
        overlay.RenderOverlays();
    });
    ASSERT_NE(overlay.m_CachedTexture, nullptr);
    EXPECT_EQ(std::string(overlay.m_CachedTexture->GetName()), "Orlim GI textype:1 (16x16)");

    // The 16 x 16 albedo fills 38 x 38 at (5, 5); the UV layout of the cube's faces, the whole
    // square each, lies over it in see-through blue along one diagonal (its edges lie on the
    // image's border, which the rasteriser may leave out).
    const auto layout = [](const ColorRGBA32& p) { return p.b > 90 && p.g > 60 && p.r < 215; };
    EXPECT_TRUE(Near(At(pixels, 4, 24), 255, 255, 255, 0)) << "the frame";
    int red = 0, wire = 0;
    for (int x = 6; x < 42; ++x)
    {
        red += Near(At(pixels, x, 30), 255, 0, 0) ? 1 : 0;
        wire += layout(At(pixels, x, 30)) ? 1 : 0;
    }
    EXPECT_GE(red, 33) << "the cube's red albedo";
    EXPECT_GE(wire, 1) << "the diagonal crosses the row";
    EXPECT_EQ(red + wire, 36) << "nothing else shows inside";
    // Outside the image the bounds' right edge at x = 0.505 of the half width from the centre.
    int box = 0;
    for (int x = 44; x < kWindowWidth; ++x)
        box += Near(At(pixels, x, 24), 125, 176, 250, 1) ? 1 : 0;
    EXPECT_EQ(box, 1) << "one vertical edge of the bounding box";
    EXPECT_TRUE(Near(At(pixels, 60, 24), 0, 0, 0, 0));
    overlay.Clear();

    sun.GetGameObject().Deactivate(Orlim::kNormalDeactivate);
    RunGIFrames(3);
    ASSERT_TRUE(output->GetPixels(8 + 5, 8 + 3, 1, 1, 0, &up));
    EXPECT_EQ(RGBMLuminance(up), 0.0f) << "the cube emits nothing";
}

TEST_F(GIRuntimeDrawingTest, DataWrittenWithTheWritersDefaultChartMaskGetsItsRealtimeAlbedo)
{
    ASSERT_TRUE(RenderTexture::IsEnabled());
    Orlim::Material* material = MaterialFromSource(kRedMetaShader);
    MeshRenderer* cube = CubeObject(*material);
    TestLogCapture log;
    LoadOneSystemScene(*cube, Vector4f(0.5f, 0.5f, 0.25f, 0.25f));
    RunGIFrames(2);
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message.find("chart mask"), std::string::npos) << message;
    SystemCoreData* data = EnlightenRuntimeManager::Get()->GetRadiosityDataManager().GetSystemData(m_System.hash);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->chartMask, nullptr);
    EXPECT_EQ(data->chartMask->GetWidth(), 32) << "the mask of the image the runtime dilates: twice the albedo";
    const uint8_t* albedo = data->GetAlbedoTextureData();
    ASSERT_NE(albedo, nullptr);
    // The cube covers texels 4 to 11; the one chart's dilation spreads it further out.
    const uint8_t* centre = albedo + (8 * 16 + 8) * 4;
    EXPECT_EQ(std::vector<int>(centre, centre + 4), (std::vector<int>{255, 0, 0, 255}));
}
