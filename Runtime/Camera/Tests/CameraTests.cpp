/*
 * Checks cameras and what works with them: the render manager that orders and visits them, the
 * renderer scene, the texture pool and the shader values a camera sets. One environment registers
 * and initialises the classes once for the whole program. The fixture then gives each test a new
 * render manager with an 800x600 window and takes apart the objects the test handed to it. The
 * graphics device, its capabilities, the job system and the texture pool are shared by the whole
 * process, so tests that replace the device put a null one back. Surfaces have to be released
 * while the device that made them is still current, which the scope objects further down take care
 * of.
 */
#include <gtest/gtest.h>
#include <cfenv>
#include <cmath>
#include <atomic>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CullingTestRenderers.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Testing/StubVRDevice.h"

using Orlim::GameObject;

namespace
{
    typedef dynamic_array<uint8_t> Bytes;

    // One instance is handed to googletest during static initialisation; googletest owns it, runs
    // SetUp before the first test and TearDown after the last. Class registration is global, so it
    // belongs here and not in the fixture, which runs for each test.
    class CameraEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            RegisterAllClasses();
            // Registered by hand between RegisterAllClasses and InitializeAllClasses, so that the
            // initialisation below covers the culling test renderer along with the other classes.
            RegisterInitializeClassCallback(kCullTestRendererClassID, &CullTestRenderer::RegisterClass, &CullTestRenderer::InitializeClass, nullptr, nullptr);
            Object::InitializeAllClasses();
            GameObject::InitializeMessageIdentifiers();
            Object::CallInitializeClass();
            Object::CallPostInitializeClass();
            // Message handlers come last, after the identifiers exist and the class callbacks have
            // run.
            GameObject::InitializeMessageHandlers();
        }
        // The culling tests start the job system as they need it; its workers end here, not
        // after exit.
        void TearDown() override
        {
            DestroyJobSystem();
            Object::CleanupAllClasses();
        }
    };

    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new CameraEnvironment);

    // Makes the object through the object system and not with plain new, so it can be found by
    // instance ID or by type, as ~RenderTexturesOn does. The cast holds because the class ID asked
    // for is that of T itself. The caller has to see that the object is destroyed, either by
    // putting it in one of the fixture's lists or by calling DestroySingleObject.
    template<class T> T* Produce()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    class CameraTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Camera lists and the current camera do not carry over from one test to the next. The
            // expected pixel numbers below rest on this window: half the width is 400 and the full
            // aspect is 800/600, about 1.333.
            RenderManager::InitializeClass();
            GetRenderManager().SetWindowRect(Rectf(0, 0, 800, 600));
        }
        void TearDown() override
        {
            // Goes backwards, so the object made last goes first. Each one is deactivated while
            // its components are still attached; only then are they detached and destroyed, and
            // the emptied game object after them.
            for (size_t i = m_Objects.size(); i-- > 0;)
            {
                GameObject* gameObject = m_Objects[i];
                gameObject->Deactivate(Orlim::kNormalDeactivate);
                while (gameObject->GetComponentCount() != 0)
                {
                    // Index 0 is right each time round, because detaching a component shortens the
                    // list. The loop ends when the count reaches zero.
                    Orlim::Component* component = gameObject->GetComponentPtrAtIndex(0);
                    GameObject::RemoveComponentFromGameObjectInternal(*component);
                    DestroySingleObject(component);
                }
                DestroySingleObject(gameObject);
            }
            // Textures go after the cameras, so no camera of the fixture is left holding one when
            // it is destroyed.
            for (Object* object : m_Others)
                DestroySingleObject(object);
            // The render manager outlives the cameras, which are registered with it until they are
            // taken apart above.
            RenderManager::CleanupClass();
        }

        // An active game object holding a transform and an enabled, registered camera.
        Camera& AddCamera(float depth = 0)
        {
            // Depth is set before the object is activated and the camera woken, so the camera
            // enters the render manager's list at its final depth. Cameras of equal depth keep the
            // order of the calls to this helper, which the ordering test relies on. The fixture
            // keeps the game object; the returned reference is good until TearDown.
            GameObject* gameObject = Produce<GameObject>();
            gameObject->Reset();
            Transform* transform = Produce<Transform>();
            transform->Reset();
            gameObject->AddComponentInternal(transform);
            Camera* camera = Produce<Camera>();
            camera->Reset();
            camera->SetDepth(depth);
            gameObject->AddComponentInternal(camera);
            gameObject->Activate();
            camera->AwakeFromLoad(kDefaultAwakeFromLoad);
            m_Objects.push_back(gameObject);
            return *camera;
        }

        Transform& TransformOf(Camera& camera)
        {
            return *static_cast<Transform*>(camera.GetGameObject().QueryComponentTransform());
        }

        // Sets the size only: there are no surfaces until Create is called or a camera's render
        // creates them. The fixture destroys the texture in TearDown, after the test's local
        // device is gone, so any surfaces must be released inside the test.
        RenderTexture& AddTexture(int width, int height)
        {
            RenderTexture* texture = Produce<RenderTexture>();
            texture->SetWidth(width);
            texture->SetHeight(height);
            m_Others.push_back(texture);
            return *texture;
        }

        std::vector<int> Order(const std::vector<int>& ids) { return ids; }

        // Owned by the fixture. A test must not destroy one of these itself, or TearDown would do
        // it a second time.
        std::vector<GameObject*> m_Objects;
        // Owned in the same way, for objects that sit on no game object, such as textures.
        std::vector<Object*> m_Others;
    };

    // EXPECT_FLOAT_EQ allows four units in the last place, which suits these rectangles of simple
    // fractions and whole pixels. A mismatch is reported and the test goes on.
    void ExpectRect(const Rectf& expected, const Rectf& actual)
    {
        EXPECT_FLOAT_EQ(expected.x, actual.x);
        EXPECT_FLOAT_EQ(expected.y, actual.y);
        EXPECT_FLOAT_EQ(expected.width, actual.width);
        EXPECT_FLOAT_EQ(expected.height, actual.height);
    }

    // The tolerance is absolute and applies to each element, so matrices with large entries need a
    // wider one. Elements count down the columns: element 14 in a failure message is row 2 of
    // column 3.
    void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance = 1e-5f)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected.GetPtr()[i], actual.GetPtr()[i], tolerance) << "element " << i;
    }
}

TEST_F(CameraTest, ViewportRectMapsIntoTheWindowAndSetsTheAspect)
{
    struct Case { Rectf normalized; Rectf pixels; float aspect; };
    // The third row runs from -0.25 to 0.25 across, which is -200 to 200 pixels and is cut to 0 to
    // 200; upwards it runs from 300 to 900 and is cut at 600, leaving 300. The fourth starts at
    // 1.5 * 600 = 900, above the window: the start stays at 900 and the height becomes 0, so the
    // aspect falls back to 1 and nothing is divided by zero.
    const Case cases[] = {
        { Rectf(0.5f, 0, 0.5f, 1), Rectf(400, 0, 400, 600), 400.0f / 600.0f },
        { Rectf(0, 0, 1, 1), Rectf(0, 0, 800, 600), 800.0f / 600.0f },
        // Partly outside: clipped to the window, aspect from the clipped size.
        { Rectf(-0.25f, 0.5f, 0.5f, 1), Rectf(0, 300, 200, 300), 200.0f / 300.0f },
        // Nothing left vertically: aspect 1.
        { Rectf(0, 1.5f, 1, 0.5f), Rectf(0, 900, 800, 0), 1.0f },
    };
    Camera& camera = AddCamera();
    for (const Case& c : cases)
    {
        camera.SetNormalizedViewportRect(c.normalized);
        ExpectRect(c.pixels, camera.GetCameraRect(true));
        EXPECT_NEAR(c.aspect, camera.GetAspect(), 1e-5f);
    }
    // Once set by hand the aspect is held through window changes, until ResetAspect lets it be
    // derived again.
    camera.SetAspect(2.0f);
    GetRenderManager().SetWindowRect(Rectf(0, 0, 100, 100));
    EXPECT_FLOAT_EQ(2.0f, camera.GetAspect()) << "an explicit aspect does not follow the window";
    camera.ResetAspect();
    EXPECT_FLOAT_EQ(1.0f, camera.GetAspect());
}

TEST_F(CameraTest, ScreenViewportRectRoundTripsThroughTheNormalizedRect)
{
    Camera& camera = AddCamera();
    // In the 800x600 window, 200/800, 150/600, 400/800 and 300/600 give the normalized rectangle.
    // A screen point is then taken relative to the viewport and not to the window: (300 - 200) /
    // 400 = 0.25 and (225 - 150) / 300 = 0.25. The depth of 7 passes through both ways untouched.
    camera.SetScreenViewportRect(Rectf(200, 150, 400, 300));
    ExpectRect(Rectf(0.25f, 0.25f, 0.5f, 0.5f), camera.GetNormalizedViewportRect());
    EXPECT_EQ(RectInt(200, 150, 400, 300).width, camera.GetScreenViewportRectInt().width);
    const Vector3f viewport = camera.ScreenToViewportPoint(Vector3f(300, 225, 7));
    EXPECT_FLOAT_EQ(0.25f, viewport.x);
    EXPECT_FLOAT_EQ(0.25f, viewport.y);
    const Vector3f screen = camera.ViewportToScreenPoint(viewport);
    EXPECT_FLOAT_EQ(300, screen.x);
    EXPECT_FLOAT_EQ(225, screen.y);
    EXPECT_FLOAT_EQ(7, screen.z);
}

TEST_F(CameraTest, RectRoundingSharesEdgesOfAdjacentViewports)
{
    // The edges are rounded and the width is what lies between them. The shared edge 266.6 becomes
    // 267 for both; the right end, 266.6 + 266.7 = 533.3, becomes 533, so the right rectangle is
    // 266 wide. Rounding its width alone would give 267 and an end at 534.
    const RectInt left = RectfToRectInt(Rectf(0, 0, 266.6f, 100));
    const RectInt right = RectfToRectInt(Rectf(266.6f, 0, 266.7f, 100));
    EXPECT_EQ(267, left.width);
    EXPECT_EQ(left.x + left.width, right.x);
    EXPECT_EQ(533, right.x + right.width);
}

// The list is sorted by rising depth, and equal depths stay in the order they were added: c at -1
// comes first, then a and b. Changing a depth moves a camera that is already in the list, so a at
// 5 ends behind b at 0.
TEST_F(CameraTest, CamerasRenderInDepthOrderAndEqualDepthsInAddOrder)
{
    Camera& a = AddCamera(0);
    Camera& b = AddCamera(0);
    Camera& c = AddCamera(-1);
    const std::vector<int> expected = { c.GetInstanceID(), a.GetInstanceID(), b.GetInstanceID() };
    EXPECT_EQ(expected, GetRenderManager().GetOnscreenCameras());

    a.SetDepth(5);
    const std::vector<int> resorted = { c.GetInstanceID(), b.GetInstanceID(), a.GetInstanceID() };
    EXPECT_EQ(resorted, GetRenderManager().GetOnscreenCameras());
}

TEST_F(CameraTest, ChangesDuringAPassWaitForItsEnd)
{
    Camera& a = AddCamera(0);
    Camera& b = AddCamera(1);
    // VisitCameras takes a plain function and an untyped pointer, so the struct carries both the
    // cameras to act on and the record of visits.
    struct Pass
    {
        Camera* a;
        Camera* b;
        std::vector<int> visited;
        static void Visit(Camera& camera, void* userData)
        {
            Pass& pass = *static_cast<Pass*>(userData);
            pass.visited.push_back(camera.GetInstanceID());
            // The changes are made from the first visit, while b is still to come. A list that was
            // changed at once would skip b or upset the walk.
            if (&camera == pass.a)
            {
                // b is removed from a's render: it is still drawn in this pass.
                GetRenderManager().RemoveCamera(pass.b);
                // a moves off-screen only after the pass.
                GetRenderManager().RemoveCamera(pass.a);
                GetRenderManager().AddCamera(pass.a);
            }
        }
    } pass{ &a, &b, {} };
    GetRenderManager().VisitCameras(false, &Pass::Visit, &pass);
    const std::vector<int> visited = { a.GetInstanceID(), b.GetInstanceID() };
    EXPECT_EQ(visited, pass.visited);
    // Once the pass is over the removal of b takes effect, while a, removed and added again, is
    // still in the list.
    const std::vector<int> after = { a.GetInstanceID() };
    EXPECT_EQ(after, GetRenderManager().GetOnscreenCameras());
    EXPECT_FALSE(GetRenderManager().IsInsideRenderOrCull());
}

TEST_F(CameraTest, RemovingTheCurrentCameraMakesTheFirstOnscreenCameraCurrent)
{
    Camera& a = AddCamera(0);
    Camera& b = AddCamera(1);
    // Disabling a camera takes it out of the render manager, which must not keep it as the current
    // one. With b gone the choice falls on a, the first one left on screen; with a gone too there
    // is none, and the current camera is null.
    GetRenderManager().SetCurrentCamera(&b);
    b.SetEnabled(false);
    EXPECT_EQ(&a, GetRenderManager().GetCurrentCamera());
    a.SetEnabled(false);
    EXPECT_EQ(nullptr, GetRenderManager().GetCurrentCamera());
}

TEST_F(CameraTest, ACameraOnAMissingDisplayDisablesItself)
{
    Camera& camera = AddCamera();
    // The display is changed while the camera is off, so the check falls on the moment it is
    // enabled: it finds no display 3, turns itself off again and joins no list.
    camera.SetEnabled(false);
    camera.SetTargetDisplay(3);
    camera.SetEnabled(true);
    EXPECT_FALSE(camera.GetEnabled());
    EXPECT_TRUE(GetRenderManager().GetOnscreenCameras().empty());
}

TEST_F(CameraTest, ATargetTextureMovesTheCameraOffscreenAndSizesItsRect)
{
    Camera& camera = AddCamera();
    RenderTexture& texture = AddTexture(256, 128);
    // A target texture moves the camera from one list to the other and replaces the window as the
    // base of its rectangle: 256x128 gives an aspect of 2. Setting null further down reverses
    // both.
    camera.SetTargetTexture(&texture);
    EXPECT_TRUE(GetRenderManager().GetOnscreenCameras().empty());
    ASSERT_EQ(1u, GetRenderManager().GetOffscreenCameras().size());
    ExpectRect(Rectf(0, 0, 256, 128), camera.GetCameraRect(true));
    EXPECT_FLOAT_EQ(2.0f, camera.GetAspect());

    // The same texture again changes nothing, whatever buffers are asked for.
    RenderSurfaceBase other;
    other.width = 16;
    other.height = 16;
    const RenderSurfaceHandle otherHandle(&other);
    camera.SetTargetTextureBuffers(&texture, 1, &otherHandle, otherHandle, nullptr);
    EXPECT_NE(otherHandle, camera.GetTargetColorBuffer(0));

    camera.SetTargetTexture(nullptr);
    EXPECT_EQ(1u, GetRenderManager().GetOnscreenCameras().size());
    ExpectRect(Rectf(0, 0, 800, 600), camera.GetCameraRect(true));
}

// A render texture dropping its surfaces tells the cameras holding them, which then hold the
// screen's; meanwhile other cameras are freed on the deletion thread, as a batch destroy does.
namespace
{
    // Render textures made on it get surfaces of their own, freed when destroyed.
    class SurfaceDevice : public GfxDeviceRecording
    {
    public:
        // Marks the two member surfaces as the screen's and makes them this device's back buffer.
        // Handles point straight at the members, so they are good only while the device lives and
        // must not be passed to DestroyRenderSurface, which deletes what it gets.
        SurfaceDevice()
        {
            backColor.backBuffer = backDepth.backBuffer = backColor.colorSurface = true;
            SetBackBufferColorSurface(&backColor);
            SetBackBufferDepthSurface(&backDepth);
        }
        // Only the size is kept, since cameras take their rectangle and aspect from it; format,
        // dimension and sample arguments do not matter here.
        RenderSurfaceHandle CreateRenderColorSurface(TextureID, int width, int height, int, int, TextureDimension, RenderTextureFormat, unsigned) override
        {
            return Sized(width, height);
        }
        RenderSurfaceHandle CreateRenderDepthSurface(TextureID, int width, int height, int, TextureDimension, DepthBufferFormat, unsigned) override
        {
            return Sized(width, height);
        }
        // Each call allocates a surface of its own, so handles from two textures, or from one
        // texture created twice without a release in between, are never equal. The live count goes
        // up here and down in DestroyRenderSurface.
        RenderSurfaceHandle Sized(int width, int height)
        {
            RenderSurfaceBase* surface = new RenderSurfaceBase();
            surface->width = width;
            surface->height = height;
            ++live;
            return RenderSurfaceHandle(surface);
        }
        // An empty handle leaves the count alone, and deleting null does nothing. The caller's
        // handle is reset, so destroying through it again has no effect; another copy of the same
        // handle would still point at freed memory.
        void DestroyRenderSurface(RenderSurfaceHandle& surface) override
        {
            if (surface.object != nullptr)
                --live;
            delete surface.object;
            surface.Reset();
        }
        RenderSurfaceBase backColor;
        RenderSurfaceBase backDepth;
        // Surfaces made and not yet destroyed.
        int live = 0;
    };

    // The device made current, with render textures of any size and format, for a scope.
    struct RenderTexturesOn
    {
        // The capabilities are copied in the initialiser list, before the body changes them, so
        // the destructor can put them back whole. Declare the device before this object: locals
        // are destroyed in reverse, so the device is then still there when the destructor releases
        // the surfaces.
        explicit RenderTexturesOn(SurfaceDevice& device) : device(device), savedCaps(gGraphicsCaps)
        {
            SetGfxDevice(&device);
            gGraphicsCaps.hasRenderToTexture = true;
            gGraphicsCaps.npot = gGraphicsCaps.gl.npotRTSupport = 2;
            gGraphicsCaps.maxTextureSize = gGraphicsCaps.maxRenderTextureSize = 4096;
            // With each format marked as supported, no texture is refused for its format.
            for (int i = 0; i < kRTFormatCount; ++i)
                gGraphicsCaps.supportsRenderTextureFormat[i] = true;
        }
        // However the test ended, every surface of this device goes with it, the pool's too: left
        // in a texture, a later test's device would destroy a surface it never made.
        ~RenderTexturesOn()
        {
            if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
                pool->Cleanup();
            // Every texture, not only those that woke: the tests make theirs without waking them.
            RenderTexture::SetActive(nullptr);
            // The IDs are gathered first and looked up one by one after that, so releasing a
            // texture does not disturb the search. An ID that no longer leads to a render texture
            // is passed over.
            std::vector<int> textures;
            Object::FindAllDerivedObjects(RenderTexture::GetClassIDStatic(), &textures);
            for (int id : textures)
                if (RenderTexture* texture = dynamic_cast<RenderTexture*>(Object::IDToPointer(id)))
                    texture->Release();
            // Counted once the pool and the textures have let go, so anything left was held by
            // something else. The capabilities and the null device are put back only afterwards,
            // because the releases need this device to be current.
            EXPECT_EQ(0, device.live) << "surfaces of the test device outlive it";
            gGraphicsCaps = savedCaps;
            SetGfxDevice(nullptr);
        }
        SurfaceDevice& device;
        const GraphicsCaps savedCaps;
    };

    // Cube map renders too: the job system and the texture pool. The faces' pooled texture holds
    // this device's surfaces: it goes with the device, not into a later test's.
    struct CubeRendersOn : RenderTexturesOn
    {
        // The base constructor has already made the device current and opened up the capabilities
        // by the time the pool is created. The job system is started here but not stopped with the
        // scope; the environment's TearDown ends it.
        explicit CubeRendersOn(SurfaceDevice& device) : RenderTexturesOn(device)
        {
            gGraphicsCaps.hasRenderToCubemap = true;
            CreateJobSystem();
            InitRenderBufferManager();
        }
        // A derived destructor runs before its base's, so the pool gives up its surfaces while the
        // device is still current. The base destructor then tests the pool pointer before using
        // it.
        ~CubeRendersOn()
        {
            GetRenderBufferManager().Cleanup();
            CleanupRenderBufferManager();
        }
    };
}

TEST_F(CameraTest, TexturesDroppingSurfacesWhileCamerasAreFreedOnTheDeletionThread)
{
    SurfaceDevice device;
    const RenderTexturesOn on(device);
    Camera& held = AddCamera();
    RenderTexture& texture = AddTexture(16, 16);
    const int kRounds = 300;
    // Sized in full before the thread starts, so it never reallocates while both threads use it.
    // Each slot is written once here and read once by the deleter.
    std::vector<Camera*> freed(kRounds, nullptr);
    // The number of cameras handed over: slot i belongs to the deleter once this is greater than
    // i. The release store and the acquire load make sure the pointer in the slot is visible
    // before the count that announces it.
    std::atomic<int> ready{0};
    std::thread deleter([&] {
        for (int i = 0; i < kRounds; ++i)
        {
            // For slot 0 this waits until the count is 1. It yields instead of blocking, so the
            // deletion starts soon after the hand-over and can overlap the texture's release.
            while (ready.load(std::memory_order_acquire) <= i)
                std::this_thread::yield();
            delete_object_internal_step2(freed[i]);
        }
    });
    for (int i = 0; i < kRounds; ++i)
    {
        // Release dropped the surfaces of the round before, so each round creates new ones and
        // binds them to the held camera again.
        ASSERT_TRUE(texture.Create());
        const RenderSurfaceHandle color = texture.GetColorSurfaceHandle();
        const RenderSurfaceHandle depth = texture.GetDepthSurfaceHandle();
        held.SetTargetBuffers(1, &color, depth, &texture);
        Camera* camera = Produce<Camera>();
        // Deletion comes in two steps. The first runs on this thread under the object creation
        // lock and must be finished before the camera is published; the second runs on the deleter
        // thread without that lock.
        LockObjectCreation();
        delete_object_internal_step1(camera);
        UnlockObjectCreation();
        freed[i] = camera;
        // Published just before the release, so the second deletion step may run while the texture
        // is telling cameras that its surfaces are gone.
        ready.store(i + 1, std::memory_order_release);
        texture.Release();
        // The held camera has the screen's surfaces but still names the texture as their origin.
        // That is how it waits for the texture to be created again.
        EXPECT_EQ(RenderSurfaceHandle(device.GetBackBufferColorSurface()), held.GetTargetColorBuffer(0));
        EXPECT_EQ(RenderSurfaceHandle(device.GetBackBufferDepthSurface()), held.GetTargetDepthBuffer());
        EXPECT_EQ(&texture, held.GetTargetBuffersOriginatedFrom());
    }
    // The thread uses the vector and the counter by reference, so it has to end before they go out
    // of scope.
    deleter.join();
    held.SetTargetTexture(nullptr);
}

// A set the dropped surfaces leave only partly live, or whose texture goes for good, becomes the
// screen's as a whole, with the window's aspect; buffers all of a texture only released wait for it.
TEST_F(CameraTest, TargetBuffersLosingTheirSurfacesBecomeTheScreensWhole)
{
    SurfaceDevice device;
    device.backColor.backBuffer = device.backDepth.backBuffer = true;
    const RenderTexturesOn on(device);
    const RenderSurfaceHandle backColor(&device.backColor), backDepth(&device.backDepth);
    struct Case
    {
        // Shown by SCOPED_TRACE, so a failure in the loop tells which case it belongs to.
        const char* name;
        bool twoColors;    // the texture's colour and another texture's
        bool otherDepth;   // the other texture's depth
        bool destroy;      // released, then destroyed
        bool keepsOrigin;  // after the release
        enum { Stay, ScreenTexture, ScreenBuffers } then;  // after the release, before a render
    };
    // The origin is kept only where the colour and the depth both come from the released texture.
    // A second colour or a depth from the other texture makes a mixed set, which could not be
    // brought back by creating one texture again.
    const Case cases[] = {
        {"all of one texture, released", false, false, false, true, Case::Stay},
        {"all of one texture, released then destroyed", false, false, true, true, Case::Stay},
        {"two textures' colours", true, false, false, false, Case::Stay},
        {"another texture's depth", false, true, false, false, Case::Stay},
        {"released, then no target texture", false, false, false, true, Case::ScreenTexture},
        {"released, then the screen's buffers", false, false, false, true, Case::ScreenBuffers},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera& camera = AddCamera();
        // Made directly and not through AddTexture, because one case destroys it inside the loop.
        // In the other cases it is handed to the fixture at the end of the round.
        RenderTexture* texture = Produce<RenderTexture>();
        texture->SetWidth(16);
        texture->SetHeight(16);
        RenderTexture& other = AddTexture(16, 16);
        ASSERT_TRUE(texture->Create());
        ASSERT_TRUE(other.Create());
        // Both handles are filled in each time, but the second counts only when two colours are
        // passed below.
        const RenderSurfaceHandle colors[2] = {texture->GetColorSurfaceHandle(), other.GetColorSurfaceHandle()};
        const RenderSurfaceHandle depth = c.otherDepth ? other.GetDepthSurfaceHandle() : texture->GetDepthSurfaceHandle();
        camera.SetTargetBuffers(c.twoColors ? 2 : 1, colors, depth, texture);
        // 16/16, so the later 800/600 can only come from the window.
        EXPECT_FLOAT_EQ(1.0f, camera.GetAspect());
        texture->Release();
        // In the two mixed cases the other texture's surfaces are still live, yet they are dropped
        // too: one screen colour and the screen's depth remain, and slot 1 is empty.
        EXPECT_EQ(1, camera.GetTargetColorBufferCount());
        EXPECT_EQ(backColor, camera.GetTargetColorBuffer(0));
        EXPECT_FALSE(camera.GetTargetColorBuffer(1).IsValid());
        EXPECT_EQ(backDepth, camera.GetTargetDepthBuffer());
        EXPECT_EQ(c.keepsOrigin ? texture : nullptr, camera.GetTargetBuffersOriginatedFrom());
        if (!c.keepsOrigin)
        {
            // With the origin forgotten there is nothing to wait for, so the window's aspect
            // applies at once.
            EXPECT_FLOAT_EQ(800.0f / 600.0f, camera.GetAspect());
        }
        if (c.then != Case::Stay)
        {
            // The game turned away from the released texture: the next render stays on the
            // screen and leaves the texture released.
            if (c.then == Case::ScreenTexture)
                camera.SetTargetTexture(nullptr);
            else
                camera.SetTargetBuffers(1, &backColor, backDepth, nullptr);
            EXPECT_EQ(nullptr, camera.GetTargetBuffersOriginatedFrom());
            // ApplyRenderTexture returns true here, where the camera is on the screen, and false
            // further down, where it draws into the texture. The release must have left no request
            // behind that would create the texture again.
            EXPECT_TRUE(camera.ApplyRenderTexture());
            EXPECT_FALSE(texture->IsCreated());
            EXPECT_EQ(backColor, camera.GetTargetColorBuffer(0));
            EXPECT_EQ(backDepth, camera.GetTargetDepthBuffer());
            EXPECT_EQ(nullptr, camera.GetTargetBuffersOriginatedFrom());
            EXPECT_FLOAT_EQ(800.0f / 600.0f, camera.GetAspect());
        }
        if (c.destroy)
        {
            // The camera still names this texture as the origin, so its destruction has to clear
            // that pointer; otherwise the next render would reach for a freed object.
            DestroySingleObject(texture);
            EXPECT_EQ(nullptr, camera.GetTargetBuffersOriginatedFrom());
            EXPECT_EQ(backColor, camera.GetTargetColorBuffer(0));
            EXPECT_FLOAT_EQ(800.0f / 600.0f, camera.GetAspect());
        }
        else if (c.then == Case::Stay && c.keepsOrigin)
        {
            // Given another size while released: the next render creates it and takes its shape.
            texture->SetWidth(32);
            // The width is now 32 against a height of 16, so the aspect becomes 2. The surfaces
            // are new ones, and the camera must hold these and not the handles it had before the
            // release.
            EXPECT_FALSE(camera.ApplyRenderTexture());
            EXPECT_TRUE(texture->IsCreated());
            EXPECT_EQ(texture->GetColorSurfaceHandle(), camera.GetTargetColorBuffer(0));
            EXPECT_EQ(texture->GetDepthSurfaceHandle(), camera.GetTargetDepthBuffer());
            EXPECT_FLOAT_EQ(2.0f, camera.GetAspect());
            // Its surfaces are this test device's: they go before the device does.
            RenderTexture::SetActive(nullptr);
            texture->Release();
        }
        // The fixture takes the texture over only if this round did not destroy it already.
        if (!c.destroy)
            m_Others.push_back(texture);
        // The camera of this round lives on until TearDown, so it must not go on holding a
        // texture's buffers into the next round.
        other.Release();
        camera.SetTargetTexture(nullptr);
    }
}

// Rendering a cube map puts the camera's buffers back as they were, a wait for a released
// texture included.
TEST_F(CameraTest, ACubeMapRenderGivesBackTheBuffersOfAReleasedTexture)
{
    SurfaceDevice device;
    const CubeRendersOn on(device);
    Camera& camera = AddCamera();
    RenderTexture& texture = AddTexture(16, 16);
    RenderTexture& cube = AddTexture(16, 16);
    cube.SetDimension(kTexDimCUBE);
    ASSERT_TRUE(texture.Create());
    const RenderSurfaceHandle color = texture.GetColorSurfaceHandle();
    camera.SetTargetBuffers(1, &color, texture.GetDepthSurfaceHandle(), &texture);
    texture.Release();
    // No shaders here: each face's copy into the cube is refused, which this test does not look at.
    const ExpectLogged noBlit(LogType_Error, "Unable to use Blit. Shader is not yet initialized!", 6);
    // 63 has six bits set, one for each face of the cube, which agrees with the six refused copies
    // expected above. While the faces render, the camera's own target is replaced, so the wait for
    // the released texture has to be saved and put back with the buffers.
    EXPECT_TRUE(camera.StandaloneRenderToCubemap(&cube, 63));
    EXPECT_EQ(&texture, camera.GetTargetBuffersOriginatedFrom());
    // The camera's next render creates the texture again and draws into it.
    ASSERT_NE(nullptr, Techne::g_SharedPassContext);
    camera.SetupRender(*Techne::g_SharedPassContext, 0);
    // False means that the camera draws into a texture again. The handles are asked of the texture
    // afresh, since the one taken before the release points at a destroyed surface.
    EXPECT_FALSE(camera.ApplyRenderTexture());
    EXPECT_TRUE(texture.IsCreated());
    EXPECT_EQ(texture.GetColorSurfaceHandle(), camera.GetTargetColorBuffer(0));
    EXPECT_EQ(texture.GetDepthSurfaceHandle(), camera.GetTargetDepthBuffer());
    // The camera lets go first, then the texture stops being the active one, and only then are its
    // surfaces released, so nothing is left bound to them.
    camera.SetTargetTexture(nullptr);
    RenderTexture::SetActive(nullptr);
    texture.Release();
    cube.Release();
}

namespace
{
    // The camera's render rectangle and its camera target are its 32x32 texture's.
    void ExpectOnItsOwnTarget(const Camera& camera, RenderTexture& texture)
    {
        // The cube map and the eye texture in the tests below are 16x16, so a rectangle left over
        // from either would show up as 16 and not 32.
        const Rectf rect = camera.GetRenderRectangle();
        EXPECT_EQ(32.0f, rect.width);
        EXPECT_EQ(32.0f, rect.height);
        EXPECT_EQ(&texture, camera.GetBuiltinRenderTexture(2));
    }
}

// After a cube map render the camera's render rectangle and its camera target are its own
// texture's again, not the faces' pooled texture given back to the pool.
TEST_F(CameraTest, ACubeMapRenderLeavesTheCameraOnItsOwnTarget)
{
    SurfaceDevice device;
    const CubeRendersOn on(device);
    Camera& camera = AddCamera();
    RenderTexture& texture = AddTexture(32, 32);
    RenderTexture& cube = AddTexture(16, 16);
    cube.SetDimension(kTexDimCUBE);
    ASSERT_TRUE(texture.Create());
    camera.SetTargetTexture(&texture);
    const ExpectLogged noBlit(LogType_Error, "Unable to use Blit. Shader is not yet initialized!", 6);
    // The 32x32 texture is the target when the call starts and must be so again when it returns,
    // although the six faces were drawn elsewhere in between.
    EXPECT_TRUE(camera.StandaloneRenderToCubemap(&cube, 63));
    ExpectOnItsOwnTarget(camera, texture);
    camera.SetTargetTexture(nullptr);
    RenderTexture::SetActive(nullptr);
    texture.Release();
    cube.Release();
}

// After a stereo render the camera's render rectangle and its camera target are its own
// texture's again, not the headset's eye texture, which the headset may destroy at any time.
TEST_F(CameraTest, AStereoRenderLeavesTheCameraOnItsOwnTarget)
{
    // Retargets the camera in the middle of a render, as a headset does: it notes the camera it is
    // told about and, when asked for a stereo target, points that camera at the eye texture. The
    // camera may be null, in which case there is nothing to retarget. Neither pointer is owned.
    struct EyeTextureHeadset : StubVRDevice
    {
        void SetActiveCameraPreRender(Camera* active) override { camera = active; }
        void SetStereoRenderTarget(StereoscopicEye) override
        {
            if (camera != nullptr)
                camera->SetTargetTexture(eye);
        }
        Camera* camera = nullptr;
        RenderTexture* eye = nullptr;
    };
    SurfaceDevice device;
    const CubeRendersOn on(device);
    Camera& camera = AddCamera();
    RenderTexture& texture = AddTexture(32, 32);
    RenderTexture& eye = AddTexture(16, 16);
    ASSERT_TRUE(texture.Create());
    camera.SetTargetTexture(&texture);
    EyeTextureHeadset headset;
    headset.eye = &eye;
    // The eye texture is set before the headset becomes active. The scope object is declared after
    // the headset, so the headset stops being the active one before it is destroyed.
    const ScopedVRDevice active(headset);
    camera.RenderStereo(2);
    ExpectOnItsOwnTarget(camera, texture);
    camera.SetTargetTexture(nullptr);
    RenderTexture::SetActive(nullptr);
    texture.Release();
    eye.Release();
}

TEST_F(CameraTest, ScriptBuffersOfMixedOriginsOrSizesAreRefused)
{
    // These three cover the messages for the whole test, while the capture inside the loop checks
    // that each case logs exactly its own.
    ExpectLogged provoked1(LogType_Error, "Camera.SetTargetBuffers can only accept RenderBuffers with same size.");
    ExpectLogged provoked2(LogType_Error, "You're trying to mix color and depth buffers from RenderTexture and from screen.");
    ExpectLogged provoked3(LogType_Error, "You're trying to mix color buffers from RenderTexture and from screen.");
    Camera& camera = AddCamera();
    RenderTexture& texture = AddTexture(64, 64);
    RenderSurfaceBase small, large, depth;
    small.width = small.height = 64;
    large.width = large.height = 128;
    depth.width = depth.height = 64;
    // A script buffer pairs the instance ID of a texture with a surface. An ID of 0 stands for the
    // screen.
    struct Case { Camera::ScriptingRenderBuffer colors[2]; Camera::ScriptingRenderBuffer depth; const char* error; };
    const int id = texture.GetInstanceID();
    // Each row breaks one rule and keeps the others: a colour from the screen next to a texture's,
    // a depth from the screen under a texture's colours, and then a common origin with a 128
    // surface beside a 64 one.
    const Case cases[] = {
        { { { id, &small }, { 0, &small } }, { id, &depth }, "You're trying to mix color buffers from RenderTexture and from screen." },
        { { { id, &small }, { id, &small } }, { 0, &depth }, "You're trying to mix color and depth buffers from RenderTexture and from screen." },
        { { { id, &small }, { id, &large } }, { id, &depth }, "Camera.SetTargetBuffers can only accept RenderBuffers with same size." },
    };
    for (const Case& c : cases)
    {
        // A new capture in each round, so the single entry expected is the one this call made.
        TestLogCapture log;
        camera.SetTargetBuffersScript(2, c.colors, c.depth);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(c.error, log.Entries()[0].message);
        // A refused call changes nothing: the camera still has its one screen colour and not the
        // two that were asked for.
        EXPECT_EQ(1, camera.GetTargetColorBufferCount());
    }
    const Camera::ScriptingRenderBuffer good[2] = { { id, &small }, { id, &small } };
    // One origin and one size throughout, so both colours are taken, the texture is recorded as
    // the origin, and the camera's rectangle follows the 64x64 surfaces.
    camera.SetTargetBuffersScript(2, good, { id, &depth });
    EXPECT_EQ(2, camera.GetTargetColorBufferCount());
    EXPECT_EQ(&texture, camera.GetTargetBuffersOriginatedFrom());
    ExpectRect(Rectf(0, 0, 64, 64), camera.GetCameraRect(true));
}

TEST_F(CameraTest, ConsistencyCheckKeepsThePlanesApart)
{
    Camera& camera = AddCamera();
    // The setters take these values as they are; CheckConsistency puts them right. Near is raised
    // from 0 to 0.01, far is then kept at least 0.01 beyond it, and the rendering path of 7 is
    // brought down to 3. The 1e-6 leaves room for float rounding of the sum.
    camera.SetNear(0);
    camera.SetFar(0);
    camera.SetRenderingPath(7);
    camera.CheckConsistency();
    EXPECT_FLOAT_EQ(0.01f, camera.GetNear());
    EXPECT_GE(camera.GetFar(), 0.02f - 1e-6f);
    EXPECT_EQ(3, camera.GetRenderingPath());
}

TEST_F(CameraTest, ValidityGate)
{
    Camera& camera = AddCamera();
    EXPECT_TRUE(camera.IsValidToRender());
    struct Case { Rectf rect; float nearClip; float farClip; float fov; bool valid; };
    // After the good row each one spoils a single thing. A width of 0 leaves no area. A rectangle
    // starting at x = 1 touches the window only at its right edge, and one running from y = -1 to
    // 0 only at the bottom; touching is not enough. Then come near equal to far, near at 0 and a
    // field of view of 0.
    const Case cases[] = {
        { Rectf(0, 0, 1, 1), 0.3f, 1000, 60, true },
        { Rectf(0, 0, 0, 1), 0.3f, 1000, 60, false },
        { Rectf(1, 0, 1, 1), 0.3f, 1000, 60, false },
        { Rectf(0, -1, 1, 1), 0.3f, 1000, 60, false },
        { Rectf(0, 0, 1, 1), 5, 5, 60, false },
        { Rectf(0, 0, 1, 1), 0, 1000, 60, false },
        { Rectf(0, 0, 1, 1), 0.3f, 1000, 0, false },
    };
    for (const Case& c : cases)
    {
        // Each round sets all four values on the same camera, so no row depends on the one before
        // it.
        camera.SetNormalizedViewportRect(c.rect);
        camera.SetNear(c.nearClip);
        camera.SetFar(c.farClip);
        camera.SetFov(c.fov);
        EXPECT_EQ(c.valid, camera.IsValidToRender());
    }
}

TEST_F(CameraTest, SerializedFormRoundTrips)
{
    Camera& source = AddCamera();
    source.SetFov(35);
    source.SetOrthographic(true);
    source.SetOrthographicSize(3);
    source.SetCullingMask(0x21);
    source.SetClearFlags(3);
    source.SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    // Holds the written form between the two blocks. The writer and its cache live only inside the
    // first, so the bytes are complete before reading begins.
    Bytes data(kMemTempAlloc);
    {
        MemoryCacheWriter sink(data);
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(kIgnoreGameObjectComponentLinks, BuildTargetSelection::NoTarget());
        cache.InitWrite(sink);
        source.VirtualRedirectTransfer(writer);
        // Has to run before the data is read, since the cached writer may still hold bytes that
        // have not reached the array.
        cache.CompleteWriting();
    }
    // A second camera that got none of the settings above, so the values checked below must come
    // from the bytes.
    Camera& target = AddCamera();
    {
        MemoryCacheReader input(data);
        StreamedBinaryRead<false> reader;
        CachedReader& cache = reader.Init(kIgnoreGameObjectComponentLinks, kMemTempAlloc);
        cache.InitRead(input, 0, data.size());
        target.VirtualRedirectTransfer(reader);
        cache.End();
    }
    EXPECT_FLOAT_EQ(35, target.GetFov());
    EXPECT_TRUE(target.GetOrthographic());
    EXPECT_FLOAT_EQ(3, target.GetOrthographicSize());
    // 0x21 has bit five set. Read from the first mask version it would turn into 0xFFFF0021;
    // written in today's form it must come back unchanged.
    EXPECT_EQ(0x21u, target.GetCullingMask()) << "a current mask is read as stored";
    EXPECT_EQ(3u, target.GetClearFlags());
    ExpectRect(Rectf(0.1f, 0.2f, 0.3f, 0.4f), target.GetNormalizedViewportRect());
}

TEST_F(CameraTest, ImplicitMatricesFollowTheTransformAndSettings)
{
    Camera& camera = AddCamera();
    camera.SetNear(1);
    camera.SetFar(11);
    const float* p = camera.GetProjectionMatrix().GetPtr();
    // The default field of view is 60 degrees, so half of it is 30 and the cotangent is about
    // 1.732. That is p[5]; divided by the aspect of 1.333 it gives p[0], about 1.299. With the
    // planes at 1 and 11, p[10] is -(11 + 1) / (11 - 1) = -1.2 and p[14] is -2 * 11 * 1 / 10 =
    // -2.2.
    const float c = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    EXPECT_NEAR(c / camera.GetAspect(), p[0], 1e-4f);
    EXPECT_NEAR(c, p[5], 1e-4f);
    EXPECT_NEAR(-1.2f, p[10], 1e-5f);
    EXPECT_NEAR(-2.2f, p[14], 1e-5f);
    EXPECT_FLOAT_EQ(-1, p[11]);

    // Moving the camera dirties the view and the product, never the projection.
    EXPECT_FALSE(camera.IsDirtyProjection());
    // Called for its effect: it brings the view and the product up to date, so that the dirty
    // flags checked next can only come from the move.
    camera.GetWorldToClipMatrix();
    TransformOf(camera).SetPosition(Vector3f(1, 2, 3));
    EXPECT_TRUE(camera.IsDirtyWorldToCamera());
    EXPECT_TRUE(camera.IsDirtyWorldToClip());
    EXPECT_FALSE(camera.IsDirtyProjection());
    // The camera looks down -Z in its own space, the object's +Z forward.
    const Vector3f inFront = camera.GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(1, 2, 8));
    // The point lies five units ahead of the camera at (1, 2, 3), hence -5 in camera space.
    EXPECT_NEAR(-5, inFront.z, 1e-5f);
    ExpectMatrixNear(camera.GetProjectionMatrix() * camera.GetWorldToCameraMatrix(), camera.GetWorldToClipMatrix());
    // The middle of the viewport lies on the view axis at any depth, so x and y come out as 0.
    const Vector3f cameraPoint = camera.ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 4));
    EXPECT_NEAR(0, cameraPoint.x, 1e-5f);
    EXPECT_NEAR(0, cameraPoint.y, 1e-5f);
}

TEST_F(CameraTest, ExplicitProjectionsGiveBackTheirPlanesAndSkyboxKeepsThePlainOne)
{
    Camera& camera = AddCamera();
    // The skybox frustum keeps the camera's own far plane: give it the matrix's.
    camera.SetNear(2);
    camera.SetFar(200);
    Matrix4x4f plain;
    plain.SetPerspective(50, 1.5f, 2, 200);
    camera.SetProjectionMatrix(plain);
    // The planes are worked out from the matrix. For 2 and 200, element 10 is about -1.0202 and
    // element 14 about -4.0404, and far is -4.0404 / (-1.0202 + 1) = 200. The small divisor
    // magnifies rounding errors, so far has the wider tolerance.
    EXPECT_NEAR(2, camera.GetProjectionNear(), 1e-3f);
    EXPECT_NEAR(200, camera.GetProjectionFar(), 0.1f);
    ExpectMatrixNear(plain, camera.GetSkyboxProjectionMatrix(2), 1e-4f);

    Matrix4x4f oblique = plain;
    // Element 2 is row 2 of column 0: it makes depth depend on x and so tilts the near plane. No
    // single near or far distance describes such a matrix, so the camera's own planes are
    // reported, and the skybox projection drops the tilt and equals the plain matrix again.
    oblique.GetPtr()[2] = 0.3f;
    camera.SetProjectionMatrix(oblique);
    EXPECT_FLOAT_EQ(camera.GetNear(), camera.GetProjectionNear()) << "oblique: the camera's own planes";
    ExpectMatrixNear(plain, camera.GetSkyboxProjectionMatrix(2), 1e-4f);

    // Without an explicit matrix both projections are built from the camera's settings, so with
    // the same near plane they agree.
    camera.ResetProjectionMatrix();
    camera.SetNear(0.5f);
    ExpectMatrixNear(camera.GetImplicitProjectionMatrix(0.5f), camera.GetSkyboxProjectionMatrix(0.5f));
    ExpectMatrixNear(camera.GetImplicitProjectionMatrix(0.5f), camera.GetProjectionMatrix());
}

TEST_F(CameraTest, ClipPlanesComeOutNormalisedWithNearAndFarLast)
{
    Matrix4x4f ortho;
    // A plane keeps the points where n.x + d >= 0. This matrix scales x by 2 / 4 = 0.5, which
    // makes the raw left plane (0.5, 0, 0, 1); divided by the length of its normal it becomes (1,
    // 0, 0, 2), that is x >= -2. Without that division the distances would not be in world units.
    ortho.SetOrtho(-2, 2, -1, 1, 1, 9);
    Plane planes[6];
    ExtractProjectionPlanes(ortho, planes);
    // Camera space looks down -Z: the near plane keeps z <= -1, the far z >= -9.
    EXPECT_NEAR(-1, planes[4].normal.z, 1e-5f);
    EXPECT_NEAR(-1, planes[4].distance, 1e-5f);
    EXPECT_NEAR(1, planes[5].normal.z, 1e-5f);
    EXPECT_NEAR(9, planes[5].distance, 1e-5f);
    EXPECT_NEAR(1, planes[0].normal.x, 1e-5f);
    EXPECT_NEAR(2, planes[0].distance, 1e-5f);
}

TEST_F(CameraTest, PlanarLayerDistancesFallBackToTheFarPlane)
{
    Camera& camera = AddCamera();
    // A distance of 0 means that the layer has none of its own. The 7 is added to each result:
    // layer 5 gets the default far plane, 1000 + 7 = 1007, and layer 3 gets 50 + 7 = 57.
    float distances[Camera::kNumLayers] = {};
    distances[3] = 50;
    camera.SetLayerCullDistances(distances);
    float out[Camera::kNumLayers];
    camera.CalculateFarCullDistances(out, 7);
    EXPECT_FLOAT_EQ(1007, out[5]);
    EXPECT_FLOAT_EQ(57, out[3]);
}

TEST_F(CameraTest, CopyFromKeepsTheDestinationHDR)
{
    Camera& source = AddCamera();
    Camera& target = AddCamera();
    // HDR is turned on only in the source, so a target that still reports false shows that the
    // copy left its switch alone. The other settings are copied, and so is the position, which
    // belongs to the transform and not to the camera.
    source.SetHDR(true);
    source.SetFov(20);
    source.SetCullingMask(5);
    TransformOf(source).SetPosition(Vector3f(4, 5, 6));
    target.CopyFrom(source);
    EXPECT_FALSE(target.GetHDR());
    EXPECT_FLOAT_EQ(20, target.GetFov());
    EXPECT_EQ(5u, target.GetCullingMask());
    EXPECT_FLOAT_EQ(6, TransformOf(target).GetPosition().z);
}

TEST_F(CameraTest, CullingParametersPutNearAndFarOnTheViewAxis)
{
    Camera& camera = AddCamera();
    camera.SetNear(0.5f);
    camera.SetFar(100);
    TransformOf(camera).SetPosition(Vector3f(0, 0, 10));
    CullingParameters parameters;
    camera.CalculateCullingParameters(parameters);
    EXPECT_EQ(6, parameters.cullingPlaneCount);
    // Planar is what a new camera uses: layer distances are measured along the view axis and not
    // as a radius around the camera.
    EXPECT_EQ(kLayerCullingPlanar, parameters.layerCull);
    // Forward is +Z in the world; planes keep n.x + d >= 0: near z >= 10.5, far z <= 110.
    EXPECT_NEAR(1, parameters.cullingPlanes[4].normal.z, 1e-5f);
    // The camera stands at z = 10, so near lies at 10 + 0.5 and far at 10 + 100 in the world. The
    // near plane faces +Z and has the distance -10.5; the far plane faces back and has 110.
    EXPECT_NEAR(-10.5f, parameters.cullingPlanes[4].distance, 1e-4f);
    EXPECT_NEAR(-1, parameters.cullingPlanes[5].normal.z, 1e-5f);
    EXPECT_NEAR(110, parameters.cullingPlanes[5].distance, 1e-3f);
    // Layer 5 at distance 0 culls at the far plane: far + baseFar, baseFar = 10 here.
    EXPECT_NEAR(110, parameters.layerCullDistances[5], 1e-3f);
    EXPECT_EQ(600, parameters.cameraPixelHeight);
}

TEST_F(CameraTest, ProjectingAndUnprojectingMeetAndTheCentreRayLooksForward)
{
    Camera& camera = AddCamera();
    Transform& transform = TransformOf(camera);
    transform.SetPosition(Vector3f(1, 2, 3));
    transform.SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f));
    for (bool orthographic : { false, true })
    {
        camera.SetOrthographic(orthographic);
        // Given in the camera's own directions and twelve units ahead, so the screen depth should
        // be 12 in both projections: it is the distance along the view axis, not along the line to
        // the point.
        const Vector3f world = transform.GetPosition() + transform.TransformDirection(Vector3f(0.5f, -0.25f, 12));
        // Starts out false here and true in the last check, so each result shows that the call
        // really wrote it.
        bool success = false;
        const Vector3f screen = camera.WorldToScreenPoint(world, &success);
        ASSERT_TRUE(success);
        EXPECT_NEAR(12, screen.z, 1e-3f);
        const Vector3f back = camera.ScreenToWorldPoint(screen);
        // The way back goes through an inverted matrix, so the tolerance is wider than for the
        // direct results.
        EXPECT_NEAR(0, Magnitude(back - world), 1e-2f) << "orthographic " << orthographic;
        const Vector3f viewport = camera.WorldToViewportPoint(world);
        EXPECT_NEAR(0, Magnitude(camera.ViewportToWorldPoint(viewport) - world), 1e-2f);

        const Ray ray = camera.ViewportPointToRay(Vector2f(0.5f, 0.5f));
        const Vector3f forward = transform.TransformDirection(Vector3f(0, 0, 1));
        EXPECT_NEAR(1, Magnitude(ray.direction), 1e-5f);
        EXPECT_NEAR(1, Dot(ray.direction, forward), 1e-4f);
    }
    // Behind the eye plane nothing projects.
    camera.SetOrthographic(false);
    bool success = true;
    // The camera's own position lies in the eye plane, where the perspective divide would be by
    // zero, so the call reports failure.
    camera.WorldToScreenPoint(transform.GetPosition(), &success);
    EXPECT_FALSE(success);
}

TEST_F(CameraTest, ShaderPropertiesDescribeTheCameraItsPlanesAndItsScreen)
{
    // Must come before the lookups below, which find a slot by its name.
    InitializeBuiltinShaderParamNames();
    Camera& camera = AddCamera();
    GfxDeviceNull device;
    SetGfxDevice(&device);
    TransformOf(camera).SetPosition(Vector3f(1, 2, 3));
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    Techne::ShaderPassContext context;
    const BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    // Turns a name into its slot and reads that slot from the current device. The values are held
    // by reference, so each call sees what the last SetCameraShaderProps wrote.
    auto vector = [&](const char* name) {
        int index = -1;
        EXPECT_TRUE(IsVectorBuiltinParam(name, &index)) << name;
        return values.GetVectorParam(index);
    };
    auto matrix = [&](const char* name) {
        int index = -1;
        EXPECT_TRUE(IsMatrixBuiltinParam(name, &index)) << name;
        return values.GetMatrixParam(index);
    };
    auto expectVector = [](const Vector4f& expected, const Vector4f& actual, const char* what) {
        EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
        EXPECT_NEAR(expected.w, actual.w, 1e-4f) << what;
    };

    camera.SetCameraShaderProps(context);
    expectVector(Vector4f(1, 2, 3, 0), vector("_WorldSpaceCameraPos"), "position");
    // Each camera refreshes the frame's time vectors; without a clock the deltas sit at their floor.
    expectVector(Vector4f(0.005f, 200, 0.005f, 200), vector("orlim_DeltaTime"), "delta time");
    // Near 0.3 and far 1000, with 1/1000 in the last place. The screen is the camera's own half of
    // the window, 400x600, and its last two values are 1 + 1/400 and 1 + 1/600.
    expectVector(Vector4f(1, 0.3f, 1000, 0.001f), vector("_ProjectionParams"), "planes");
    expectVector(Vector4f(400, 600, 1 + 1 / 400.0f, 1 + 1 / 600.0f), vector("_ScreenParams"), "screen");
    const float farOverNear = 1000 / 0.3f;
    // Far over near is about 3333.33, so the values are about -3332.33 and 3333.33, followed by
    // the same two divided by far: -3.3323 and 3.3333.
    expectVector(Vector4f(1 - farOverNear, farOverNear, (1 - farOverNear) / 1000, farOverNear / 1000), vector("_ZBufferParams"), "depth");
    // The half width and half height of the orthographic view are given in perspective too: the
    // default size 5 and 5 * 400/600, about 3.33. The last value is 0 for perspective and 1 for
    // orthographic.
    expectVector(Vector4f(camera.GetAspect() * 5, 5, 0, 0), vector("orlim_OrthoParams"), "perspective");
    // +Z forward: a point in front of the camera has a positive depth.
    const Vector3f ahead = matrix("_WorldToCamera").MultiplyPoint3(Vector3f(1, 2, 13));
    // 13 - 3 = 10, positive, unlike GetWorldToCameraMatrix, which gives negative depths ahead of
    // the camera.
    EXPECT_NEAR(10, ahead.z, 1e-4f);
    ExpectMatrixNear(Matrix4x4f::identity, matrix("_CameraToWorld") * matrix("_WorldToCamera"));
    ExpectMatrixNear(Matrix4x4f::identity, matrix("orlim_CameraInvProjection") * matrix("orlim_CameraProjection"), 1e-3f);
    // The reflection matrix is not a built-in slot but a property of the pass context, so it is
    // looked up by name there. The assert stops the test before a missing entry could be read
    // through.
    const auto reflection = context.properties.GetMatrixMap().find(Techne::FastPropertyName("_Reflection"));
    ASSERT_NE(context.properties.GetMatrixMap().end(), reflection);
    EXPECT_FLOAT_EQ(0, reflection->second.Get(0, 3)) << "no translation";
    EXPECT_FLOAT_EQ(-1, reflection->second.Get(1, 1)) << "mirrored in y";

    // An explicit projection gives its own planes; an orthographic one is flagged.
    Matrix4x4f explicitProjection;
    explicitProjection.SetOrtho(-4, 4, -3, 3, 2, 50);
    camera.SetProjectionMatrix(explicitProjection);
    camera.SetCameraShaderProps(context);
    // The planes now come from the matrix, 2 and 50 with 1/50 = 0.02, and not from the camera's
    // 0.3 and 1000.
    expectVector(Vector4f(1, 2, 50, 0.02f), vector("_ProjectionParams"), "explicit planes");
    EXPECT_FLOAT_EQ(1, vector("orlim_OrthoParams").w);

    // The names stay: the runtime's start made them, and a later device of this program
    // looks its built-in slots up among them.
    SetGfxDevice(nullptr);
}

TEST_F(CameraTest, PlaneLengthsAreTheViewWidthAtNearAndFar)
{
    Camera& camera = AddCamera();
    camera.SetFov(60);
    // Half the view height at distance 1, about 0.577. The width at a distance is twice that,
    // times the distance and the aspect: about 1539.6 at 1000 and 0.46 at 0.3.
    const float halfHeight = std::tan(30 * kDeg2Rad);
    EXPECT_NEAR(2 * 1000 * halfHeight * camera.GetAspect(), camera.CalculateFarPlaneWorldSpaceLength(), 0.5f);
    EXPECT_NEAR(2 * 0.3f * halfHeight * camera.GetAspect(), camera.CalculateNearPlaneWorldSpaceLength(), 1e-3f);
    camera.SetOrthographic(true);
    // The size is half the view height, so the height is 4 and the width 4 * 1.333, about 5.33,
    // the same at near and far.
    camera.SetOrthographicSize(2);
    EXPECT_NEAR(4 * camera.GetAspect(), camera.CalculateFarPlaneWorldSpaceLength(), 1e-3f);
    EXPECT_NEAR(4 * camera.GetAspect(), camera.CalculateNearPlaneWorldSpaceLength(), 1e-3f);
}

TEST_F(CameraTest, CameraRenderablesGoByQueueThenByTheOrderAdded)
{
    // The renderables serve only as distinct addresses to compare; there are no objects behind
    // them, so they must not be dereferenced.
    int storage[4];
    Renderable* a = reinterpret_cast<Renderable*>(&storage[0]);
    Renderable* b = reinterpret_cast<Renderable*>(&storage[1]);
    Renderable* c = reinterpret_cast<Renderable*>(&storage[2]);
    RenderManager& manager = GetRenderManager();
    manager.AddCameraRenderable(a, 3000);
    manager.AddCameraRenderable(b, 2501);
    manager.AddCameraRenderable(c, 3000);
    // The same renderable may be listed under several queues. By queue the entries are a at 2000,
    // b at 2501, then a and c at 3000 in the order they were added.
    manager.AddCameraRenderable(a, 2000);
    std::vector<Renderable*> order;
    for (const auto& entry : manager.GetRenderables())
        order.push_back(entry.second);
    EXPECT_EQ((std::vector<Renderable*>{ a, b, a, c }), order);
    manager.RemoveCameraRenderable(a);
    order.clear();
    for (const auto& entry : manager.GetRenderables())
        order.push_back(entry.second);
    EXPECT_EQ((std::vector<Renderable*>{ b, c }), order) << "every entry of a goes";
}

TEST_F(CameraTest, ARendererThatLeavesDuringAnOnscreenCameraGoesWhenThatCameraEnds)
{
    AddCamera();
    FixedBoxRenderer renderer(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    RendererScene& scene = Orlim::GetRendererScene();
    // Other nodes may already be in the scene, so the counts are compared with this number and not
    // with zero.
    const int before = scene.GetNodeCount();
    const int handle = scene.AddRenderer(&renderer);
    struct Pass
    {
        int handle;
        // Stays at -1 if no camera is visited, so the check further down fails in that case too.
        int countInside = -1;
        static void Visit(Camera&, void* userData)
        {
            Pass& pass = *static_cast<Pass*>(userData);
            RendererScene& scene = Orlim::GetRendererScene();
            // While the flag is set, RemoveRenderer still returns the renderer but only notes the
            // removal. The node is still counted after the flag is cleared and goes when the
            // camera's visit ends, so node indices hold for the length of a camera.
            scene.SetPreventAddRemoveRenderer(true);
            BaseRenderer* named = scene.GetNode(pass.handle).renderer;
            EXPECT_EQ(named, scene.RemoveRenderer(pass.handle));
            scene.SetPreventAddRemoveRenderer(false);
            pass.countInside = scene.GetNodeCount();
        }
    } pass{ handle };
    GetRenderManager().VisitCameras(false, &Pass::Visit, &pass);
    EXPECT_EQ(before + 1, pass.countInside) << "kept, disabled, while the camera runs";
    EXPECT_EQ(before, scene.GetNodeCount());
}

TEST_F(CameraTest, AWindowWithoutAreaDrawsNothingAndKeepsTheMathsFinite)
{
    InitializeBuiltinShaderParamNames();
    GfxDeviceNull device;
    SetGfxDevice(&device);
    Camera& camera = AddCamera();
    TransformOf(camera).SetPosition(Vector3f(1, 2, 3));
    struct Pass
    {
        int visits = 0;
        static void Visit(Camera&, void* userData) { ++static_cast<Pass*>(userData)->visits; }
    };
    // Tells whether all the numbers are finite; it is used on matrices (16), vectors (3) and
    // shader values (4) through a pointer to the first one.
    auto finite = [](const float* values, int count) {
        for (int i = 0; i < count; ++i)
            if (!std::isfinite(values[i]))
                return false;
        return true;
    };
    int screenIndex = -1;
    ASSERT_TRUE(IsVectorBuiltinParam("_ScreenParams", &screenIndex));
    struct Case { float width, height; };
    // Both sides zero, then each side alone: the aspect divides by the height and the screen
    // values by both sides, so each has to be guarded by itself.
    const Case cases[] = { { 0, 0 }, { 0, 480 }, { 640, 0 } };
    for (const Case& c : cases)
    {
        for (bool orthographic : { false, true })
        {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (orthographic ? " orthographic" : " perspective"));
            camera.SetOrthographic(orthographic);
            // Cleared before the window changes, so that the flag tested at the end of the round
            // covers the whole chain of calculations. It catches a division by zero even where the
            // infinity is lost again and the result looks finite.
            std::feclearexcept(FE_DIVBYZERO);
            GetRenderManager().SetWindowRect(Rectf(0, 0, c.width, c.height));
            Pass pass;
            GetRenderManager().VisitCameras(false, &Pass::Visit, &pass);
            EXPECT_EQ(0, pass.visits) << "a minimised window draws nothing";

            EXPECT_TRUE(finite(camera.GetProjectionMatrix().GetPtr(), 16));
            EXPECT_TRUE(finite(camera.GetWorldToClipMatrix().GetPtr(), 16));
            EXPECT_TRUE(finite(camera.GetClipToWorldMatrix().GetPtr(), 16));
            Techne::ShaderPassContext context;
            camera.SetCameraShaderProps(context);
            const Vector4f screen = GetGfxDevice().GetBuiltinParamValues().GetVectorParam(screenIndex);
            EXPECT_TRUE(finite(&screen.x, 4)) << "_ScreenParams";
            const Vector3f viewport = camera.ScreenToViewportPoint(Vector3f(10, 20, 5));
            EXPECT_TRUE(finite(&viewport.x, 3));
            const Vector3f world = camera.ScreenToWorldPoint(Vector3f(10, 20, 5));
            EXPECT_TRUE(finite(&world.x, 3));
            const Ray ray = camera.ViewportPointToRay(Vector2f(0.5f, 0.5f));
            EXPECT_TRUE(finite(&ray.direction.x, 3));
            EXPECT_TRUE(std::isfinite(camera.CalculateFarPlaneWorldSpaceLength()));
            EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO)) << "a division by zero was made";
        }
    }
    // Restored, the window draws again with the aspect of its new size.
    GetRenderManager().SetWindowRect(Rectf(0, 0, 640, 480));
    Pass pass;
    GetRenderManager().VisitCameras(false, &Pass::Visit, &pass);
    // One camera, visited once; the empty windows before left nothing behind that keeps it from
    // drawing, and 640/480 is the aspect again.
    EXPECT_EQ(1, pass.visits);
    EXPECT_FLOAT_EQ(640.0f / 480.0f, camera.GetAspect());
    // The names stay: the runtime's start made them, and a later device of this program
    // looks its built-in slots up among them.
    SetGfxDevice(nullptr);
}

TEST_F(CameraTest, ClassInitialisationMakesTheRenderKeywords)
{
    // Nothing in this test makes these two keywords: they exist because class initialisation ran
    // in the environment.
    EXPECT_STREQ("ORLIM_HDR_ON", keywords::GetKeywordName(kKeywordHDRDeferredOn));
    EXPECT_STREQ("ORLIM_COLORSPACE_GAMMA", keywords::GetKeywordName(kKeywordGammaColorspace));
    const int count = keywords::GetKeywordCount();
    // Creating a keyword that exists gives a valid index, not -1, and leaves the count as it was.
    EXPECT_NE(-1, keywords::Create("SOFTPARTICLES_ON"));
    EXPECT_EQ(count, keywords::GetKeywordCount()) << "already made";
}

TEST_F(CameraTest, TheRendererSceneTakesBoundsOnEntryAndRefusesHandlesItDoesNotHave)
{
    ExpectLogged provoked1(LogType_Error, "Invalid SceneHandle");
    RendererScene& scene = Orlim::GetRendererScene();
    // The scene holds plain pointers to these locals, so both must be removed before the test
    // ends.
    FixedBoxRenderer first(AABB(Vector3f(4, 0, 0), Vector3f(1, 1, 1)));
    FixedBoxRenderer last(AABB(Vector3f(-4, 0, 0), Vector3f(1, 1, 1)));
    const int before = scene.GetNodeCount();
    const int firstHandle = scene.AddRenderer(&first);
    const int lastHandle = scene.AddRenderer(&last);
    EXPECT_FLOAT_EQ(4, scene.GetBounds(firstHandle).GetCenter().x) << "the world box as the node enters";
    EXPECT_EQ(0, scene.GetStaticObjectCount()) << "no occlusion data: every node is dynamic";
    EXPECT_EQ(scene.GetNodeCount(), scene.GetDynamicObjectCount());
    // The two nearest invalid handles: one below the first slot and one past the last. Each must
    // be refused with a single message and a null result, leaving the nodes as they are.
    for (int handle : { -1, scene.GetNodeCount() })
    {
        TestLogCapture log;
        EXPECT_EQ(nullptr, scene.RemoveRenderer(handle));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Invalid SceneHandle", log.Entries()[0].message);
    }
    // The last slot only shrinks the arrays: nothing moves.
    EXPECT_EQ(&last, scene.RemoveRenderer(lastHandle));
    EXPECT_EQ(&first, scene.GetNode(firstHandle).renderer);
    // Its handle is still good because the slot behind it was the one removed. It is now the last
    // slot itself, so this removal moves nothing either.
    EXPECT_EQ(&first, scene.RemoveRenderer(firstHandle));
    EXPECT_EQ(before, scene.GetNodeCount());
}

TEST_F(CameraTest, TemporaryTexturesOfNoSizeTakeTheCurrentCamerasViewport)
{
    GfxDeviceNull device;
    SetGfxDevice(&device);
    GetRenderManager().SetWindowRect(Rectf(0, 0, 2048, 768));
    Camera& camera = AddCamera();
    // The right half of the window: the camera's viewport, not the window, sets the size.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    RenderBufferManager pool;
    // Sizes relative to a viewport need a current camera; until one is set there is nothing to
    // measure and the result is null.
    EXPECT_EQ(nullptr, pool.GetTempBuffer(-2, -2, 0, 0, 0));
    GetRenderManager().SetCurrentCamera(&camera);

    struct Case { int width, height, expectedWidth, expectedHeight; };
    // The viewport is 1024x768. When either side is not positive, both come from the viewport: a
    // negative side divides it, so -2 gives 512 or 384 and -3 gives 1024 / 3 = 341, while zero or
    // a positive side takes it in full. That is why the 512 and the 100 in the last two rows are
    // not used.
    const Case cases[] = {
        { -2, -2, 512, 384 },
        { 0, -2, 1024, 384 },
        { 512, 0, 1024, 768 },
        { -3, 100, 341, 768 },
    };
    for (const Case& c : cases)
    {
        RenderTexture* texture = pool.GetTempBuffer(c.width, c.height, 0, 0, 0);
        ASSERT_NE(nullptr, texture) << c.width << "x" << c.height;
        EXPECT_EQ(c.expectedWidth, texture->GetWidth()) << c.width << "x" << c.height;
        EXPECT_EQ(c.expectedHeight, texture->GetHeight()) << c.width << "x" << c.height;
    }
    // A cube map has no viewport-relative size.
    EXPECT_EQ(nullptr, pool.GetTempBuffer(0, 0, 0, 0, kRBCubemap));
    // The pool's textures are given up while the device is still current, before the null device
    // is set.
    pool.Cleanup();
    SetGfxDevice(nullptr);
}
