// A plane lit by one point light, seen by a camera of each rendering path on the
// headless legacy device over the software rasteriser, with the engine's own light
// shaders and volume meshes from the built-in resources. The read-back frame must show
// the lit disc the light's range reaches, a dim edge, and the background untouched.
#include <gtest/gtest.h>

#include <string>
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/Camera/RenderingPath.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Testing/RenderPathTestShader.h"
#include "Runtime/Testing/StubVRDevice.h"
#include "Tests/Integration/CameraOverlays/GUISceneFixture.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

using namespace GUIDrawing;

namespace
{
    // Registered with googletest at namespace scope, so it runs once around the whole test program
    // and not once per fixture. Googletest takes ownership of an environment handed to
    // AddGlobalTestEnvironment, so nothing here may delete it.
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            StartObjectModel();
            CreateJobSystem();
        }
        void TearDown() override
        {
            // Undoes SetUp in reverse: the job system was started last, so it stops before the
            // classes are cleaned up.
            DestroyJobSystem();
            Object::CleanupAllClasses();
        }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    // The frame size fixes the columns sampled throughout. With a 60 degree vertical view, 10
    // units ahead is 5.77 units from the middle to the top, so 32 rows give about 5.5 pixels a
    // unit. World x = 2 at that depth therefore lands about 11 columns right of column 48.
    const int kW = 96, kH = 64;
    // Pure blue, which the grey surfaces drawn here can't produce. Its three channels still sum to
    // 255, more than the lit centre of the disc, so the background has to be told apart by
    // comparing whole pixels and not by Brightness.
    const ColorRGBAf kBackground(0, 0, 1, 1);
    const Pixel kBackgroundPixel = {0, 0, 255, 255};

    // Adds to the GUI scene fixture what a rendering path needs: a render buffer pool, caps that
    // decide which paths may run, graphics settings that name the light shaders, and lights. The
    // helpers below build a scene, draw it and judge sampled pixels.
    class RenderPathTest : public GUISceneTest<kW, kH>
    {
    protected:
        // Without a device it stops before making anything. TearDown has the same guard, so the
        // two must stay matched: what is set up after the check here is undone inside the check
        // there.
        void SetUp() override
        {
            GUISceneTest::SetUp();
            if (m_Device == nullptr)
                return;
            InitRenderBufferManager();
            // What the player's device set-up decides from the caps: which paths may run.
            gGraphicsCaps.SharedCapsPostInitialize();
            // The camera's texture reaches the screen through the blit shader.
            MapBuiltinShader("Internal-BlitCopy.shader");
            // The settings have to be in their slot before a camera picks its path or draws, since
            // the light shaders are named there. The pointer is kept so that
            // UseBuiltinLightShaders can change them for one test.
            m_Settings = Produce<GraphicsSettings>();
            m_Settings->Reset();
            SetManagerPtrInContext(kGraphicsSettingsSlot, m_Settings);
        }

        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                // The lights go first, while the render loops, the buffer pool and the device are
                // still there.
                m_Lights.Clear();
                // The light materials follow the settings of the next test.
                CleanupDeferredRenderLoop();
                CleanupPrepassRenderLoop();
                // The pool is emptied before its manager goes away.
                GetRenderBufferManager().Cleanup();
                CleanupRenderBufferManager();
                // The slot is cleared before the object is destroyed, so that nothing can reach
                // freed settings through the context.
                SetManagerPtrInContext(kGraphicsSettingsSlot, nullptr);
                DestroySingleObject(m_Settings);
            }
            // The base class comes last because its SetUp ran first, and the clean-up above still
            // needs the device it provides.
            GUISceneTest::TearDown();
        }

        // Chooses which light shaders the settings name. A false flag leaves that entry without a
        // shader being assigned, and both entries are written on each call, so a later call fully
        // replaces an earlier choice. Call it before drawing.
        void UseBuiltinLightShaders(bool deferred, bool legacy)
        {
            BuiltinShaderSettings shading, lighting;
            if (deferred)
                shading.m_Shader = GetBuiltinResourceManager().GetResource<Shader>("Internal-DeferredShading.shader");
            if (legacy)
                lighting.m_Shader = GetBuiltinResourceManager().GetResource<Shader>("Internal-PrePassLighting.shader");
            m_Settings->SetDeferred(shading);
            m_Settings->SetLegacyDeferred(lighting);
        }

        // A plane facing the camera 10 units ahead, narrower than the view; the light
        // 2 units in front of its centre reaches it within a radius of about 3.5.
        Camera& BuildScene(int path, bool deferredPasses = true)
        {
            Camera& camera = AddCamera(Vector3f(0, 0, 0), kBackground);
            camera.SetRenderingPath(path);
            // The argument is half the side: 5 units at about 5.5 pixels a unit gives the 27
            // columns either side that Draw relies on. The normals point along -Z, towards both
            // the camera and the light, so the plane is lit on the side that is seen.
            Mesh& plane = NewSquare(5.0f);
            const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
            plane.SetNormals(normals, 4);
            Orlim::Material& material = NewMaterial(NewShader(RenderPathSurfaceShader(deferredPasses)), ColorRGBAf(0.8f, 0.8f, 0.8f, 1));
            AddMeshRenderer(Vector3f(0, 0, 10), plane, material);
            // At 2 units from the plane with range 4, the lit radius is sqrt(16 - 4), about 3.46
            // units or 19 pixels. The edge sample, 24 columns out at about 4.3 units, is thus on
            // the plane but beyond the light.
            Light& light = m_Lights.AddLight(kLightPoint, Vector3f(0, 0, 8), 4.0f);
            light.SetColor(ColorRGBAf(1, 1, 1, 1));
            light.SetIntensity(1.0f);
            return camera;
        }

        // A plain sum of the channels, from 0 to 765. Thresholds in the tests are on this scale:
        // an ambient of 0.08 in each channel comes to about 61.
        static int Brightness(const Pixel& p) { return int(p.r) + int(p.g) + int(p.b); }

        // Three samples from the middle row: under the light, on the plane beyond the light's
        // reach, and off the plane.
        struct Frame
        {
            Pixel centre, edge, background;
        };

        Frame Draw(Camera& camera)
        {
            RenderFrame(camera);
            // Column 2 lies 46 pixels left of the middle, well past the plane's 27, so it shows
            // what the camera cleared to.
            const std::vector<Pixel> pixels = ReadBack();
            // The plane spans about 27 pixels either side of the middle column.
            return {At(pixels, kW / 2, kH / 2), At(pixels, kW / 2 + 24, kH / 2), At(pixels, 2, kH / 2)};
        }

        // Returns void because googletest's ASSERT macros need it. A failed ASSERT leaves only
        // this helper, so a caller that goes on afterwards does so without a drawn frame.
        void ExpectLitDisc(int path)
        {
            UseBuiltinLightShaders(true, true);
            Camera& camera = BuildScene(path);
            // A camera may fall back to another path when the device or the settings don't allow
            // the one asked for. Checking first keeps a fallback from passing as a test of the
            // requested path.
            ASSERT_EQ(camera.CalculateRenderingPath(), path) << "the device runs the path";
            // The expected sums are about 0.8 * 0.1 * 255 * 3 = 61 at the edge and 0.8 * 0.24 *
            // 255 * 3 = 147 at the centre. The gap of about 86 leaves room over the 60 demanded
            // below, and 61 sits between the bounds of 30 and 100.
            const Frame frame = Draw(camera);
            // Albedo 0.8 by ambient 0.1 at the edge, by 0.1 plus the light's 0.14 at the centre:
            // a quarter of the range squared away, the attenuation texture has fallen that far.
            EXPECT_GT(Brightness(frame.centre), Brightness(frame.edge) + 60) << "the light reaches the plane's centre";
            EXPECT_GT(Brightness(frame.edge), 30) << "the edge keeps its ambient";
            EXPECT_LT(Brightness(frame.edge), 100) << "the light does not reach the edge";
            EXPECT_EQ(frame.background, kBackgroundPixel);
        }

        // Lets one test draw several scenes in a row. It destroys game objects and their
        // components but not meshes, materials or textures, so a cookie made before a loop serves
        // its later rounds. References to cameras or renderers of the old scene must not be used
        // afterwards.
        void ClearScene()
        {
            m_Lights.Clear();
            for (Orlim::GameObject* gameObject : m_GameObjects)
                DestroyGameObjectAndComponents(*gameObject);
            // The list is emptied because its pointers now refer to destroyed objects, and a later
            // pass over it would destroy them twice.
            m_GameObjects.clear();
            // Lets the renderer bookkeeping catch up with the removals before the next scene is
            // added.
            Renderer::UpdateAllRenderersInternal();
        }

        // A 4 x 4 cookie whose left two columns have alpha zero.
        Texture2D* HalfClearCookie()
        {
            // Returns null when the texture can't be initialised, so callers check the result
            // before using it. The texels are row by row, and y * 4 and y * 4 + 1 are the two
            // leftmost of row y. Colour stays white throughout; alpha alone carries the mask.
            Texture2D* cookie = Produce<Texture2D>();
            cookie->Reset();
            if (!cookie->InitTexture(4, 4, kTexFormatRGBA32, 0))
                return nullptr;
            std::vector<ColorRGBA32> texels(16, ColorRGBA32(255, 255, 255, 255));
            for (int y = 0; y < 4; ++y)
                texels[size_t(y * 4)].a = texels[size_t(y * 4 + 1)].a = 0;
            cookie->SetPixels32(0, texels.data(), 16);
            cookie->Apply(false, false);
            m_Assets.push_back(cookie);
            return cookie;
        }

        // A wall filling the view 10 units ahead, facing the camera.
        void AddWall()
        {
            // Half the side again: 8 units is about 44 columns either side of the middle, which
            // takes in the columns 37, 59 and 72 that the wall tests sample.
            Mesh& wall = NewSquare(8.0f);
            const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
            wall.SetNormals(normals, 4);
            AddMeshRenderer(Vector3f(0, 0, 10), wall, NewMaterial(NewShader(RenderPathSurfaceShader(true)), ColorRGBAf(0.8f, 0.8f, 0.8f, 1)));
        }

        // A spot 5 units before the wall, through the half-clear cookie or through none: a
        // 60 degree cone reaches x = -2 and x = +2 at cookie u of about 0.15 and 0.85, inside
        // the cone's rim.
        void ExpectSpotOnTheWall(int path, Texture2D* cookie)
        {
            // Builds, draws, checks and clears a scene of its own, so it can be called repeatedly.
            // The light shaders must already be chosen, and the cookie stays with the caller.
            Camera& camera = AddCamera(Vector3f(0, 0, 0), kBackground);
            camera.SetRenderingPath(path);
            AddWall();
            Light& spot = m_Lights.AddLight(kLightSpot, Vector3f(0, 0, 5), 20.0f);
            spot.SetSpotAngle(60.0f);
            spot.SetColor(ColorRGBAf(1, 1, 1, 1));
            spot.SetIntensity(1.0f);
            if (cookie != nullptr)
                spot.SetCookie(cookie);
            RenderFrame(camera);
            const std::vector<Pixel> pixels = ReadBack();
            // The cone's radius on the wall is 5 * tan 30, about 2.89 units. Columns 37 and 59 are
            // about 2 units either side of its axis, giving u = 0.5 -/+ 2 / 5.77. The third sample
            // is over 4 units right and 5 units off vertically, so it shows ambient alone and
            // serves as the reference.
            const Pixel left = At(pixels, 37, kH / 2), right = At(pixels, 59, kH / 2), outside = At(pixels, kW / 2 + 24, 2);
            // Compared with the ambient sample and not with a fixed number, so the check measures
            // the light's own contribution.
            EXPECT_GT(Brightness(right), Brightness(outside) + 150) << "the spot through the opaque half";
            // The left sample at u of about 0.15 falls between the centres of texels 0 and 1 of
            // four. Both have zero alpha, so filtering between them still lets nothing through.
            if (cookie != nullptr)
                EXPECT_LT(Brightness(left), Brightness(outside) + 20) << "ambient alone under the cookie's clear half";
            else
                EXPECT_NEAR(Brightness(left), Brightness(right), 20) << "no cookie: both sides of the cone alike";
            ClearScene();
        }

        GraphicsSettings* m_Settings = nullptr;
        LightTestScene m_Lights;
    };
}
namespace
{
// The value parameter is the HeadlessDevice to draw on, so a TEST_P written against this fixture
// is repeated for the devices instantiated below.
class RenderPathTestOnEachDevice : public OnEachHeadlessDevice<RenderPathTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(RenderPathTestOnEachDevice);
}


TEST_P(RenderPathTestOnEachDevice, ADeferredShadingCameraShowsTheLitDiscBrighterThanThePlanesEdgeOverAnUntouchedBackground)
{
    ExpectLitDisc(kRenderPathDeferred);
}

// The path called PrePass in the code is the one the test names call deferred lighting: a base
// pass, then the lights, then a final pass that draws the objects again.
TEST_P(RenderPathTestOnEachDevice, ADeferredLightingCameraShowsTheLitDiscBrighterThanThePlanesEdgeOverAnUntouchedBackground)
{
    ExpectLitDisc(kRenderPathPrePass);
}

// An HDR camera on the deferred shading path adds its lights straight into its own float
// target: the lit centre goes past 1, where the same camera without HDR ends at 1 at most.
TEST_P(RenderPathTestOnEachDevice, AnHDRDeferredShadingCameraKeepsLightAboveOneInItsFloatTarget)
{
    // The float target below uses this format, so a device without it would make the rest
    // meaningless.
    const int hdrFormat = m_Device->GetDefaultHDRRTFormat();
    ASSERT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[hdrFormat]);
    // The legacy device does not report mixed bit-depth targets, though Mesa draws into them:
    // as a device that reports them.
    gGraphicsCaps.hasMixedBitDepthMRTs = true;
    for (bool hdr : {true, false})
    {
        UseBuiltinLightShaders(true, true);
        Camera& camera = BuildScene(kRenderPathDeferred);
        // Removes the dim light BuildScene added and keeps its plane, so the bright light below is
        // the one light in the scene.
        m_Lights.Clear();
        // A bright light one unit in front of the plane.
        Light& light = m_Lights.AddLight(kLightPoint, Vector3f(0, 0, 9), 4.0f);
        light.SetColor(ColorRGBAf(1, 1, 1, 1));
        light.SetIntensity(8.0f);
        // The linear read-write mode matters: the values are compared as raw linear numbers, such
        // as 0.08 for ambient, and an encoded target would shift them. The buffer comes from the
        // pool and must be handed back below.
        RenderTexture* target = GetRenderBufferManager().GetTempBuffer(kW, kH, 2, hdrFormat, 0, kRTReadWriteLinear, 1);
        ASSERT_TRUE(target != nullptr && target->Create());
        camera.SetTargetTexture(target);
        camera.SetHDR(hdr);
        // Confirms the switch took effect before the frame is judged; otherwise both rounds could
        // draw the same way and one would fail for an unclear reason.
        ASSERT_EQ(camera.CalculateUsingHDR(), hdr);
        RenderFrame(camera);

        // The read-back takes its pixels from the active target, so the float target is made
        // active for it and released from that role straight after.
        RenderTexture::SetActive(target);
        std::vector<float> rgba(size_t(kW) * kH * 4);
        // A row is kW * 16 bytes: four channels of four bytes a pixel. The image only wraps rgba,
        // so the vector has to outlive it.
        ImageReference image(kW, kH, kW * 16, kTexFormatRGBAFloat, rgba.data());
        ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, kW, kH, 0, 0));
        RenderTexture::SetActive(nullptr);
        // Pixels are stored row by row with four floats each, so offset 0 is red; the background
        // check below adds 2 to reach blue.
        auto red = [&](int x, int y) { return rgba[(size_t(y) * kW + x) * 4]; };
        const float centre = red(kW / 2, kH / 2), edge = red(kW / 2 + 24, kH / 2);
        if (hdr)
            EXPECT_GT(centre, 1.05f) << "the light is kept above 1";
        else
            EXPECT_LE(centre, 1.0f) << "without HDR the final pass ends at 1";
        EXPECT_GT(centre, edge) << "hdr " << hdr << ": the centre is nearest the light";
        // The light is 1 unit from the plane with range 4, so it reaches sqrt(16 - 1), about 3.87
        // units. The edge sample at about 4.3 units is beyond that even at intensity 8, which
        // leaves 0.8 * 0.1 = 0.08 with or without HDR.
        EXPECT_NEAR(edge, 0.08f, 0.02f) << "hdr " << hdr << ": the edge keeps its ambient, unencoded";
        EXPECT_NEAR(red(2, kH / 2), 0.0f, 0.01f) << "hdr " << hdr << ": the background's red";
        EXPECT_NEAR(rgba[(size_t(kH / 2) * kW + 2) * 4 + 2], 1.0f, 0.01f) << "hdr " << hdr << ": the background's blue";

        // The camera lets go of the target before it returns to the pool, where the next request
        // may reuse it.
        camera.SetTargetTexture(nullptr);
        GetRenderBufferManager().ReleaseTempBuffer(target);
        ClearScene();
    }
}

// The deferred lighting path draws every object once in its base pass and again in its final
// pass, neither of them merged on the CPU; the forward path merges the same two squares.
TEST_P(RenderPathTestOnEachDevice, TheDeferredLightingPassesDrawObjectsUnmergedWhereForwardMergesThem)
{
    // Dynamic batching is switched on through the build settings. Without that, the forward case
    // would have nothing to merge and the zero expected of the other path would prove nothing.
    BuildSettings* build = Produce<BuildSettings>();
    m_Assets.push_back(build);
    build->enableDynamicBatching = true;
    SetManagerPtrInContext(kBuildSettingsSlot, build);
    UseBuiltinLightShaders(true, true);
    // The forward case is the control: it shows that these squares can be merged, so a count of
    // zero on the deferred lighting path comes from the path itself.
    struct Case { int path; bool merged; };
    const Case kCases[] = { {kRenderPathForward, true}, {kRenderPathPrePass, false} };
    for (const Case& c : kCases)
    {
        Camera& camera = AddCamera(Vector3f(0, 0, 0), kBackground);
        camera.SetRenderingPath(c.path);
        ASSERT_EQ(camera.CalculateRenderingPath(), c.path);
        Orlim::Material& material = NewMaterial(NewShader(RenderPathSurfaceShader(true)), ColorRGBAf(0.8f, 0.8f, 0.8f, 1));
        // Both renderers share one mesh and one material, so neither gives a reason to keep the
        // draws apart.
        Mesh& square = NewSquare(1.0f);
        AddMeshRenderer(Vector3f(-2, 0, 10), square, material);
        AddMeshRenderer(Vector3f(2, 0, 10), square, material);
        // The counters cover the frame between Begin and End, so the scene is built before and the
        // read-back is done after.
        BeginCountedFrame();
        RenderFrame(camera);
        const GfxDeviceStats::DrawStats stats = EndCountedFrame();
        if (c.merged)
            EXPECT_GT(stats.batchedCalls, 0) << "path " << c.path << ": the two squares are merged";
        else
            EXPECT_EQ(stats.batchedCalls, 0) << "path " << c.path << ": base and final passes draw each square itself";
        const std::vector<Pixel> pixels = ReadBack();
        // A draw count alone would also be zero if nothing were drawn. Each square spans about 5.5
        // to 16.6 columns from the middle, so a sample 10 columns out lies inside it.
        EXPECT_NE(At(pixels, kW / 2 - 10, kH / 2), kBackgroundPixel) << "path " << c.path << ": the left square";
        EXPECT_NE(At(pixels, kW / 2 + 10, kH / 2), kBackgroundPixel) << "path " << c.path << ": the right square";
        ClearScene();
    }
    // Takes the settings out of the context again, so that later code doesn't find this test's
    // batching switch.
    SetManagerPtrInContext(kBuildSettingsSlot, nullptr);
}

TEST_P(RenderPathTestOnEachDevice, AnObjectWithoutADeferredSubShaderIsDrawnForwardByEitherDeferredPath)
{
    for (int path : {kRenderPathDeferred, kRenderPathPrePass})
    {
        UseBuiltinLightShaders(true, true);
        // False builds the surface shader without its deferred passes, while the light shaders
        // stay available. The fallback tested here therefore belongs to the object and not to the
        // camera.
        Camera& camera = BuildScene(path, false);
        const Frame frame = Draw(camera);
        EXPECT_NE(frame.centre, kBackgroundPixel) << "path " << path << ": the plane is drawn";
        // A lit disc would put the centre about 86 above the edge. A difference of at most 6, or
        // two steps a channel, shows that the point light added nothing.
        EXPECT_NEAR(Brightness(frame.centre), Brightness(frame.edge), 6) << "path " << path << ": forward, lit by ambient alone";
        EXPECT_EQ(frame.background, kBackgroundPixel) << "path " << path;
        ClearScene();
    }
}

TEST_P(RenderPathTestOnEachDevice, WithoutItsLightShaderADeferredShadingCameraSaysSoOnceAndDrawsForward)
{
    // Declares the error this test provokes on purpose. It is in place before the first draw,
    // which is when the message is logged.
    AllowLogged provoked1(LogType_Error, "The deferred shading path has no light shader in the graphics settings; cameras using it render");
    // With neither light shader named in the settings, the camera still asks for deferred shading,
    // but its frame has to be drawn forward.
    UseBuiltinLightShaders(false, false);
    Camera& camera = BuildScene(kRenderPathDeferred);
    TestLogCapture log;
    const Frame first = Draw(camera);
    // The second frame is what tests the once-only rule: a message tied to the frame would now be
    // logged twice. It must also look the same as the first.
    const Frame second = Draw(camera);
    EXPECT_NE(first.centre, kBackgroundPixel) << "the plane is drawn";
    EXPECT_NEAR(Brightness(first.centre), Brightness(first.edge), 6) << "forward, lit by ambient alone";
    EXPECT_EQ(first.centre, second.centre);
    int errors = 0;
    for (const std::string& message : log.Messages())
        errors += message.find("no light shader") != std::string::npos ? 1 : 0;
    EXPECT_EQ(errors, 1) << "said once, not every frame";
}

// Said once per run of the render loops: a run after the loops' clean-up says it again.
TEST_P(RenderPathTestOnEachDevice, WithoutItsLightShaderADeferredShadingCameraSaysSoAgainInTheNextRun)
{
    AllowLogged provoked1(LogType_Error, "The deferred shading path has no light shader in the graphics settings; cameras using it render");
    UseBuiltinLightShaders(false, false);
    Camera& camera = BuildScene(kRenderPathDeferred);
    TestLogCapture log;
    // Counts over the whole capture and doesn't reset it, so the totals add up across runs: 1
    // after the first run, 2 after the next.
    const auto said = [&log] {
        int errors = 0;
        for (const std::string& message : log.Messages())
            errors += message.find("no light shader") != std::string::npos ? 1 : 0;
        return errors;
    };
    Draw(camera);
    Draw(camera);
    EXPECT_EQ(said(), 1) << "the first run";
    // Ends the run of the deferred loop and with it the memory of having spoken. TearDown makes
    // the same call, so one test's message doesn't silence the next test's.
    CleanupDeferredRenderLoop();
    const Frame next = Draw(camera);
    EXPECT_NE(next.centre, kBackgroundPixel) << "the plane is drawn in the next run too";
    EXPECT_EQ(said(), 2) << "the next run says so itself";
}

TEST_P(RenderPathTestOnEachDevice, WithNoLightOnScreenTheLightingPathHandsBackASmallBufferThatSaysNoLight)
{
    UseBuiltinLightShaders(true, true);
    // The camera isn't rendered here; it supplies the render loop context that the light pass
    // needs when called directly.
    Camera& camera = AddCamera(Vector3f(0, 0, 0), kBackground);
    camera.SetRenderingPath(kRenderPathPrePass);
    // What stands for no light depends on the buffer: white without HDR and black with it. The
    // base of the accumulated light therefore has to match the mode the final pass reads.
    struct Case { bool hdr; Pixel expected; };
    for (const Case& c : {Case{false, {255, 255, 255, 255}}, Case{true, {0, 0, 0, 0}}})
    {
        // An empty light list with zeroed layers is the whole input: no light is on screen, and
        // yet a usable buffer has to come back, because the final pass still samples one.
        ActiveLights none;
        LightingLayers layers;
        layers.Fill(0);
        MinMaxAABB receivers;
        DeferredLightingSetup setup;
        setup.context = &camera.GetRenderLoop().context;
        setup.lights = &none;
        setup.layers = &layers;
        setup.receiverBounds = &receivers;
        setup.hdr = c.hdr;
        // The buffer returned is a pooled one that now belongs to the caller, who must give it
        // back with ReleaseTempBuffer.
        RenderTexture* buffer = RenderDeferredLights(setup);
        ASSERT_NE(buffer, nullptr) << "hdr " << c.hdr;
        EXPECT_EQ(buffer->GetWidth(), 16);
        EXPECT_EQ(buffer->GetHeight(), 16);
        RenderTexture::SetActive(buffer);
        Pixel p{};
        // Reads a single pixel at the middle of the 16 by 16 buffer, so p must have the layout of
        // the four bytes captured.
        m_Device->CaptureScreenshot(8, 8, 1, 1, reinterpret_cast<uint8_t*>(&p));
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(p, c.expected) << (c.hdr ? "black in high dynamic range" : "white otherwise");
        GetRenderBufferManager().ReleaseTempBuffer(buffer);
    }
}

TEST_P(RenderPathTestOnEachDevice, TwoObjectsSharingAMaterialAcrossLightmapsEachShowTheirOwnInTheDeferredLightingFinalPass)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    // Two squares share one material and differ in their lightmap index. If the final pass set the
    // lightmap once per material and not per object, both would show the same atlas colour.
    UseBuiltinLightShaders(true, true);
    // The final pass shows the object's lightmap; the base pass writes a normal.
    const char* const kVertexOnly = "#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n";
    // The two passes are found by their LightMode tags. The final pass ignores light and normals
    // and outputs the bound lightmap at its middle, so the colour on screen names the atlas that
    // was bound. Alpha is forced to 1 for the exact pixel comparison.
    const std::string shader = std::string("Shader \"Test/Lightmapped\" {\nSubShader {\n") +
        "Pass { Cull Off Tags { \"LightMode\"=\"PrePassBase\" }\nProgram \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n" + kVertexOnly +
        "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(0.5, 0.5, 0.0, 0.0); }\n#endif\n\" } }\n}\n"
        "Pass { Cull Off Tags { \"LightMode\"=\"PrePassFinal\" }\nProgram \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n" + kVertexOnly +
        "#ifdef FRAGMENT\nuniform sampler2D orlim_Lightmap;\nvoid main() { gl_FragColor = vec4(texture2D(orlim_Lightmap, vec2(0.5)).rgb, 1.0); }\n#endif\n"
        "\" } }\n}\n}\n}\n";
    // Two atlases, one red and one green.
    dynamic_array<LightmapData> atlases;
    for (const ColorRGBA32& colour : {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255)})
    {
        Texture2D* atlas = Produce<Texture2D>();
        atlas->Reset();
        ASSERT_TRUE(atlas->InitTexture(2, 2, kTexFormatRGBA32, 0));
        // The texels of an atlas are all one colour, so sampling at 0.5, where the four meet,
        // gives that colour unmixed under any filter.
        const std::vector<ColorRGBA32> texels(4, colour);
        atlas->SetPixels32(0, texels.data(), 4);
        atlas->Apply(false, false);
        m_Assets.push_back(atlas);
        LightmapData data;
        data.m_Lightmap = atlas;
        atlases.push_back(data);
    }
    LightmapSettings* lightmaps = Produce<LightmapSettings>();
    lightmaps->Reset();
    // The order of the array gives the indices used below: 0 is the red atlas and 1 the green.
    lightmaps->SetLightmaps(atlases);
    SetManagerPtrInContext(kLightmapSettingsSlot, lightmaps);

    Camera& camera = AddCamera(Vector3f(0, 0, 0), kBackground);
    camera.SetRenderingPath(kRenderPathPrePass);
    Orlim::Material& shared = NewMaterial(NewShader(shader), ColorRGBAf(1, 1, 1, 1));
    Mesh& square = NewSquare(2.0f);
    MeshRenderer& left = AddMeshRenderer(Vector3f(-3, 0, 10), square, shared);
    MeshRenderer& right = AddMeshRenderer(Vector3f(3, 0, 10), square, shared);
    left.SetLightmapIndexInt(0, kStaticLightmap);
    right.SetLightmapIndexInt(1, kStaticLightmap);
    ASSERT_EQ(camera.CalculateRenderingPath(), kRenderPathPrePass) << "the device runs the path";
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    // Three units either side of the middle at 10 units: about 15 pixels at this view.
    EXPECT_EQ(At(pixels, kW / 2 - 15, kH / 2), (Pixel{255, 0, 0, 255})) << "the left object's own atlas";
    EXPECT_EQ(At(pixels, kW / 2 + 15, kH / 2), (Pixel{0, 255, 0, 255})) << "the right object's own atlas";

    // The objects that refer to the lightmaps go first, then the slot is emptied, and then the
    // settings are destroyed, so no step leaves a pointer to something already gone.
    ClearScene();
    SetManagerPtrInContext(kLightmapSettingsSlot, nullptr);
    DestroySingleObject(lightmaps);
}

TEST_P(RenderPathTestOnEachDevice, ADirectionalLightsCookieLeavesTheWallDarkWhereItsAlphaIsZeroOnEitherDeferredPath)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    // Transparent on its left half: the sun along +Z lets no light through left of x = 0.
    Texture2D* cookie = HalfClearCookie();
    ASSERT_NE(cookie, nullptr);
    UseBuiltinLightShaders(true, true);
    for (int path : {kRenderPathDeferred, kRenderPathPrePass})
    {
        SCOPED_TRACE(testing::Message() << "path " << path);
        Camera& camera = AddCamera(Vector3f(0, 0, 0), kBackground);
        camera.SetRenderingPath(path);
        AddWall();
        // A directional light has no distance to scale its cookie by, so the cookie size sets it:
        // u = 0.5 + x / 8 about the light's own position. That puts u = 0.5, where the cookie
        // turns opaque, at x = 0.
        Light& sun = m_Lights.AddLight(kLightDirectional, Vector3f(0, 0, 0), 10.0f);
        sun.SetColor(ColorRGBAf(1, 1, 1, 1));
        sun.SetIntensity(1.0f);
        sun.SetCookieSize(8.0f);
        sun.SetCookie(cookie);
        RenderFrame(camera);
        const std::vector<Pixel> pixels = ReadBack();
        // Wall x = -2 and x = +2: cookie u of 0.25 and 0.75.
        const Pixel covered = At(pixels, 37, kH / 2), open = At(pixels, 59, kH / 2);
        EXPECT_LT(Brightness(covered), 100) << "ambient alone under the cookie's clear half";
        EXPECT_GT(Brightness(open), Brightness(covered) + 300) << "the sun through the opaque half";
        ClearScene();
    }
}

// A cookie tiled finely over the wall would sample a small mip level; the light draw samples
// its top level. Only the top level of this cookie lets light through.
TEST_F(RenderPathTest, AFinelyTiledCookieIsSampledFromItsTopLevelOnEitherDeferredPath)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    Texture2D* cookie = Produce<Texture2D>();
    cookie->Reset();
    ASSERT_TRUE(cookie->InitTexture(64, 64, kTexFormatRGBA32, kTextureInitMipMap));
    m_Assets.push_back(cookie);
    // Fills the full chain, from 64 at level 0 down to 1 at level 6. White with zero alpha below
    // the top makes a wrong level show up as a dark wall, not as a slightly wrong shade.
    for (int level = 0, size = 64; size >= 1; ++level, size /= 2)
    {
        const std::vector<ColorRGBA32> texels(size_t(size * size), ColorRGBA32(255, 255, 255, level == 0 ? 255 : 0));
        cookie->SetPixels32(level, texels.data(), size * size);
    }
    cookie->Apply(false, false);
    UseBuiltinLightShaders(true, true);
    for (int path : {kRenderPathDeferred, kRenderPathPrePass})
    {
        SCOPED_TRACE(testing::Message() << "path " << path);
        Camera& camera = AddCamera(Vector3f(0, 0, 0), kBackground);
        camera.SetRenderingPath(path);
        AddWall();
        Light& sun = m_Lights.AddLight(kLightDirectional, Vector3f(0, 0, 0), 10.0f);
        sun.SetColor(ColorRGBAf(1, 1, 1, 1));
        sun.SetIntensity(1.0f);
        // About 32 cookie texels a pixel: the fifth mip level without a bias.
        sun.SetCookieSize(0.36f);
        sun.SetCookie(cookie);
        RenderFrame(camera);
        const std::vector<Pixel> pixels = ReadBack();
        // The top level is opaque all over, so the column doesn't matter as long as it lies on the
        // wall. Ambient alone would give about 61, far below 300.
        EXPECT_GT(Brightness(At(pixels, kW / 2 + 10, kH / 2)), 300) << "the sun through the cookie's opaque top level";
        ClearScene();
    }
}

TEST_P(RenderPathTestOnEachDevice, ASpotLightsCookieLeavesItsHalfOfTheLitAreaDarkWhereItsAlphaIsZeroOnEitherDeferredPath)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    // Transparent on its left half, like the sun's cookie above.
    Texture2D* cookie = HalfClearCookie();
    ASSERT_NE(cookie, nullptr);
    UseBuiltinLightShaders(true, true);
    for (int path : {kRenderPathDeferred, kRenderPathPrePass})
    {
        // The cookie goes first, so a plain spot that still had the previous cookie bound would
        // show a dark left half and fail.
        for (bool withCookie : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "path " << path << (withCookie ? " with" : " without") << " the cookie");
            ExpectSpotOnTheWall(path, withCookie ? cookie : nullptr);
        }
    }
}

namespace
{
    // The scene drawn on this device, then on the other, then on this one again.
    class RenderPathAfterTheOtherDevice : public RenderPathTestOnEachDevice
    {
    protected:
        // Round 1 swaps the parameter for the other of the two devices; rounds 0 and 2 use it as
        // given. A device kind beyond these two would need this mapping extended.
        HeadlessDevice Device() const override
        {
            if (m_Round != 1)
                return GetParam();
            return GetParam() == HeadlessDevice::kCore ? HeadlessDevice::kLegacy : HeadlessDevice::kCore;
        }
        // Set by the test body between a TearDown and the SetUp that follows it, never while a
        // device is in use.
        int m_Round = 0;
    };
    INSTANTIATE_HEADLESS_DEVICES(RenderPathAfterTheOtherDevice);
}

// A spot without a cookie of its own shines through a plain white one, made for the first such
// spot on a device. On the next device it is made again: a spot drawn there with a half-clear
// cookie and then without one lights both halves of its cone the second time.
TEST_P(RenderPathAfterTheOtherDevice, APlainSpotAfterACookedOneLightsItsWholeConeOnEveryDevice)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round == 1 ? "on the other device" : round == 0 ? "on this device" : "on this device again");
        if (round > 0)
        {
            // The fixture is taken down and set up by hand to change devices inside one test. The
            // round changes between the two calls, so the old device is still torn down as itself.
            // The framework's own TearDown then pairs with the last SetUp.
            TearDown();
            m_Round = round;
            SetUp();
            ASSERT_NE(m_Device, nullptr);
        }
        // Made again in each round, because the previous one belonged to the fixture state and
        // device just torn down.
        Texture2D* cookie = HalfClearCookie();
        ASSERT_NE(cookie, nullptr);
        UseBuiltinLightShaders(true, true);
        // The order is the point: a plain spot drawn after a cooked one would show a dark left
        // half if the earlier cookie, or a white one from another device, were used in its place.
        for (bool withCookie : {true, false})
        {
            SCOPED_TRACE(withCookie ? "with the cookie" : "without the cookie");
            ExpectSpotOnTheWall(kRenderPathDeferred, withCookie ? cookie : nullptr);
        }
    }
}

namespace
{
    // A spot light beside the camera shines along +Z past a cube onto a wall behind it;
    // the cube's shadow falls on the wall just right of the cube's silhouette.
    class DeferredShadowTest : public RenderPathTest
    {
    protected:
        void SetUp() override
        {
            RenderPathTest::SetUp();
            if (m_Device == nullptr)
                return;
            m_Quality = Produce<QualitySettings>();
            m_Quality->Reset();
            // Leaves exactly one quality level, so index 0 is valid and is the level that
            // DrawLightPastCube edits. The shadow distance of 40 reaches well past the wall at 10.
            m_Quality->GetQualitySettingsForEditing().assign(1, QualitySettings::QualitySetting());
            m_Quality->GetQualitySettingsForEditing()[0].shadowDistance = 40.0f;
            m_Quality->GetQualitySettingsForEditing()[0].shadowResolution = 3;
            m_Quality->GetQualitySettingsForEditing()[0].pixelLightCount = 4;
            m_Quality->SetStoredCurrentIndex(0);
            SetManagerPtrInContext(kQualitySettingsSlot, m_Quality);
            // A directional light's map is collected into screen space by the built-in collector.
            m_Mapper = Produce<ScriptMapper>();
            SetManagerPtrInContext(kScriptMapperSlot, m_Mapper);
            // Just the collector is registered, picked by its resource name. The mapper is already
            // in its slot, and the shader is built from the built-in source.
            for (const BuiltinShaderSource& source : GetBuiltinShaderSources())
                if (std::string(source.resourceName) == "Internal-PrePassCollectShadows.shader")
                    m_Mapper->AddShader(NewShader(source.source));
        }

        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                // The mirror of SetUp: each slot is emptied before its object is destroyed, and
                // the base fixture goes last because it holds the device.
                SetManagerPtrInContext(kScriptMapperSlot, nullptr);
                DestroySingleObject(m_Mapper);
                SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
                DestroySingleObject(m_Quality);
            }
            RenderPathTest::TearDown();
        }

        // Brightness of two wall points on the middle row, one behind the cube as the light sees
        // it and one clear of it.
        struct Row
        {
            int shadowed, open;
        };

        // Draws one light past the cube and returns both brightnesses. It leaves the scene
        // standing, so the caller must call ClearScene before the next draw. As it returns a value
        // it can't use ASSERT, so a wrong path is reported and the drawing goes on.
        Row DrawLightPastCube(int path, int type, int lightShadows, int shadowQuality)
        {
            m_Quality->GetQualitySettingsForEditing()[0].shadows = shadowQuality;
            UseBuiltinLightShaders(true, true);
            Camera& camera = AddCamera(Vector3f(0, 0, 0), kBackground);
            camera.SetRenderingPath(path);
            EXPECT_EQ(camera.CalculateRenderingPath(), path) << "the device runs the path";
            Mesh& wall = NewSquare(8.0f);
            const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
            wall.SetNormals(normals, 4);
            Orlim::Material& material = NewMaterial(NewShader(RenderPathSurfaceShader(true, true)), ColorRGBAf(0.8f, 0.8f, 0.8f, 1));
            AddMeshRenderer(Vector3f(0, 0, 10), wall, material);
            AddMeshRenderer(Vector3f(-1, 0, 6), NewCube(1.0f), material);
            // The sun shines along +Z turned a little towards +X, so the shadow lands in the same place.
            const Quaternionf rotation = type == kLightDirectional ? AxisAngleToQuaternion(Vector3f(0, 1, 0), Deg2Rad(12.0f)) : Quaternionf::identity();
            // From (-1, 0.5) the same corner is 1 unit across in 4.5 ahead. Over the 9.5 units to
            // the wall that grows to 2.1, so the shadow ends at about x = 1.1, near column 54.
            Light& light = m_Lights.AddLight(LightType(type), Vector3f(-1, 0, 0.5f), 30.0f, rotation);
            light.SetSpotAngle(90.0f);
            light.SetColor(ColorRGBAf(1, 1, 1, 1));
            light.SetIntensity(1.0f);
            light.SetShadows(lightShadows);
            RenderFrame(camera);
            const std::vector<Pixel> pixels = ReadBack();
            return {Brightness(At(pixels, kShadowedX, kH / 2)), Brightness(At(pixels, kOpenX, kH / 2))};
        }

        // The cube's lit face ends at column 47; its shadow covers about 48 to 53.
        static const int kShadowedX = 50, kOpenX = 58;
        QualitySettings* m_Quality = nullptr;
        ScriptMapper* m_Mapper = nullptr;
    };
}

namespace
{
    // A headset whose culling view is the camera's own pose and whose eyes look from half a
    // unit to either side.
    class SideBySideHeadset : public StubVRDevice
    {
    public:
        SideBySideHeadset()
        {
            shouldVsync = false;
            // The camera stands at the origin looking along +Z, while view space looks along -Z,
            // so its view matrix is just a flip of z. A camera placed anywhere else would no
            // longer match this headset.
            m_Centre.SetScale(Vector3f(1, 1, -1));
            m_Projection.SetPerspective(60.0f, float(kW) / float(kH), 0.3f, 100.0f);
        }
        static Matrix4x4f Eye(const Matrix4x4f& centre, float x)
        {
            // The shift is applied after the centre view, that is in view space, and moves the
            // world the opposite way to the eye: an eye at -0.5 shifts everything by +0.5.
            Matrix4x4f shift;
            shift.SetTranslate(Vector3f(-x, 0, 0));
            return shift * centre;
        }
        void GetRenderingParameters(StereoscopicEye eye, Matrix4x4f& view, Matrix4x4f& projection, float& fieldOfView, float& aspect) override
        {
            view = Eye(m_Centre, eye == kStereoscopicEyeLeft ? -0.5f : 0.5f);
            projection = m_Projection;
            fieldOfView = 60.0f;
            aspect = float(kW) / float(kH);
        }
        void GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation) override
        {
            view = m_Centre;
            projection = m_Projection;
            // The distance between the eyes, from -0.5 to +0.5. It has to agree with
            // GetRenderingParameters above.
            separation = 1.0f;
        }

        Matrix4x4f m_Centre;
        Matrix4x4f m_Projection;
    };

    // The camera's view each time a light's shadow casters are drawn.
    const Camera* s_ShadowCamera = nullptr;
    std::vector<Matrix4x4f> s_ViewsWhileCastersDraw;
    void RecordViewWhileCastersDraw(const IndexList*, const RendererCullData*)
    {
        // Copies the matrix at the moment the casters are drawn, since the camera's view changes
        // from eye to eye and is restored afterwards.
        if (s_ShadowCamera != nullptr)
            s_ViewsWhileCastersDraw.push_back(s_ShadowCamera->GetWorldToCameraMatrix());
    }

}

namespace
{
class DeferredShadowTestOnEachDevice : public OnEachHeadlessDevice<DeferredShadowTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(DeferredShadowTestOnEachDevice);
}

// A stereo camera draws one shadow map for both eyes, fitted to the culling view that covers
// them.
TEST_P(DeferredShadowTestOnEachDevice, AStereoCamerasOneShadowMapIsFittedToTheCullingViewCoveringBothEyes)
{
    m_Quality->GetQualitySettingsForEditing()[0].shadows = 2;
    UseBuiltinLightShaders(true, true);
    Camera& camera = AddCamera(Vector3f(0, 0, 0), kBackground);
    camera.SetRenderingPath(kRenderPathForward);
    Mesh& wall = NewSquare(8.0f);
    const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
    wall.SetNormals(normals, 4);
    Orlim::Material& material = NewMaterial(NewShader(RenderPathSurfaceShader(true, true)), ColorRGBAf(0.8f, 0.8f, 0.8f, 1));
    AddMeshRenderer(Vector3f(0, 0, 10), wall, material);
    AddMeshRenderer(Vector3f(-1, 0, 6), NewCube(1.0f), material);
    Light& light = m_Lights.AddLight(kLightDirectional, Vector3f(-1, 0, 0.5f), 30.0f, AxisAngleToQuaternion(Vector3f(0, 1, 0), Deg2Rad(12.0f)));
    light.SetColor(ColorRGBAf(1, 1, 1, 1));
    light.SetShadows(2);

    SideBySideHeadset headset;
    // Declared after the headset, so it is destroyed first and the device is no longer active when
    // the headset itself goes.
    ScopedVRDevice active(headset);
    ASSERT_TRUE(camera.GetStereoEnabled());
    s_ShadowCamera = &camera;
    // The vector outlives a single test, so entries from an earlier device's run have to go before
    // counting.
    s_ViewsWhileCastersDraw.clear();
    GlobalCallbacks::Get().afterShadowCullingOutputReady.Register(&RecordViewWhileCastersDraw);
    // Brings the newly added renderers up to date, as RenderStereo is called directly here without
    // RenderFrame.
    Renderer::UpdateAllRenderersInternal();
    camera.RenderStereo(2);
    // Unregistered before the checks, because a failing ASSERT would leave the test early with the
    // callback still in place.
    GlobalCallbacks::Get().afterShadowCullingOutputReady.Unregister(&RecordViewWhileCastersDraw);
    s_ShadowCamera = nullptr;

    ASSERT_EQ(s_ViewsWhileCastersDraw.size(), 1u) << "one map, drawn for the first eye and kept for the second";
    // The left eye's view differs from the centre by half a unit in x, enough for the comparison
    // to tell which of the two the map was fitted to.
    EXPECT_TRUE(CompareApproximately(s_ViewsWhileCastersDraw[0], headset.m_Centre)) << "fitted to the culling view, not the left eye's";
    EXPECT_TRUE(camera.IsImplicitWorldToCameraMatrix()) << "the camera's own matrices come back after the eyes";
}

TEST_P(DeferredShadowTestOnEachDevice, ACubesShadowDarkensTheWallBehindItOnlyForAShadowedLightWithShadowsOn)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    // A shadow is expected when the light asks for one and the quality level allows it. The cases
    // switch off one side at a time, and one pairs a soft light with hard-only quality, where a
    // shadow must still fall.
    struct Case
    {
        int path, type, lightShadows, quality;
        bool dark;
    };
    const int deferred = kRenderPathDeferred, prePass = kRenderPathPrePass;
    const Case cases[] = {
        {deferred, kLightSpot, kShadowHard, QualitySettings::kShadowsAll, true},
        {deferred, kLightSpot, kShadowSoft, QualitySettings::kShadowsHardOnly, true},
        {deferred, kLightSpot, kShadowNone, QualitySettings::kShadowsAll, false},
        {deferred, kLightSpot, kShadowHard, QualitySettings::kShadowsDisable, false},
        {deferred, kLightPoint, kShadowHard, QualitySettings::kShadowsAll, true},
        {deferred, kLightPoint, kShadowNone, QualitySettings::kShadowsAll, false},
        {deferred, kLightDirectional, kShadowHard, QualitySettings::kShadowsAll, true},
        {deferred, kLightDirectional, kShadowNone, QualitySettings::kShadowsAll, false},
        {prePass, kLightSpot, kShadowHard, QualitySettings::kShadowsAll, true},
        {prePass, kLightSpot, kShadowNone, QualitySettings::kShadowsAll, false},
        {prePass, kLightPoint, kShadowHard, QualitySettings::kShadowsAll, true},
        {prePass, kLightDirectional, kShadowHard, QualitySettings::kShadowsAll, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "path " << c.path << " light " << c.type << " shadows " << c.lightShadows << " quality " << c.quality);
        const Row row = DrawLightPastCube(c.path, c.type, c.lightShadows, c.quality);
        EXPECT_GT(row.open, 200) << "the spot lights the open wall";
        // Dark means at most half of the open wall and lit means over three quarters, so a
        // half-hearted shadow between the two fails either way. Ambient alone is about 61, which
        // is under half of the 200 or more required of the open column.
        if (c.dark)
            EXPECT_LE(2 * row.shadowed, row.open) << "shadowed " << row.shadowed << " open " << row.open;
        else
            EXPECT_GT(4 * row.shadowed, 3 * row.open) << "lit " << row.shadowed << " open " << row.open;
        // Checked while the scene still exists, so buffers must have been returned by the frame
        // itself and not by the clean-up.
        EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0) << "every shadow map went back to the pool";
        ClearScene();
    }
}
