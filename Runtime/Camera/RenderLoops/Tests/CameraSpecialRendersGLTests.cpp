// A camera's cube-map and stereo renders on the headless device: the faces show what lies
// in their direction, and the eyes come from a VR device of the test's own.

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Interfaces/ICameraScriptEvents.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/StubVRDevice.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

using namespace RenderLoopTesting;

namespace
{
    // Records what the camera asks of it; both eyes see what the camera sees.
    class RecordingVRDevice : public StubVRDevice
    {
    public:
        // The view is the rendering camera's own matrix, copied here. Both eyes return it, so what
        // an eye draws can be predicted from the camera's position.
        explicit RecordingVRDevice(const Matrix4x4f& view) : m_View(view)
        {
            // The field of view and aspect match the numbers GetRenderingParameters hands out
            // beside this matrix.
            m_Projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
            shouldVsync = false;
        }

        void EndEye(int eye) override { calls.push_back("end " + std::to_string(eye)); }
        // Records the call without its argument. Setting a camera and letting it go both read
        // "camera", so a test tells them apart by their place in the list.
        void SetActiveCameraPreRender(Camera*) override { calls.push_back("camera"); }
        void SetStereoRenderTarget(StereoscopicEye eye) override { calls.push_back("target " + std::to_string(int(eye))); }
        void PostRender() override { calls.push_back("post"); }
        void GetRenderingParameters(StereoscopicEye eye, Matrix4x4f& view, Matrix4x4f& projection, float& fieldOfView, float& aspect) override
        {
            // The eye's number goes into the trace: 0 for the left, 1 for the right. "target" and
            // "end" entries follow the same pattern.
            calls.push_back("eye " + std::to_string(int(eye)));
            view = m_View;
            projection = m_Projection;
            fieldOfView = 60.0f;
            aspect = 1.0f;
        }
        void GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation) override
        {
            // Leaves no entry in the trace, so the expected call lists don't depend on when or how
            // often culling asks. The separation is 0 because both eyes share one view.
            view = m_View;
            projection = m_Projection;
            separation = 0.0f;
        }
        std::string GetDeviceModel() override { return "recording"; }

        // Public so that a test can compare it, and clear it between renders that use the same
        // device object.
        std::vector<std::string> calls;

    private:
        Matrix4x4f m_View;
        Matrix4x4f m_Projection;
    };

    // Extends the scene fixture with a render buffer manager, cube maps it destroys itself and a
    // scene of six coloured cubes. The tests need the manager for temporary textures.
    class CameraSpecialRendersTest : public SceneTest<32, 32>
    {
    protected:
        void SetUp() override
        {
            // The base creates the device first, because the buffer manager is started only when
            // there is one. Without a device the tests skip themselves.
            SceneTest::SetUp();
            if (m_Device != nullptr)
                InitRenderBufferManager();
        }

        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                // A test's VR device is a local variable and is gone by now, even when a failed
                // assertion ended the test early. The global pointer is therefore cleared first.
                SetIVRDevice(nullptr);
                for (Cubemap* cubemap : m_Cubemaps)
                    DestroySingleObject(cubemap);
                // The temporary textures are given up while the device still exists; the base's
                // TearDown comes last.
                GetRenderBufferManager().Cleanup();
                CleanupRenderBufferManager();
            }
            SceneTest::TearDown();
        }

        Cubemap& NewCubemap(int size, TextureFormat format, bool readable)
        {
            Cubemap* cubemap = Produce<Cubemap>();
            // Listed at once, so that TearDown destroys the cube map even if a later step fails.
            m_Cubemaps.push_back(cubemap);
            cubemap->Reset();
            EXPECT_TRUE(cubemap->InitTexture(size, size, format, 0));
            // One size covers all six faces: 16 * 16 * 3 = 768 bytes for RGB24. Formats other than
            // RGB24 are taken to have 4 bytes a texel.
            const int bytes = size * size * (format == kTexFormatRGB24 ? 3 : 4);
            // Zeroes the faces, so one that was never rendered reads back black, a colour no cube
            // or background here has.
            for (int face = 0; face < 6; ++face)
                std::memset(cubemap->GetWritableImageData(face), 0, size_t(bytes));
            // Set only after the faces were filled, since the unreadable cube map has to be filled
            // too.
            cubemap->SetIsReadable(readable);
            return *cubemap;
        }

        // A cube of its own colour five units along each axis around the origin.
        void SurroundOrigin()
        {
            // One shader and one mesh serve all six cubes; position and material come from the
            // tables below under the same index.
            Shader& shader = NewShader(SolidShader("Test/Solid"));
            Mesh& cube = NewCube(1.5f);
            for (int face = 0; face < 6; ++face)
                AddMeshRenderer(kDirections[face] * 5.0f, cube, NewMaterial(shader, kColors[face]));
        }

        // Reads the texel at (size/2, size/2). For size 16 the offset is (8 * 16 + 8) * 3 = 408
        // bytes. It assumes RGB24, so the alpha of 255 is supplied here and not read.
        static Pixel FaceCentre(Cubemap& cubemap, int face)
        {
            const int size = cubemap.GetDataWidth();
            const uint8_t* texel = cubemap.GetWritableImageData(face) + (size_t(size / 2) * size + size / 2) * 3;
            return Pixel{texel[0], texel[1], texel[2], 255};
        }

        // The three tables share one index, which is also the cube map's face number: +X, -X, +Y,
        // -Y, +Z, -Z. Reordering one means reordering the others.
        static const Vector3f kDirections[6];
        static const ColorRGBAf kColors[6];
        static const Pixel kPixels[6];
        std::vector<Cubemap*> m_Cubemaps;
    };

    const Vector3f CameraSpecialRendersTest::kDirections[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                                               Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    const ColorRGBAf CameraSpecialRendersTest::kColors[6] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1),
                                                             ColorRGBAf(1, 1, 0, 1), ColorRGBAf(0, 1, 1, 1), ColorRGBAf(1, 0, 1, 1)};
    const Pixel CameraSpecialRendersTest::kPixels[6] = {{255, 0, 0, 255}, {0, 255, 0, 255},   {0, 0, 255, 255},
                                                        {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    // A mid grey, unlike the cubes' colours and the black of an untouched face, so a face that
    // shows only background isn't taken for either.
    const ColorRGBAf kCubeBackground(0.5f, 0.5f, 0.5f, 1);
}
namespace
{
class CameraSpecialRendersTestOnEachDevice : public OnEachHeadlessDevice<CameraSpecialRendersTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(CameraSpecialRendersTestOnEachDevice);
}


TEST_P(CameraSpecialRendersTestOnEachDevice, EveryFaceOfACubeMapShowsWhatLiesInItsDirectionAndTheCameraIsRestored)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    SurroundOrigin();
    Camera& camera = AddCamera(Vector3f(0, 0, 0), kCubeBackground);
    // Neither value suits a cube face, which is square and spans 90 degrees. The render has to
    // replace both, and the checks below show that it puts them back.
    camera.SetFov(40.0f);
    camera.SetAspect(2.0f);
    camera.SetRenderingPath(kRenderPathDeferred);
    // The cube-map render is called directly and not through RenderFrame, so the test itself
    // brings the new renderers up to date first.
    Renderer::UpdateAllRenderersInternal();

    Cubemap& all = NewCubemap(16, kTexFormatRGB24, true);
    // The mask has one bit for each face: 63 is binary 111111, all six.
    ASSERT_TRUE(camera.StandaloneRenderToCubemap(&all, 63));
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(FaceCentre(all, face), kPixels[face]) << "face " << face;
    EXPECT_FLOAT_EQ(camera.GetFov(), 40.0f);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f);
    // SetAspect made the aspect explicit. Restoring the number alone would not do; the camera also
    // has to remember that it was set by hand.
    EXPECT_FALSE(camera.GetImplicitAspect());
    EXPECT_EQ(camera.GetRenderingPath(), kRenderPathDeferred) << "the faces draw forward, the camera keeps its path";
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    EXPECT_TRUE(camera.IsImplicitWorldToCameraMatrix());
    // No temporary texture is still taken, so the one the faces were drawn into went back to the
    // manager.
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);

    // A second, zeroed cube map, since the first already holds all six colours.
    Cubemap& one = NewCubemap(16, kTexFormatRGB24, true);
    ASSERT_TRUE(camera.StandaloneRenderToCubemap(&one, 1));
    EXPECT_EQ(FaceCentre(one, 0), kPixels[0]) << "mask 1 renders the +X face";
    // The alpha of 255 comes from FaceCentre; the three colour bytes are the zeros NewCubemap
    // wrote.
    for (int face = 1; face < 6; ++face)
        EXPECT_EQ(FaceCentre(one, face), (Pixel{0, 0, 0, 255})) << "face " << face << " is left as it was";
}

TEST_P(CameraSpecialRendersTestOnEachDevice, ACubeMapRenderGivesACameraItsExplicitTargetBuffersBack)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    SurroundOrigin();
    Camera& camera = AddCamera(Vector3f(0, 0, 0), kCubeBackground);
    Renderer::UpdateAllRenderersInternal();
    // Same size as the fixture's picture. Taken from the manager, so it has to be released to it
    // again at the end.
    RenderTexture* own = GetRenderBufferManager().GetTempBuffer(32, 32, 2, 0, 0, kRTReadWriteDefault, 1);
    // The surface handles read next belong to the created texture, so creation has to succeed
    // first.
    ASSERT_TRUE(own != nullptr && own->Create());
    const RenderSurfaceHandle color = own->GetColorSurfaceHandle();
    // Sets single buffers instead of a target texture. That is why GetTargetTexture still returns
    // null below, and why restoring the target texture alone would lose these buffers.
    camera.SetTargetBuffers(1, &color, own->GetDepthSurfaceHandle(), own);

    Cubemap& cubemap = NewCubemap(16, kTexFormatRGB24, true);
    ASSERT_TRUE(camera.StandaloneRenderToCubemap(&cubemap, 63));
    EXPECT_EQ(FaceCentre(cubemap, 0), kPixels[0]);
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    ASSERT_EQ(camera.GetTargetColorBufferCount(), 1);
    EXPECT_TRUE(camera.GetTargetColorBuffer(0) == color) << "the script's colour buffer, not the back buffer";
    EXPECT_TRUE(camera.GetTargetDepthBuffer() == own->GetDepthSurfaceHandle());
    // The texture the buffers came from is part of the camera's target state and has to come back
    // together with them.
    EXPECT_EQ(camera.GetTargetBuffersOriginatedFrom(), own);
    // Takes the camera off the buffers before their texture is released.
    camera.SetTargetTexture(nullptr);
    GetRenderBufferManager().ReleaseTempBuffer(own);
}

TEST_P(CameraSpecialRendersTestOnEachDevice, ACubeMapRenderRefusesTexturesItCannotFillOrAFaceTargetItCannotGetWithItsMessage)
{
    // These objects permit the errors provoked below for as long as they live, so they stand at
    // the top of the test and cover its whole body.
    AllowLogged provoked1(LogType_Error, "A valid Cubemap texture or render texture must be provided");
    AllowLogged provoked2(LogType_Error, "Error while rendering to cubemap - failed to get temporary render texture");
    AllowLogged provoked3(LogType_Error, "Render texture must be a cubemap");
    AllowLogged provoked4(LogType_Error, "Unable to render to cubemap, make sure it's marked as'Readable'");
    AllowLogged provoked5(LogType_Error, "Unsupported cubemap format - needs to be ARGB32 or RGB24");
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    Camera& camera = AddCamera(Vector3f(0, 0, 0), kCubeBackground);
    // An ordinary two-dimensional render texture: a valid object, but with no faces to draw into.
    RenderTexture* flat = GetRenderBufferManager().GetTempBuffer(16, 16, 0, 0, 0, kRTReadWriteDefault, 1);
    ASSERT_NE(flat, nullptr);
    struct Case { Texture* texture; const char* message; };
    // Each row fails for one reason only. The first is unreadable but in a good format, the second
    // is readable in a format that isn't accepted.
    const Case kCases[] = {
        {&NewCubemap(16, kTexFormatRGB24, false), "Unable to render to cubemap, make sure it's marked as'Readable'"},
        {&NewCubemap(16, kTexFormatRGBA32, true), "Unsupported cubemap format - needs to be ARGB32 or RGB24"},
        {flat, "Render texture must be a cubemap"},
        {nullptr, "A valid Cubemap texture or render texture must be provided"},
    };
    for (const Case& c : kCases)
    {
        // A new capture for each case. Comparing the whole list demands exactly one message, so a
        // refusal that went on to a second check would fail.
        TestLogCapture log;
        EXPECT_FALSE(camera.StandaloneRenderToCubemap(c.texture, 63));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
        // A refused render must leave the camera's field of view alone; 60 is the value it had
        // before.
        EXPECT_FLOAT_EQ(camera.GetFov(), 60.0f) << c.message;
    }
    // Released now, because the manager that owns it is shut down a few lines further on.
    GetRenderBufferManager().ReleaseTempBuffer(flat);

    // A fillable cube map, but no temporary texture to draw its faces into: the frame begun for it is ended.
    Cubemap& fillable = NewCubemap(16, kTexFormatRGB24, true);
    // Shutting down the manager is how the test makes the temporary texture fail, with a cube map
    // that passes all the earlier checks.
    CleanupRenderBufferManager();
    {
        TestLogCapture log;
        EXPECT_FALSE(camera.StandaloneRenderToCubemap(&fillable, 63));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Error while rendering to cubemap - failed to get temporary render texture"});
    }
    // Brought back before the test ends, because TearDown uses the manager again.
    InitRenderBufferManager();
    // The failure comes after the device's frame was begun, so the early return has to end that
    // frame too.
    EXPECT_FALSE(m_Device->IsInsideFrame());
    EXPECT_FLOAT_EQ(camera.GetFov(), 60.0f);
    EXPECT_EQ(FaceCentre(fillable, 0), (Pixel{0, 0, 0, 255})) << "nothing was drawn into it";
}

TEST_P(CameraSpecialRendersTestOnEachDevice, StereoRendersBothEyesOrTheLeftInMirrorModeAndGivesTheCameraItsOwnTargetBack)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kCubeBackground);
    AddMeshRenderer(Vector3f(0, 0, 0), NewCube(1.0f), NewMaterial(NewShader(SolidShader("Test/Solid")), ColorRGBAf(1, 0, 0, 1)));
    Renderer::UpdateAllRenderersInternal();
    // Takes the camera's own view, so an eye sees the cube just where the camera would, in the
    // middle.
    RecordingVRDevice device(camera.GetWorldToCameraMatrix());
    EXPECT_FALSE(camera.GetStereoEnabled()) << "no VR device";
    SetIVRDevice(&device);
    ASSERT_TRUE(camera.GetStereoEnabled());

    // Explicit buffers of a texture of the camera's own; stereo must leave them as they were.
    RenderTexture* own = GetRenderBufferManager().GetTempBuffer(32, 32, 2, 0, 0, kRTReadWriteDefault, 1);
    // Stops the test here if the texture is missing, since its surfaces are used on the next
    // lines.
    ASSERT_TRUE(own != nullptr && own->Create());
    const RenderSurfaceHandle color = own->GetColorSurfaceHandle();
    camera.SetTargetBuffers(1, &color, own->GetDepthSurfaceHandle(), own);

    struct Case { bool mirror; std::vector<std::string> calls; };
    // In the normal mode each eye runs target, parameters, end. In mirror mode the right eye's
    // target is still set, but nothing is drawn for it. Both lists finish by selecting the left
    // target again.
    const Case kCases[] = {
        {false, {"camera", "target 0", "eye 0", "end 0", "target 1", "eye 1", "end 1", "target 0", "post"}},
        {true, {"camera", "target 0", "eye 0", "end 0", "target 1", "target 0", "post"}},
    };
    for (const Case& c : kCases)
    {
        camera.SetStereoMirrorMode(c.mirror);
        // The device serves both cases, so the calls of the first are dropped before the second.
        device.calls.clear();
        camera.RenderStereo(Camera::kRenderFlagSetRenderTarget);
        EXPECT_EQ(device.calls, c.calls) << "mirror " << c.mirror;
        EXPECT_EQ(camera.GetTargetColorBuffer(0), color) << "mirror " << c.mirror;
        EXPECT_EQ(camera.GetTargetDepthBuffer(), own->GetDepthSurfaceHandle());
        EXPECT_EQ(camera.GetTargetBuffersOriginatedFrom(), own);
        // Each eye sets its own view and projection on the camera. Afterwards both must follow the
        // transform and the lens again, or the camera would stay frozen at an eye's matrices.
        EXPECT_TRUE(camera.IsImplicitWorldToCameraMatrix() && camera.IsImplicitProjectionMatrix());
    }
    std::vector<Pixel> pixels;
    // ReadBack reads the active target, so the camera's own texture is made active first.
    RenderTexture::SetActive(own);
    pixels = ReadBack();
    EXPECT_EQ(At(pixels, 16, 16), (Pixel{255, 0, 0, 255})) << "the eye drew the cube into the camera's own buffers";
    // The texture must no longer be active when it goes back to the manager.
    RenderTexture::SetActive(nullptr);
    GetRenderBufferManager().ReleaseTempBuffer(own);
}

namespace
{
    // A script that destroys its camera's game object at once in one of its callbacks.
    CameraScriptEvent s_DestroyOn = kCameraScriptOnPreCull;
    // Points at the running test's list of game objects, so that the callbacks, which are plain
    // functions, can take a destroyed object out of it.
    std::vector<Orlim::GameObject*>* s_SceneObjects = nullptr;
    void DestroyCameraOnItsEvent(CameraScriptEvent event, Object& camera)
    {
        // The handler is called for every camera script event and acts on the one chosen by the
        // current case.
        if (event != s_DestroyOn)
            return;
        Orlim::GameObject* gameObject = static_cast<Camera&>(camera).GetGameObjectPtr();
        // The object leaves the list before it is destroyed, or the fixture would later destroy it
        // a second time. It has to be in the list: erasing at end() is not allowed.
        s_SceneObjects->erase(std::find(s_SceneObjects->begin(), s_SceneObjects->end(), gameObject));
        DestroyGameObjectAndComponents(*gameObject);
    }
}

TEST_P(CameraSpecialRendersTestOnEachDevice, AStereoCameraDestroyedByItsOwnCallbackEndsItsEyesAndTheDeviceLetsItGo)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    AddMeshRenderer(Vector3f(0, 0, 0), NewCube(1.0f), NewMaterial(NewShader(SolidShader("Test/Solid")), ColorRGBAf(1, 0, 0, 1)));
    Renderer::UpdateAllRenderersInternal();
    struct Case { CameraScriptEvent event; std::vector<std::string> calls; };
    // Destroyed while culling, the camera never reaches an eye's target. Destroyed in the two
    // later events, it stops within the left eye: no "end 0" follows, and the right eye isn't
    // begun.
    const Case kCases[] = {
        {kCameraScriptOnPreCull, {"camera", "camera"}},
        {kCameraScriptOnPreRender, {"camera", "target 0", "eye 0", "camera"}},
        {kCameraScriptOnPostRender, {"camera", "target 0", "eye 0", "camera"}},
    };
    s_SceneObjects = &m_GameObjects;
    SetCameraScriptEventFunction(&DestroyCameraOnItsEvent);
    for (const Case& c : kCases)
    {
        // Each case destroys its camera, so each needs a new one. The cube outside the loop serves
        // all three.
        Camera& camera = AddCamera(Vector3f(0, 0, -5), kCubeBackground);
        // The ID is taken beforehand, because the reference can't be used once the render has
        // destroyed the camera. Looking the ID up is how the test sees that it is gone.
        const int cameraID = camera.GetInstanceID();
        RecordingVRDevice device(camera.GetWorldToCameraMatrix());
        SetIVRDevice(&device);
        s_DestroyOn = c.event;
        camera.RenderStereo(Camera::kRenderFlagSetRenderTarget);
        EXPECT_EQ(Object::IDToPointer(cameraID), nullptr) << int(c.event);
        EXPECT_EQ(device.calls, c.calls) << int(c.event) << ": the last call lets the camera go";
        // The device is local to this turn of the loop, so the global pointer is cleared before it
        // goes out of scope.
        SetIVRDevice(nullptr);
    }
    // The event function is global and would otherwise act on cameras of later tests.
    SetCameraScriptEventFunction(nullptr);
}

namespace
{
    // A canvas script's willRenderCanvases handler that destroys the rendering camera at once.
    Camera* s_CameraToDestroy = nullptr;
    // Counts every call, including those that find nothing to destroy, so the test can tell one
    // run of the hook from several.
    int s_CanvasHandlerCalls = 0;
    void DestroyCameraBeforeCanvases()
    {
        ++s_CanvasHandlerCalls;
        if (s_CameraToDestroy == nullptr)
            return;
        Orlim::GameObject* gameObject = s_CameraToDestroy->GetGameObjectPtr();
        // Cleared before the destruction, so a further call of the handler returns early and never
        // touches a destroyed camera.
        s_CameraToDestroy = nullptr;
        s_SceneObjects->erase(std::find(s_SceneObjects->begin(), s_SceneObjects->end(), gameObject));
        DestroyGameObjectAndComponents(*gameObject);
    }
}

TEST_P(CameraSpecialRendersTestOnEachDevice, ACameraDestroyedByTheCanvasHandlersBeforeItsRenderDrawsNothing)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    AddMeshRenderer(Vector3f(0, 0, 0), NewCube(1.0f), NewMaterial(NewShader(SolidShader("Test/Solid")), ColorRGBAf(1, 0, 0, 1)));
    Renderer::UpdateAllRenderersInternal();
    s_SceneObjects = &m_GameObjects;
    // Only this one hook is replaced, so only this one is saved. It goes back right after the
    // render, before any check.
    const PlayerLoopCallback saved = gPlayerLoopCallbacks.WillRenderCanvases;
    gPlayerLoopCallbacks.WillRenderCanvases = &DestroyCameraBeforeCanvases;
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kCubeBackground);
    // Kept for the check after the render, when the reference no longer names a living camera.
    const int cameraID = camera.GetInstanceID();
    s_CameraToDestroy = &camera;
    s_CanvasHandlerCalls = 0;
    m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    camera.StandaloneRender(0, nullptr, "");
    gPlayerLoopCallbacks.WillRenderCanvases = saved;
    // The hook ran once, so the camera was destroyed by it and not left undrawn for some other
    // reason.
    EXPECT_EQ(s_CanvasHandlerCalls, 1);
    EXPECT_EQ(Object::IDToPointer(cameraID), nullptr);
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), nullptr) << "no render was begun with the destroyed camera";
}

namespace
{
    // What a final effect finds of the camera's depth textures while it runs.
    std::string s_SeenDepthTexture, s_SeenDepthNormalsTexture;
    Orlim::Material* s_ShowDepthNormals = nullptr;
    void ShowDepthNormalsEffect(Object* owner, RenderTexture*, RenderTexture* destination)
    {
        const Camera& camera = *static_cast<Camera*>(owner);
        s_SeenDepthTexture = camera.GetDepthTexture() != nullptr ? camera.GetDepthTexture()->GetName() : "";
        s_SeenDepthNormalsTexture = camera.GetDepthNormalsTexture() != nullptr ? camera.GetDepthNormalsTexture()->GetName() : "";
        // Gives no source texture: the material's shader reads the global depth-normals texture,
        // so the picture the test reads back is that texture itself.
        ImageFilters::Blit(nullptr, destination, s_ShowDepthNormals, -1, true, -1);
    }

    // The depth-normals texture as it is, through the global "_CameraDepthNormalsTexture".
    const char* const kShowDepthNormalsShader = R"SHADER(Shader "Test/ShowDepthNormals" { SubShader { Pass { ZTest Always ZWrite Off Cull Off
Program "vp" { SubProgram "opengl " { "!!GLSL
varying vec2 v_UV;
#ifdef VERTEX
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = gl_MultiTexCoord0.xy; }
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthNormalsTexture;
void main() { gl_FragColor = texture2D(_CameraDepthNormalsTexture, v_UV); }
#endif
" } } } } }
)SHADER";
}

TEST_P(CameraSpecialRendersTestOnEachDevice, ACameraAskingForBothDepthTexturesDrawsThemBeforeItsRenderAndGivesThemBackAfter)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    // The camera gets its depth-normals shader from the script mapper, so the test supplies one
    // holding just that built-in shader.
    ScriptMapper* mapper = Produce<ScriptMapper>();
    SetManagerPtrInContext(kScriptMapperSlot, mapper);
    for (const BuiltinShaderSource& source : GetBuiltinShaderSources())
        if (std::string(source.resourceName) == "Camera-DepthNormalTexture.shader")
            mapper->AddShader(NewShader(source.source));
    Camera& camera = AddCamera(Vector3f(0, 0, -5), kCubeBackground);
    // The depth-normals shader culls back faces: the test cube turned round shows the camera
    // a face wound towards it.
    MeshRenderer& cube = AddMeshRenderer(Vector3f(0, 0, 0), NewCube(1.0f),
                    NewMaterial(NewShader(SolidShader("Test/Typed", "", "Tags { \"RenderType\"=\"Opaque\" }")), ColorRGBAf(1, 0, 0, 1)));
    // Half a turn about Y brings the cube's far side to the front. The outline stays the same, so
    // the middle pixel still lies on the cube.
    static_cast<Transform*>(cube.GetGameObject().QueryComponentTransform())->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.14159265f));
    s_ShowDepthNormals = &NewMaterial(NewShader(kShowDepthNormalsShader), ColorRGBAf(1, 1, 1, 1));
    // The mode is a set of bits: 3 asks for the depth texture and the depth-normals texture
    // together.
    camera.SetDepthTextureMode(3);
    camera.AddImageFilter({&camera, &ShowDepthNormalsEffect, false, false});

    RenderFrame(camera);
    EXPECT_EQ(s_SeenDepthTexture, "Camera DepthTexture");
    EXPECT_EQ(s_SeenDepthNormalsTexture, "Camera DepthNormalsTexture");
    const std::vector<Pixel> pixels = ReadBack();
    const Pixel square = At(pixels, 16, 16), open = At(pixels, 0, 0);
    // A normal pointing straight at the camera encodes to 0.5 in red and green, which is 128 of
    // 255. The tolerance of 2 allows for rounding.
    EXPECT_NEAR(int(square.r), 128, 2) << "the square faces the camera: its view normal encodes to the middle " << square;
    EXPECT_NEAR(int(square.g), 128, 2) << square;
    // The cube's near face is 5 - 1 = 4 units away. 4 / 1000 = 0.004, and 0.004 * 255 is about 1,
    // well below 8.
    EXPECT_LT(int(square.b), 8) << "4 of 1000 deep: the high depth byte is nearly 0 " << square;
    EXPECT_EQ(open, (Pixel{128, 128, 255, 255})) << "the cleared value where nothing was drawn";
    EXPECT_EQ(camera.GetDepthTexture(), nullptr) << "released after the render";
    EXPECT_EQ(camera.GetDepthNormalsTexture(), nullptr);
    // Both depth textures came from the manager, and the count shows that they went back to it.
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);
    // The filter is named by the same owner, function and flags it was added with. It goes while
    // the camera it belongs to still exists.
    camera.RemoveImageFilter({&camera, &ShowDepthNormalsEffect, false, false});
    // The context lets go of the mapper before it is destroyed, as nothing may find it through the
    // slot afterwards.
    SetManagerPtrInContext(kScriptMapperSlot, nullptr);
    DestroySingleObject(mapper);
}
