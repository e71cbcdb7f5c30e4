// Cameras culling and rendering real mesh renderers through the render loop on the
// headless devices, read back pixel by pixel.

#include <gtest/gtest.h>
#include <chrono>
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/ObjectModelStartup.h"

using namespace RenderLoopTesting;

namespace
{
    // GoogleTest runs SetUp once before the first test and TearDown once after the last. The
    // registration below happens during static initialisation, and GoogleTest owns and deletes the
    // object passed to it.
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            // The object model comes up first and the job system second; TearDown takes them down
            // in the opposite order.
            StartObjectModel();
            CreateJobSystem();
        }
        void TearDown() override
        {
            // The job system goes while the classes still exist, so no job system outlives the
            // object model it was started on.
            DestroyJobSystem();
            Object::CleanupAllClasses();
        }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    const ColorRGBAf kBlue(0, 0, 1, 1), kGreen(0, 1, 0, 1), kRed(1, 0, 0, 1), kWhite(1, 1, 1, 1);
    // These are the 8-bit read-back forms of the colours above, 1.0 becoming 255. A colour changed
    // there needs its pixel changed here, because the tests draw with one and compare with the
    // other.
    const Pixel kBluePixel = {0, 0, 255, 255}, kGreenPixel = {0, 255, 0, 255}, kRedPixel = {255, 0, 0, 255};
    const Pixel kWhitePixel = {255, 255, 255, 255};

    // The picture is 32 by 32, so pixel coordinates run from 0 to 31 and (16, 16) lies next to the
    // exact centre. The coordinates and tolerances in the tests below depend on this size.
    class CameraRenderTest : public SceneTest<32, 32>
    {
    protected:
        // A skybox component on the camera's game object drawing the material.
        Skybox& AddSkybox(Camera& camera, Orlim::Material& material)
        {
            // The component joins the camera's game object before it is given its material and
            // enabled. The camera then finds the sky through that object, with no call on the
            // camera itself.
            Skybox* skybox = Produce<Skybox>();
            camera.GetGameObject().AddComponentInternal(skybox);
            skybox->SetMaterial(&material);
            skybox->SetEnabled(true);
            return *skybox;
        }
    };
}
namespace
{
// Wraps the fixture so that a TEST_P body runs once for each headless device the macro below
// instantiates. A body must therefore hold for all of those devices.
class CameraRenderTestOnEachDevice : public OnEachHeadlessDevice<CameraRenderTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(CameraRenderTestOnEachDevice);
}


TEST_P(CameraRenderTestOnEachDevice, TheCameraClearsToItsBackgroundAndDrawsTwoBatchableSquaresInOneBatch)
{
    // The camera stands 5 units in front of the plane z = 0 and looks along +Z. The squares' pixel
    // positions below follow from that distance.
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    Shader& shader = NewShader(SolidShader("Test/Solid"));
    // Both squares share this one material and one mesh, which is what lets them go into a single
    // batch. The next test gives each object its own material and gets no batch.
    Orlim::Material& material = NewMaterial(shader, kGreen);
    Mesh& square = NewSquare(0.5f);
    AddMeshRenderer(Vector3f(-1, 0, 0), square, material);
    AddMeshRenderer(Vector3f(1, 0, 0), square, material);

    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    EXPECT_EQ(At(pixels, 0, 0), kBluePixel) << "the clear colour in a corner";
    EXPECT_EQ(At(pixels, 31, 31), kBluePixel);
    // With a half size of 0.5 a square reaches about 2.8 pixels from its centre. The left one ends
    // near column 13 and the right one starts near column 19, so column 16 shows the clear colour.
    EXPECT_EQ(At(pixels, 16, 16), kBluePixel) << "the gap between the squares";
    // At 5 units with a 60 degree view one unit is about 5.5 pixels: the squares' centres
    // are 5.5 pixels left and right of the middle.
    EXPECT_EQ(At(pixels, 10, 16), kGreenPixel) << "left square";
    EXPECT_EQ(At(pixels, 21, 16), kGreenPixel) << "right square";
    // The counters belong to the camera's render loop and are read after the frame they describe.
    // Batched objects and single draws are counted apart, so an object drawn alone would show in
    // singleDraws.
    const RenderLoopStats& stats = camera.GetRenderLoop().context.stats;
    EXPECT_EQ(stats.batches, 1) << "both squares in one multi-draw";
    EXPECT_EQ(stats.batchedObjects, 2);
    EXPECT_EQ(stats.singleDraws, 0);
}

TEST_P(CameraRenderTestOnEachDevice, ObjectsWithDifferentMaterialsAreDrawnOneByOneAndTheNearerWins)
{
    // The near square at z = 0 is 5 units away and the far one at z = 1 is 6 units away, so their
    // sizes on screen differ.
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    Shader& shader = NewShader(SolidShader("Test/Solid"));
    Mesh& square = NewSquare(1.0f);
    // The red square is nearer: depth testing keeps it whatever the drawing order.
    AddMeshRenderer(Vector3f(0, 0, 1), square, NewMaterial(shader, kGreen));
    // A second material on the same shader is enough to keep the two objects out of one batch, as
    // the counters at the end confirm.
    AddMeshRenderer(Vector3f(0.5f, 0, 0), square, NewMaterial(shader, kRed));

    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    // Both squares cover this pixel. The near one spans about columns 13 to 24: its centre is 0.5
    // * 5.5 = 2.8 pixels right of the middle and its half width is 5.5.
    EXPECT_EQ(At(pixels, 17, 16), kRedPixel);
    // At 6 units one unit is about 4.6 pixels, so the far square spans roughly columns 11 to 20.
    // Column 12 is inside it but just left of the near square.
    EXPECT_EQ(At(pixels, 12, 16), kGreenPixel) << "the far square shows left of the near one";
    const RenderLoopStats& stats = camera.GetRenderLoop().context.stats;
    EXPECT_EQ(stats.batches, 0);
    EXPECT_EQ(stats.singleDraws, 2);
}

TEST_P(CameraRenderTestOnEachDevice, ClearFlagsDecideWhatThePreviousPictureKeeps)
{
    // The corner is never covered by the square, so it shows what the clear did: blue if the
    // camera cleared the colour, red if the earlier picture stayed.
    struct Case { uint32_t clearFlags; Pixel corner; };
    const Case cases[] = {
        {2, kBluePixel},  // solid colour
        {1, kBluePixel},  // skybox without any sky material: a full clear
        {3, kRedPixel},   // depth only
        {4, kRedPixel},   // nothing
    };
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    Shader& shader = NewShader(SolidShader("Test/Solid"));
    // The square covers the middle and leaves the corners free, so one picture shows both the
    // clear and the drawing.
    AddMeshRenderer(Vector3f(0, 0, 0), NewSquare(0.5f), NewMaterial(shader, kGreen));
    for (const Case& c : cases)
    {
        camera.SetClearFlags(c.clearFlags);
        // Paints the picture the camera may or may not keep, afresh for each case. The depth of 1
        // matters for flags 4: the camera clears nothing there, and the square still has to pass
        // the depth test.
        m_Device->Clear(7, kRed, 1.0f, 0);
        RenderFrame(camera);
        const std::vector<Pixel> pixels = ReadBack();
        EXPECT_EQ(At(pixels, 0, 0), c.corner) << "clear flags " << c.clearFlags;
        // The square has to appear under all four flags, so a corner of the right colour can't
        // come from a frame that drew nothing.
        EXPECT_EQ(At(pixels, 16, 16), kGreenPixel) << "clear flags " << c.clearFlags;
    }
}

TEST_P(CameraRenderTestOnEachDevice, ASkyboxComponentDrawsItsSkyBehindTheObjects)
{
    // The last argument is the clear flags value 1, the skybox case of the test above. The blue
    // background should show only when no sky material is found.
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue, 1);
    Shader& shader = NewShader(SolidShader("Test/Solid"));
    AddMeshRenderer(Vector3f(0, 0, 0), NewSquare(0.5f), NewMaterial(shader, kGreen));
    // ZWrite Off keeps the sky out of the depth buffer, so it can't hide the square whatever the
    // depth of its own geometry.
    Shader& skyShader = NewShader(SolidShader("Test/Sky", "ZWrite Off", "Tags { \"Queue\"=\"Background\" }"));
    Orlim::Material& sky = NewMaterial(skyShader, kWhite);

    Skybox* skybox = Produce<Skybox>();
    camera.GetGameObject().AddComponentInternal(skybox);
    skybox->SetMaterial(&sky);
    skybox->SetEnabled(true);
    // The camera reports the material of the enabled component on its own game object. Nothing was
    // set on the camera.
    EXPECT_EQ(camera.GetSkyboxMaterial(), &sky);

    RenderFrame(camera);
    std::vector<Pixel> pixels = ReadBack();
    EXPECT_EQ(At(pixels, 0, 0), kWhitePixel) << "the sky around the object";
    EXPECT_EQ(At(pixels, 31, 0), kWhitePixel);
    EXPECT_EQ(At(pixels, 16, 16), kGreenPixel) << "the object in front of the sky";
    // The solid shader has one pass, which selects the sphere geometry. A material with six passes
    // is drawn as six faces instead, as a later test shows.
    EXPECT_EQ(SkyboxGenerator::GetCubemapSkyboxVertexCount(), 5040) << "one pass, not six: the sphere";

    // Disabling the component is enough to lose the sky; its material stays set. The camera keeps
    // clear flags 1, which without a material means a full clear to the background.
    skybox->SetEnabled(false);
    EXPECT_EQ(camera.GetSkyboxMaterial(), nullptr);
    RenderFrame(camera);
    pixels = ReadBack();
    EXPECT_EQ(At(pixels, 0, 0), kBluePixel) << "a disabled skybox leaves the camera without a sky";
    // The sky's vertex buffers are reached through static functions and don't belong to the scene,
    // so the test gives them back itself while the device that made them is still there.
    SkyboxGenerator::ReleaseSkyboxVertexBuffers();
}

// The sky's buffers were made on the first device and nobody released them before it
// went: the device made after it draws the sky with buffers of its own.
TEST_P(CameraRenderTestOnEachDevice, ASkyIsDrawnOnADeviceMadeAfterTheOneItWasFirstDrawnOnWent)
{
    // The first turn draws on the device the fixture made, the second on one made in the middle of
    // the test. Both turns run the same drawing and the same checks.
    for (int device = 0; device < 2; ++device)
    {
        if (device == 1)
        {
            // Runs the fixture's own teardown and setup by hand. The sky's buffers are
            // deliberately not released first, so the generator still remembers buffers of a
            // device that is gone.
            TearDown();
            // The lists are emptied so that the second scene starts without pointers to objects of
            // the first.
            m_GameObjects.clear();
            m_Assets.clear();
            SetUp();
            // The fixture's device pointer can be null after SetUp, and everything below uses it.
            ASSERT_NE(m_Device, nullptr);
        }
        Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue, 1);
        Shader& skyShader = NewShader(SolidShader("Test/Sky", "ZWrite Off", "Tags { \"Queue\"=\"Background\" }"));
        AddSkybox(camera, NewMaterial(skyShader, kWhite));
        // With a sky present the camera may leave the colour uncleared. Starting from red means a
        // sky that failed to draw can't pass as white.
        m_Device->Clear(7, kRed, 1.0f, 0);
        RenderFrame(camera);
        const std::vector<Pixel> pixels = ReadBack();
        EXPECT_EQ(At(pixels, 0, 0), kWhitePixel) << "device " << device;
        EXPECT_EQ(At(pixels, 16, 16), kWhitePixel) << "device " << device;
    }
    // Releases what the second device made. Only the change of device above is meant to happen
    // with the buffers still in place.
    SkyboxGenerator::ReleaseSkyboxVertexBuffers();
}

TEST_P(CameraRenderTestOnEachDevice, AForwardPassWithoutShadowsStillGivesShadersTheShadowFadeCentreAndType)
{
    // Non-zero x and y values let the checks tell the camera's position from a centre left at the
    // origin.
    Camera& camera = AddCamera(Vector3f(1, 2, -5), kBlue);
    camera.SetRenderingPath(kRenderPathForward);
    AddMeshRenderer(Vector3f(1, 2, 0), NewSquare(0.5f), NewMaterial(NewShader(SolidShader("Test/Solid")), kGreen));
    QualitySettings* quality = Produce<QualitySettings>();
    quality->Reset();
    // Leaves exactly one quality level, so that index 0, chosen below, is valid and is the level
    // whose shadow distance and projection the test edits.
    quality->GetQualitySettingsForEditing().assign(1, QualitySettings::QualitySetting());
    quality->GetQualitySettingsForEditing()[0].shadowDistance = 40.0f;
    quality->SetStoredCurrentIndex(0);
    // The render finds the quality settings through this slot of the manager context. The test
    // owns the object and has to empty the slot before destroying it.
    SetManagerPtrInContext(kQualitySettingsSlot, quality);
    // The 60 degree camera looks along +Z: a stable fit's sphere is 0.4 (1 - 60/180) of the
    // distance ahead of it; a close fit keeps the camera's position.
    struct Case { int projection; float z, type; };
    // For the stable fit the offset is 0.4 * (1 - 60/180) * 40 = 10.67, so the centre's z is -5 +
    // 10.67 = 5.67 and the type is 1. For the close fit z stays -5 and the type is 0.
    const Case kCases[] = {{1, -5.0f + 0.4f * (2.0f / 3.0f) * 40.0f, 1.0f}, {0, -5.0f, 0.0f}};
    BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
    for (const Case& c : kCases)
    {
        quality->GetQualitySettingsForEditing()[0].shadowProjection = c.projection;
        // Overwrites the parameter with a value neither case expects. Otherwise a render that set
        // nothing could pass on what an earlier frame left.
        builtins.SetVectorParam(kShaderVecShadowFadeCenterAndType, Vector4f(9, 9, 9, 9));
        RenderFrame(camera);
        EXPECT_EQ(At(ReadBack(), 16, 16), kGreenPixel);
        const Vector4f& centre = builtins.GetVectorParam(kShaderVecShadowFadeCenterAndType);
        EXPECT_FLOAT_EQ(centre.x, 1.0f) << c.projection;
        EXPECT_FLOAT_EQ(centre.y, 2.0f) << c.projection;
        // This value comes out of several float operations that may round differently from the
        // expression in the table, so it gets a tolerance.
        EXPECT_NEAR(centre.z, c.z, 1e-4f) << c.projection;
        EXPECT_EQ(centre.w, c.type) << c.projection;
    }
    // The slot is emptied first, so the context never points at a destroyed manager.
    SetManagerPtrInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
}

TEST_P(CameraRenderTestOnEachDevice, TheTimeAClearTakesIsAddedToTheFrameStatisticsWhileTheyAreGathered)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    // Starts the counters from zero, so that the first check can demand exactly 0.
    stats.ResetFrame();
    m_Device->Clear(7, kRed, 1.0f, 0);
    camera.Clear();
    EXPECT_EQ(stats.GetClientStats().clearTime, 0) << "not gathering";
    // The picture did turn from red to blue: the clear took place and only its time went
    // unrecorded.
    EXPECT_EQ(At(ReadBack(), 0, 0), kBluePixel);

    m_Device->BeginFrameStats();
    // Read after gathering begins and before the first clear, so the interval encloses both clears
    // and bounds their sum from above.
    const auto start = std::chrono::steady_clock::now();
    camera.Clear();
    // Has to be read between the two clears, since the counter holds a running sum. If the clears
    // took 300 and 200 ns, this is 300 and the later reading is 500.
    const int64_t first = stats.GetClientStats().clearTime;
    // The clear without a sky is a separate entry point, and its time has to reach the same
    // counter.
    camera.ClearNoSkybox(false);
    const int64_t elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    const int64_t both = stats.GetClientStats().clearTime;
    m_Device->EndFrameStats();
    EXPECT_GT(first, 0);
    EXPECT_GT(both, first) << "each clear adds its own";
    EXPECT_LE(both, elapsed) << "host-clock nanoseconds, within the time both took";
    // Leaves no gathered time behind in the device's statistics.
    stats.ResetFrame();
}

TEST_P(CameraRenderTestOnEachDevice, ASkyboxCameraClearsColourTooOnADeviceThatAsksForFullClears)
{
    // The sky writes nothing: what shows in the corner is what the clear left there.
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue, 1);
    // Blend Zero One multiplies the sky's colour by 0 and the colour already there by 1, so the
    // target stays unchanged wherever the sky is drawn.
    Shader& skyShader = NewShader(SolidShader("Test/Sky", "ZWrite Off Blend Zero One", "Tags { \"Queue\"=\"Background\" }"));
    Skybox* skybox = Produce<Skybox>();
    camera.GetGameObject().AddComponentInternal(skybox);
    skybox->SetMaterial(&NewMaterial(skyShader, kWhite));
    skybox->SetEnabled(true);
    // Without the capability the red picture survives, because the camera relies on the sky to
    // cover it. With the capability the colour is cleared to the background as well.
    const struct { bool fullClears; Pixel corner; } kCases[] = {{false, kRedPixel}, {true, kBluePixel}};
    for (const auto& c : kCases)
    {
        // The capability is changed between clears of the same camera, so it has to be read at
        // each clear and not once when the camera is made.
        gGraphicsCaps.prefersFullClearWithSkybox = c.fullClears;
        m_Device->Clear(7, kRed, 1.0f, 0);
        camera.Clear();
        EXPECT_EQ(At(ReadBack(), 0, 0), c.corner) << "full clears " << c.fullClears;
    }
    // The capabilities are global, so the changed one is set back before the next test.
    gGraphicsCaps.prefersFullClearWithSkybox = false;
}

TEST_P(CameraRenderTestOnEachDevice, ForwardCullingLeavesLightmappedShadowCastersToTheLightmapsAndHDRDeferredShadingAsksTheDevice)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    // Only the forward path should leave lightmapped shadow casters out; the vertex-lit path
    // serves as the contrast.
    const struct { RenderingPath path; bool excluded; } kCases[] = {{kRenderPathForward, true}, {kRenderPathVertex, false}};
    for (const auto& c : kCases)
    {
        camera.SetRenderingPath(c.path);
        // Fresh results for each path, so that a flag set by the forward case can't carry over to
        // the second.
        CullResults results;
        camera.Cull(results);
        EXPECT_EQ(results.sceneCullParameters.excludeLightmappedShadowCasters, c.excluded) << "path " << int(c.path);
    }

    // HDR with deferred shading where the device has every other capability it needs.
    gGraphicsCaps.hasPrePassRenderLoop = gGraphicsCaps.hasDeferredRenderLoop = true;
    // The format is the one this device names as its HDR default, so the test fits each device it
    // runs on.
    gGraphicsCaps.supportsRenderTextureFormat[m_Device->GetDefaultHDRRTFormat()] = true;
    camera.SetRenderingPath(kRenderPathDeferred);
    camera.SetHDR(true);
    // Without the capabilities set above the camera could fall back to another path, and the HDR
    // checks below would then say nothing about deferred shading.
    ASSERT_EQ(camera.CalculateRenderingPath(), kRenderPathDeferred);
    for (bool mixed : {false, true})
    {
        gGraphicsCaps.hasMixedBitDepthMRTs = mixed;
        EXPECT_EQ(camera.CalculateUsingHDR(), mixed) << "mixed bit-depth targets " << mixed;
    }
}

TEST_P(CameraRenderTestOnEachDevice, ADirectionalLightBrightensTheCubeFaceTurnedToItAndLeavesTheOtherDark)
{
    LightTestScene lights;
    // The light shines along +X: the face turned to -X is lit.
    Light& sun = lights.AddLight(kLightDirectional, Vector3f(0, 0, 0), 10.0f, AxisAngleToQuaternion(Vector3f(0, 1, 0), kPI / 2));
    sun.SetColor(ColorRGBAf(1, 1, 1, 1));
    sun.SetIntensity(1.0f);
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    Shader& shader = NewShader(LitShader("Test/Lit"));
    MeshRenderer& cube = AddMeshRenderer(Vector3f(0, 0, 0), NewCube(1.0f), NewMaterial(shader, kWhite));
    // Turned 45 degrees about Y: the camera sees the face turned to -X on its left, the one turned to +X on its right.
    static_cast<Transform*>(cube.GetGameObject().QueryComponentTransform())->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), kPI / 4));

    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    // The cube's edge nearest the camera falls on the middle of the picture, so these two pixels
    // lie on different faces.
    const Pixel left = At(pixels, 12, 16), right = At(pixels, 20, 16);
    EXPECT_EQ(At(pixels, 0, 0), kBluePixel);
    // The left face's normal is 45 degrees from the direction to the light. The cosine is 0.71,
    // and 0.71 * 255 is about 180, so the bound of 150 leaves some room.
    EXPECT_GT(int(left.r), 150) << "the face turned to the light: " << left;
    EXPECT_LT(int(right.r), 40) << "the face turned away keeps only the ambient: " << right;
    EXPECT_EQ(camera.GetRenderLoop().context.stats.singleDraws, 1);
}

namespace
{
    // The hooks are plain function pointers and carry no data, so they write to this shared
    // string. A test clears it before each render it wants to look at.
    std::string s_CallbackTrace;
    void TraceAlign() { s_CallbackTrace += "align|"; }
    void TraceCanvases() { s_CallbackTrace += "canvases|"; }
    void TraceStandalone(const Camera& camera) { s_CallbackTrace += std::string("standalone ") + camera.GetName() + "|"; }
    void TraceRender(const Camera& camera) { s_CallbackTrace += std::string("render ") + camera.GetName() + "|"; }
}

TEST_P(CameraRenderTestOnEachDevice, AScriptRenderRunsTheCanvasHooksAndItsOwnCallbacksBeforeTheRenderCallbacks)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kBlue);
    camera.GetGameObject().SetName("Eye");
    // Copies the whole set of hooks, so one assignment at the end restores those replaced here.
    const PlayerLoopCallbacks saved = gPlayerLoopCallbacks;
    gPlayerLoopCallbacks.AlignCanvasRectTransformWithCamera = &TraceAlign;
    gPlayerLoopCallbacks.WillRenderCanvases = &TraceCanvases;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeStandaloneRender.Register(&TraceStandalone);
    callbacks.beforeCameraRender.Register(&TraceRender);

    // Cleared before each render, so a trace holds that render alone and the comparison checks
    // order as well as presence.
    s_CallbackTrace.clear();
    RenderFrame(camera);
    EXPECT_EQ(s_CallbackTrace, "render Eye|") << "a frame's render";
    s_CallbackTrace.clear();
    // This entry point runs two canvas hooks and the standalone callback before the ordinary
    // render callback, which fires in both kinds of render.
    camera.StandaloneRender(Camera::kRenderFlagSetRenderTarget, nullptr, std::string());
    EXPECT_EQ(s_CallbackTrace, "align|canvases|standalone Eye|render Eye|") << "a script's render";

    // Both registrations and the hooks are global; left in place, they would go on tracing the
    // cameras of later tests.
    callbacks.beforeStandaloneRender.Unregister(&TraceStandalone);
    callbacks.beforeCameraRender.Unregister(&TraceRender);
    gPlayerLoopCallbacks = saved;
}

namespace
{
    // A six-sided sky: pass k fills its face with the k-th colour.
    std::string SixSidedSkyShader()
    {
        // The order is the pass order. The six colours all differ and none is black, the test
        // camera's background, so both a swapped face and a missing one are noticed.
        static const char* const kFaceColours[6] = {"1.0, 0.0, 0.0", "0.0, 1.0, 0.0", "0.0, 0.0, 1.0",
                                                    "1.0, 1.0, 0.0", "1.0, 0.0, 1.0", "0.0, 1.0, 1.0"};
        // Opens the Shader and SubShader blocks, the loop adds six complete passes, and the return
        // closes both blocks.
        std::string source = "Shader \"Test/SixSidedSky\" {\nSubShader { Tags { \"Queue\"=\"Background\" }\n";
        for (const char* colour : kFaceColours)
            source += std::string("Pass { Cull Off ZWrite Off\nProgram \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
                                  "#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n"
                                  "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(") + colour + ", 1.0); }\n#endif\n\" } }\n}\n";
        return source + "} }\n";
    }
}

TEST_P(CameraRenderTestOnEachDevice, ASixPassSkyDrawsFaceKWithPassKAroundTheCamera)
{
    // The camera stands at the origin and only turns. The sky is meant to surround it, so each
    // turn brings another face to the middle.
    Camera& camera = AddCamera(Vector3f(0, 0, 0), ColorRGBAf(0, 0, 0, 1), 1);
    AddSkybox(camera, NewMaterial(NewShader(SixSidedSkyShader()), kWhite));
    // Faces in pass order +Z, -Z, +X, -X, +Y, -Y; the camera looks along its transform's +Z.
    struct Case { Vector3f axis; float degrees; Pixel expected; const char* face; };
    // Row 3, for example: +90 degrees about Y turns the view from +Z to +X, the third face in pass
    // order, so pass 2 fills it with blue. About X, -90 degrees looks up to +Y.
    const Case kCases[] = {
        {Vector3f(0, 1, 0), 0, {255, 0, 0, 255}, "+Z"},   {Vector3f(0, 1, 0), 180, {0, 255, 0, 255}, "-Z"},
        {Vector3f(0, 1, 0), 90, {0, 0, 255, 255}, "+X"},  {Vector3f(0, 1, 0), -90, {255, 255, 0, 255}, "-X"},
        {Vector3f(1, 0, 0), -90, {255, 0, 255, 255}, "+Y"}, {Vector3f(1, 0, 0), 90, {0, 255, 255, 255}, "-Y"},
    };
    Transform& transform = *camera.GetGameObject().QueryComponent<Transform>();
    for (const Case& c : kCases)
    {
        transform.SetLocalRotation(AxisAngleToQuaternion(c.axis, c.degrees * kPI / 180.0f));
        RenderFrame(camera);
        // The middle of the picture looks straight along the turned axis, far from the edges where
        // neighbouring faces meet.
        EXPECT_EQ(At(ReadBack(), 16, 16), c.expected) << c.face;
    }
    SkyboxGenerator::ReleaseSkyboxVertexBuffers();
}

TEST_P(CameraRenderTestOnEachDevice, TheSkySeesTheSunsDirectionAndColourAndOnlyItsDirectionWhileTheSunIsDisabled)
{
    RenderSettings* settings = LightTestScene::Produce<RenderSettings>();
    settings->Reset();
    // The sky looks up its sun in the render settings of this slot. They are the test's own and
    // are taken out again at the end.
    SetManagerPtrInContext(kRenderSettingsSlot, settings);
    // Red the light colour, green the light position's y, blue its -z.
    const char* const kSunValuesProgram =
        "!!GLSL\n#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _LightColor0;\nuniform vec4 _WorldSpaceLightPos0;\n"
        "void main() { gl_FragColor = vec4(_LightColor0.r, _WorldSpaceLightPos0.y, -_WorldSpaceLightPos0.z, 1.0); }\n#endif\n";
    // Cull Off draws the sky whichever way its geometry is wound, and the one program text serves
    // both the vertex and the fragment stage.
    const std::string source = std::string("Shader \"Test/SunSky\" {\nSubShader { Tags { \"Queue\"=\"Background\" } Pass { Cull Off ZWrite Off\n"
                                           "Program \"vp\" { SubProgram \"opengl \" { \"") + kSunValuesProgram + "\" } }\n} } }\n";
    Camera& camera = AddCamera(Vector3f(0, 0, 0), ColorRGBAf(0, 0, 0, 1), 1);
    AddSkybox(camera, NewMaterial(NewShader(source), kWhite));
    BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();

    // What a forward light drawn before the sky left: the sky gets no light colour without a sun.
    builtins.SetVectorParam(kShaderVecForwardLightColor, Vector4f(1, 1, 1, 1));
    RenderFrame(camera);
    // The shader outputs (colour.r, y, -z). A light position of (0, 0, -1) with no colour gives
    // (0, 0, 1), which is blue. Red would mean the white set above had leaked through.
    EXPECT_EQ(At(ReadBack(), 16, 16), (Pixel{0, 0, 255, 255})) << "no sun: (0, 0, -1, 0) and no colour";

    // A sun shining straight down: its -Z points up.
    LightTestScene lights;
    // A quarter turn about X carries +Z to -Y. The direction towards the light is then (0, 1, 0),
    // so the shader's green is 1 and its blue 0.
    Light& sun = lights.AddLight(kLightDirectional, Vector3f(0, 0, 0), 10.0f, AxisAngleToQuaternion(Vector3f(1, 0, 0), kPI / 2));
    sun.SetColor(ColorRGBAf(1, 1, 1, 1));
    sun.SetIntensity(1.0f);
    settings->SetSun(&sun);
    RenderFrame(camera);
    EXPECT_EQ(At(ReadBack(), 16, 16), (Pixel{255, 255, 0, 255})) << "the sun's colour and the direction towards it";
    // The counter is raised twice to stand for two nested requests. The colour may return only
    // when both are withdrawn, which the steps below follow from 2 to 1 to 0.
    ++Skybox::m_DisableSun;
    ++Skybox::m_DisableSun;
    RenderFrame(camera);
    EXPECT_EQ(At(ReadBack(), 16, 16), (Pixel{0, 255, 0, 255})) << "while disabled: its direction, no colour";
    --Skybox::m_DisableSun;
    RenderFrame(camera);
    EXPECT_EQ(At(ReadBack(), 16, 16), (Pixel{0, 255, 0, 255})) << "nested: still disabled";
    // Back at 0, the value the test began with. The counter is static and would otherwise reach
    // into later tests.
    --Skybox::m_DisableSun;
    RenderFrame(camera);
    EXPECT_EQ(At(ReadBack(), 16, 16), (Pixel{255, 255, 0, 255}));

    lights.Clear();
    // The settings leave the context before they are destroyed, so the slot never holds a dangling
    // pointer.
    SetManagerPtrInContext(kRenderSettingsSlot, nullptr);
    DestroySingleObject(settings);
    SkyboxGenerator::ReleaseSkyboxVertexBuffers();
}
