// The headset device over a plug-in of our own (PluginFixtures/FakeHeadsetPlugin.c),
// put where a game ships it: binding its entry points, the run-time's start on the
// render thread, eye textures per stage and frame, poses in engine coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/Plugins.h"
#include "Runtime/Modules/DynamicLibrary.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/VR/Tests/VRTestStartup.h"
#include "Runtime/VR/VRDeviceOculus.h"

namespace
{
    // Reaches the plug-in's test functions by name in the library the device itself loaded, so
    // both see the same static values. The casts must match the signatures in FakeHeadsetPlugin.c,
    // because nothing checks them. The pointers hold only while that library stays loaded.
    struct FakeHeadset
    {
        explicit FakeHeadset(void* library)
        {
            reset = reinterpret_cast<void (*)(int, int)>(LookupSymbol(library, "fake_Reset"));
            setPose = reinterpret_cast<void (*)(int, float, float, float, float, float, float, float)>(LookupSymbol(library, "fake_SetPose"));
            callCount = reinterpret_cast<int (*)()>(LookupSymbol(library, "fake_CallCount"));
            callName = reinterpret_cast<const char* (*)(int)>(LookupSymbol(library, "fake_CallName"));
            callOnThisThread = reinterpret_cast<int (*)(int)>(LookupSymbol(library, "fake_CallOnThisThread"));
            getFloat = reinterpret_cast<float (*)(int)>(LookupSymbol(library, "fake_GetFloat"));
        }
        std::vector<std::string> Calls() const
        {
            std::vector<std::string> calls;
            for (int i = 0; i < callCount(); ++i)
                calls.push_back(callName(i));
            return calls;
        }
        // Compares whole names, so a call recorded with its arguments counts only when they are
        // given too.
        int Count(const std::string& call) const
        {
            int count = 0;
            for (int i = 0; i < callCount(); ++i)
                count += call == callName(i) ? 1 : 0;
            return count;
        }
        // Gives the first match, or -1 when the call is not in the log; later repeats are not
        // found.
        int IndexOf(const std::string& call) const
        {
            for (int i = 0; i < callCount(); ++i)
                if (call == callName(i))
                    return i;
            return -1;
        }
        void (*reset)(int, int);
        void (*setPose)(int, float, float, float, float, float, float, float);
        int (*callCount)();
        const char* (*callName)(int);
        int (*callOnThisThread)(int);
        float (*getFloat)(int);
    };

    // Eye textures made on it get surfaces of their own, as on a real device.
    class SurfaceNullDevice : public GfxDeviceNull
    {
    public:
        RenderSurfaceHandle CreateRenderColorSurface(TextureID, int width, int height, int, int, TextureDimension, RenderTextureFormat, unsigned) override
        {
            return Make(width, height);
        }
        RenderSurfaceHandle CreateRenderDepthSurface(TextureID, int width, int height, int, TextureDimension, DepthBufferFormat, unsigned) override
        {
            return Make(width, height);
        }
        // Frees the object Make allocated and empties the caller's handle, so that it no longer
        // points at freed memory.
        void DestroyRenderSurface(RenderSurfaceHandle& surface) override
        {
            delete surface.object;
            surface.Reset();
        }

    private:
        // Each call allocates a surface of its own, which lives until DestroyRenderSurface deletes
        // it. Only the size is filled in.
        static RenderSurfaceHandle Make(int width, int height)
        {
            RenderSurfaceBase* surface = new RenderSurfaceBase();
            surface->width = width;
            surface->height = height;
            return RenderSurfaceHandle(surface);
        }
    };

    // Sets up a headset device over the fake plug-in. A test picks a graphics device, calls Bind,
    // then enters play; TearDown undoes what the test left standing. The null devices are plain
    // members, so they outlive TearDown, which detaches them from the global.
    class VRDeviceOculusTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            StartVRTestObjectModel();
            UseHeadset("whole");
        }
        // The headset device goes first, while the graphics device is still set and the plug-in
        // still loaded. The plug-ins are unloaded after it because the entry points it bound lie
        // in that library.
        void TearDown() override
        {
            if (m_Device != nullptr)
                ORLIM_DELETE(m_Device, kMemVR);
            SetIVRDevice(nullptr);
            SetIsWorldPlaying(false);
            SetGfxDevice(nullptr);
            if (m_Client != nullptr)
                ORLIM_DELETE(m_Client, kMemGfxDevice);
            SetGfxThreadingMode(kGfxThreadingModeDirect);
            if (m_SavedCaps)
                gGraphicsCaps = *m_SavedCaps;
            UnloadAllPlugins();
            SetPluginSearchFolder(std::string());
        }
        void UseHeadset(const char* variant)
        {
            // Plug-ins loaded from the former folder go first, so that the next Initialize looks
            // in the chosen one.
            UnloadAllPlugins();
            SetPluginSearchFolder(std::string(ORLIM_VR_TEST_PLUGIN_DIR) + "/" + variant);
        }
        // The device in use makes the eye textures' surfaces, as a real one does.
        void UseSurfaceDevice()
        {
            // The copy has to be taken before the edits below, as TearDown writes it back whole.
            m_SavedCaps.emplace(gGraphicsCaps);
            SetGfxDevice(&m_SurfaceNull);
            gGraphicsCaps.hasRenderToTexture = true;
            gGraphicsCaps.maxTextureSize = gGraphicsCaps.maxRenderTextureSize = 4096;
            gGraphicsCaps.npot = gGraphicsCaps.gl.npotRTSupport = 2;
            for (int i = 0; i < kRTFormatCount; ++i)
                gGraphicsCaps.supportsRenderTextureFormat[i] = true;
        }
        // Play entered and its first frame begun, for a new camera.
        static Camera& BeginTheFirstFrame(VRDeviceOculus& device)
        {
            device.EnterPlayMode();
            // Making the eye textures leaves the last one active; the frame's cameras move it on.
            RenderTexture::SetActive(nullptr);
            SetIsWorldPlaying(true);
            Camera& camera = NewTestCamera();
            device.BeginFrame();
            // From here SetStereoRenderTarget works on this camera's target, which is how the
            // tests get hold of an eye texture.
            device.SetActiveCameraPreRender(&camera);
            return camera;
        }
        // Bound to the plug-in and made the active device, as the VR module does.
        VRDeviceOculus& Bind(int present, int bufferCount)
        {
            m_Device = static_cast<VRDeviceOculus*>(CreateOculusVRDevice());
            EXPECT_TRUE(m_Device->Initialize());
            m_Fake = std::make_unique<FakeHeadset>(GetOVRPluginHandle());
            // Comes after Initialize so that nothing recorded while binding remains in the log,
            // and before play so that the presence and buffer count are in place when the run-time
            // starts.
            m_Fake->reset(present, bufferCount);
            SetIVRDevice(m_Device);
            return *m_Device;
        }
        TestLogCapture m_Log;
        // Owned by the test: Bind creates it, and TearDown deletes it if the pointer is still set.
        VRDeviceOculus* m_Device = nullptr;
        std::unique_ptr<FakeHeadset> m_Fake;
        GfxDeviceNull m_Null;
        SurfaceNullDevice m_SurfaceNull;
        std::optional<GraphicsCaps> m_SavedCaps;
        GfxDeviceClient* m_Client = nullptr;
    };
}

TEST_F(VRDeviceOculusTest, APlugInLackingAnEntryPointIsNamedAndRefused)
{
    ExpectLogged provoked1(LogType_Error, "Could not load symbol ovrp_RecenterPose : ");
    UseHeadset("norecenter");
    TestLogCapture log;
    VRDevice* device = CreateOculusVRDevice();
    EXPECT_FALSE(device->Initialize());
    ORLIM_DELETE(device, kMemVR);
    // A count of exactly 1 also catches the symbol being reported twice.
    int named = 0;
    for (const std::string& line : log.ConsoleLines())
        named += line.find("Failed to load symbol ovrp_RecenterPose.") != std::string::npos ? 1 : 0;
    EXPECT_EQ(named, 1);

    UseHeadset("missing");
    device = CreateOculusVRDevice();
    EXPECT_FALSE(device->Initialize()) << "no plug-in in the game";
    ORLIM_DELETE(device, kMemVR);
}

TEST_F(VRDeviceOculusTest, BufferCountThreeGivesSixEyeTexturesAndFrameSevenUsesOneAndFour)
{
    ExpectLogged provoked1(LogType_Error, "Unable to use Blit. Shader is not yet initialized!");
    SetGfxDevice(&m_Null);
    // The null device has no render targets of its own; the eye textures ask for format 7.
    const bool supported = gGraphicsCaps.supportsRenderTextureFormat[7];
    // Switched on before play is entered, since that is when the eye textures are made.
    gGraphicsCaps.supportsRenderTextureFormat[7] = true;
    // Three buffers for each of two eyes make the six textures checked below.
    VRDeviceOculus& device = Bind(1, 3);
    // Bind's reset emptied the log, and nothing more is recorded until play is entered.
    EXPECT_EQ(m_Fake->Calls(), std::vector<std::string>({}));
    device.EnterPlayMode();
    EXPECT_TRUE(device.GetEnabled());
    EXPECT_TRUE(device.IsDistortionWindowOpen());
    EXPECT_EQ(device.GetDeviceModel(), "Fake Headset");
    ASSERT_EQ(device.GetEyeTextures().size(), 6u);
    for (RenderTexture* texture : device.GetEyeTextures())
    {
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(texture->GetVR());
        EXPECT_EQ(texture->GetWidth(), 64);
        EXPECT_EQ(texture->GetHeight(), 32);
        EXPECT_EQ(texture->GetHideFlags(), 61);
    }
    SetIsWorldPlaying(true);
    for (int frame = 0; frame < 7; ++frame)
    {
        device.BeginFrame();
        device.EndFrame();
    }
    EXPECT_EQ(device.GetFrameIndex(), 7u);
    // The stage is 7 % 3 = 1. The right eye's three textures follow the left's, so its index is 3
    // + 1 = 4.
    EXPECT_EQ(device.GetEyeTextureIndex(kStereoscopicEyeLeft), 1);
    EXPECT_EQ(device.GetEyeTextureIndex(kStereoscopicEyeRight), 4);

    device.ExitPlayMode();
    EXPECT_TRUE(device.GetEyeTextures().empty());
    EXPECT_FALSE(device.IsDistortionWindowOpen());
    // The caps are global and this test saved only the one entry, so it puts that back itself.
    gGraphicsCaps.supportsRenderTextureFormat[7] = supported;
}

// The camera the headset rendered for is destroyed after its frame, before play ends: the
// headset lets go of it, and ending play reads nothing of it (the address checker shows it).
TEST_F(VRDeviceOculusTest, ACameraDestroyedBetweenFramesIsLetGoAndEndingPlayReadsNothingOfIt)
{
    ExpectLogged provoked1(LogType_Error, "Unable to use Blit. Shader is not yet initialized!");
    SetGfxDevice(&m_Null);
    const bool supported = gGraphicsCaps.supportsRenderTextureFormat[7];
    gGraphicsCaps.supportsRenderTextureFormat[7] = true;
    VRDeviceOculus& device = Bind(1, 3);
    device.EnterPlayMode();
    SetIsWorldPlaying(true);
    Camera& camera = NewTestCamera();
    device.BeginFrame();
    device.SetActiveCameraPreRender(&camera);
    // Shows that the device held the camera, without which the null check after the destruction
    // would prove nothing.
    EXPECT_EQ(device.GetActiveCamera(), &camera);
    device.EndFrame();

    DestroyGameObjectAndComponents(camera.GetGameObject());
    EXPECT_EQ(device.GetActiveCamera(), nullptr);
    // With the camera gone, this call has to cope with having no target to set.
    device.SetStereoRenderTarget(kStereoscopicEyeLeft);
    device.ExitPlayMode();
    EXPECT_TRUE(device.GetEyeTextures().empty());
    gGraphicsCaps.supportsRenderTextureFormat[7] = supported;
}

// An eye's script destroys the camera's target texture, the headset's eye texture: that eye
// draws on the screen instead of into the freed texture, and ending play does not destroy it
// again.
TEST_F(VRDeviceOculusTest, AnEyeTextureAScriptDestroyedIsNeitherUsedNorDestroyedAgain)
{
    ExpectLogged provoked1(LogType_Error, "Unable to use Blit. Shader is not yet initialized!");
    SetGfxDevice(&m_Null);
    const bool supported = gGraphicsCaps.supportsRenderTextureFormat[7];
    gGraphicsCaps.supportsRenderTextureFormat[7] = true;
    // With one buffer per eye the left eye has a single texture, so asking for that eye again in
    // the same frame meets the destroyed one.
    VRDeviceOculus& device = Bind(1, 1);
    device.EnterPlayMode();
    SetIsWorldPlaying(true);
    Camera& camera = NewTestCamera();
    device.BeginFrame();
    device.SetActiveCameraPreRender(&camera);
    device.SetStereoRenderTarget(kStereoscopicEyeLeft);
    RenderTexture* eye = camera.GetTargetTexture();
    ASSERT_NE(eye, nullptr);
    DestroySingleObject(eye);
    device.SetStereoRenderTarget(kStereoscopicEyeRight);
    RenderTexture* right = camera.GetTargetTexture();
    ASSERT_NE(right, nullptr);
    device.SetStereoRenderTarget(kStereoscopicEyeLeft);
    // A null target texture together with the back buffer's surfaces means the camera draws on the
    // screen.
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    EXPECT_EQ(camera.GetTargetColorBuffer(0), RenderSurfaceHandle(m_Null.GetBackBufferColorSurface()));
    EXPECT_EQ(camera.GetTargetDepthBuffer(), RenderSurfaceHandle(m_Null.GetBackBufferDepthSurface()));
    device.EndFrame();
    // The ID is read while the texture exists; after play ends the pointer dangles, but looking up
    // the ID does not go through it.
    const int rightID = right->GetInstanceID();
    device.ExitPlayMode();
    EXPECT_EQ(Object::IDToPointer(rightID), nullptr) << "the eye texture left is destroyed when play ends";
    DestroyGameObjectAndComponents(camera.GetGameObject());
    gGraphicsCaps.supportsRenderTextureFormat[7] = supported;
}

// The left eye's texture is destroyed after the last eye has been set up, with the headset's
// view shown on the screen, before or after the end of the frame: the end of that frame neither
// shows it nor sends the frame as ended (it has no surface left), and ending play destroys only
// the other eye's texture.
TEST_F(VRDeviceOculusTest, AnEyeTextureDestroyedAfterTheLastEyeIsNeitherShownNorDestroyedAgain)
{
    ExpectLogged provoked1(LogType_Error, "Unable to use Blit. Shader is not yet initialized!");
    // The surfaces have to be real objects here, because the end of the frame depends on whether
    // the eye still has one.
    UseSurfaceDevice();
    for (const bool beforeTheEnd : {true, false})
    {
        SCOPED_TRACE(beforeTheEnd ? "destroyed before the end of the frame" : "destroyed after the end of the frame");
        VRDeviceOculus& device = Bind(1, 1);
        device.SetShowDeviceView(true);
        Camera& camera = BeginTheFirstFrame(device);
        // The right eye goes first, which makes the left eye the last one set up before the frame
        // ends.
        device.SetStereoRenderTarget(kStereoscopicEyeRight);
        RenderTexture* right = camera.GetTargetTexture();
        device.SetStereoRenderTarget(kStereoscopicEyeLeft);
        RenderTexture* left = camera.GetTargetTexture();
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        const int rightID = right->GetInstanceID();
        camera.SetTargetTexture(nullptr);
        if (beforeTheEnd)
            DestroySingleObject(left);
        // The count before EndFrame is the baseline: with the left texture destroyed early it
        // stays unchanged, and with it still alive it rises by 1.
        const int ended = m_Fake->Count("ovrp_EndFrame");
        device.EndFrame();
        EXPECT_EQ(m_Fake->Count("ovrp_EndFrame"), ended + (beforeTheEnd ? 0 : 1));
        if (!beforeTheEnd)
            DestroySingleObject(left);
        device.ExitPlayMode();
        EXPECT_EQ(Object::IDToPointer(rightID), nullptr) << "the eye texture left is destroyed when play ends";
        DestroyGameObjectAndComponents(camera.GetGameObject());
        SetIsWorldPlaying(false);
        // Each pass binds a device of its own, so this one goes before the loop repeats; with
        // m_Device null, TearDown skips its delete.
        ORLIM_DELETE(m_Device, kMemVR);
        m_Device = nullptr;
        SetIVRDevice(nullptr);
    }
}

// A script destroys the left eye's first texture: the next frame makes the eye textures again,
// and the headset is sent the end of every later frame.
TEST_F(VRDeviceOculusTest, AFirstEyeTextureAScriptDestroyedIsMadeAgainAndLaterFramesEnd)
{
    ExpectLogged provoked1(LogType_Error, "Unable to use Blit. Shader is not yet initialized!");
    UseSurfaceDevice();
    VRDeviceOculus& device = Bind(1, 1);
    Camera& camera = BeginTheFirstFrame(device);
    device.SetStereoRenderTarget(kStereoscopicEyeLeft);
    RenderTexture* left = camera.GetTargetTexture();
    ASSERT_NE(left, nullptr);
    DestroySingleObject(left);
    device.SetStereoRenderTarget(kStereoscopicEyeRight);
    device.SetStereoRenderTarget(kStereoscopicEyeLeft);
    device.EndFrame();
    // Taken after the damaged frame, so whatever that one sent is not counted and the three later
    // frames must add exactly 3.
    const int ended = m_Fake->Count("ovrp_EndFrame");
    for (int frame = 0; frame < 3; ++frame)
    {
        device.BeginFrame();
        // BeginFrame may have just remade the textures, which leaves the last one active.
        RenderTexture::SetActive(nullptr);
        device.SetStereoRenderTarget(kStereoscopicEyeLeft);
        EXPECT_NE(camera.GetTargetTexture(), nullptr) << "frame " << frame;
        device.EndFrame();
    }
    EXPECT_EQ(m_Fake->Count("ovrp_EndFrame"), ended + 3);
    device.ExitPlayMode();
    DestroyGameObjectAndComponents(camera.GetGameObject());
}

TEST_F(VRDeviceOculusTest, AnUnpluggedHeadsetIsOffMakesNoTexturesAndCountsNoFrames)
{
    SetGfxDevice(&m_Null);
    // Once started, the fake run-time reports 0x20 | 0x1 = 0x21: initialized but not present. It
    // still offers three buffers, so the missing textures come from the absence alone.
    VRDeviceOculus& device = Bind(0, 3);
    device.EnterPlayMode();
    EXPECT_FALSE(device.GetDevicePresent());
    EXPECT_FALSE(device.GetEnabled());
    EXPECT_TRUE(device.GetEyeTextures().empty());
    SetIsWorldPlaying(true);
    device.BeginFrame();
    EXPECT_EQ(device.GetFrameIndex(), 0u);
    EXPECT_EQ(device.GetDeviceModel(), "");
}

TEST_F(VRDeviceOculusTest, PosesReachEngineCoordinatesAndTheCentreIsBetweenTheEyes)
{
    SetGfxDevice(&m_Null);
    VRDeviceOculus& device = Bind(1, 0);
    device.EnterPlayMode();
    SetIsWorldPlaying(true);
    // The sine and cosine of 45 degrees, so (0, s, 0, s) is a quarter turn about y.
    const float s = std::sqrt(0.5f);
    // Opposite hemispheres: the right eye's rotation is the same turn with every sign flipped.
    m_Fake->setPose(0, 0, s, 0, s, -0.03f, 1.6f, 0.5f);
    // q and -q are the same rotation, but a plain sum of the two is zero: s + -s = 0. Blending
    // them needs both brought to one sign first.
    m_Fake->setPose(1, 0, -s, 0, -s, 0.03f, 1.6f, 0.5f);
    device.Update();
    const Vector3f left = device.GetLocalPosition(kVRNodeLeftEye);
    EXPECT_FLOAT_EQ(left.x, -0.03f);
    EXPECT_FLOAT_EQ(left.z, -0.5f) << "z turns round into the engine's";
    const Vector3f head = device.GetLocalPosition(kVRNodeHead);
    // The expected value is (-0.03 + 0.03) / 2 = 0. A fixed tolerance is used because that of
    // EXPECT_FLOAT_EQ scales with the values and shrinks to almost nothing near 0.
    EXPECT_NEAR(head.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(head.y, 1.6f);
    const Quaternionf centre = device.GetLocalRotation(kVRNodeCenterEye);
    // The absolute value drops the sign, so q and -q both pass; y and w must each be about 0.707.
    EXPECT_NEAR(std::fabs(centre.y), s, 1e-5f) << "between the eyes, not half a turn away";
    EXPECT_NEAR(std::fabs(centre.w), s, 1e-5f);
    const Vector3f beyond = device.GetLocalPosition(static_cast<VRNode>(4));
    EXPECT_EQ(beyond, Vector3f(0, 0, 0));
    device.Recenter();
    EXPECT_NE(m_Fake->IndexOf("ovrp_RecenterPose"), -1);
}

namespace
{
    // Serves as the threaded client's real device; being a null device, it lets the render thread
    // run without a GL context.
    GfxDevice* CreateNullRealDevice() { return ORLIM_NEW(GfxDeviceNull, kMemGfxDevice)(); }
}

TEST_F(VRDeviceOculusTest, ThePlugInsFrameEventsRunOnTheRenderThread)
{
    // Installed before the client is created, so that the client gets the null device.
    SetGLDeviceFactories(&CreateNullRealDevice, nullptr);
    m_Client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGL, kGfxClientThreaded));
    ASSERT_NE(m_Client, nullptr);
    SetGfxDevice(m_Client);
    VRDeviceOculus& device = Bind(0, 2);
    device.EnterPlayMode();
    device.EndEye(1);
    // The events are queued for the render thread, so the log is read only after this has waited
    // for them to run.
    m_Client->FinishRendering();
    const int initialize = m_Fake->IndexOf("ovrp_Initialize");
    const int endEye = m_Fake->IndexOf("ovrp_EndEye");
    // An index of -1 names no recorded call, so the test stops before asking for its thread.
    ASSERT_NE(initialize, -1);
    ASSERT_NE(endEye, -1);
    // The fake compares the recorded thread with the one asking, here the test's own; 0 means the
    // call ran elsewhere.
    EXPECT_FALSE(m_Fake->callOnThisThread(initialize));
    EXPECT_FALSE(m_Fake->callOnThisThread(endEye));
    EXPECT_FALSE(m_Fake->callOnThisThread(m_Fake->IndexOf("ovrp_Update"))) << "the first update follows the start on the render thread";
    SetGfxDevice(nullptr);
    ORLIM_DELETE(m_Device, kMemVR);
    SetIVRDevice(nullptr);
}
