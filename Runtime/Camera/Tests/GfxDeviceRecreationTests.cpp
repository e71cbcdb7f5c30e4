// A full device reset over the recording device: what the rebuild gives back of the
// global shader state, where a camera whose render texture died draws, and the order of
// the modules' callbacks around the device's destruction.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GfxDeviceRecreation.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Testing/LogCapture.h"

using Orlim::GameObject;

namespace
{
    // The factory and the callbacks are plain functions without a context argument, so they share
    // their state with the tests through these variables. The flag makes the factory fail, and the
    // event list records the order of calls.
    bool s_RefuseDevice = false;
    std::vector<std::string> s_Events;
    RenderTexture* s_DyingTexture = nullptr;

    // Returning null stands for a machine on which no device can be made. The event is logged on
    // success only, so a refused attempt leaves no trace in the list.
    GfxDevice* CreateRecreationTestDevice()
    {
        if (s_RefuseDevice)
            return nullptr;
        s_Events.push_back("device created");
        return ORLIM_NEW(GfxDeviceRecording, kMemGfxDevice)();
    }

    // A module whose render texture does not outlive the device.
    void DestroyModuleTexture()
    {
        // The device state is sampled at the moment of the call, which is how the tests can tell
        // on which side of the destruction a callback ran.
        s_Events.push_back(std::string("cleanup callback, device ") + (IsGfxDevice() ? "alive" : "gone"));
        if (s_DyingTexture != nullptr)
            DestroySingleObject(s_DyingTexture);
        // Cleared so that a second cleanup within the same process does not destroy the texture
        // again.
        s_DyingTexture = nullptr;
    }

    // An audio module that says when it is asked to release and restore its movie textures.
    class VideoTextureAudio : public IAudio
    {
    public:
        void SuspendVideoTextures() override { s_Events.push_back(std::string("video textures suspended, device ") + (IsGfxDevice() ? "alive" : "gone")); }
        void ResumeVideoTextures() override { s_Events.push_back(std::string("video textures resumed, device ") + (IsGfxDevice() ? "alive" : "gone")); }
    };

    // A terrain module that says when its terrains give back and take again their buffers.
    class BufferTerrains : public ITerrainManager
    {
    public:
        bool GetInterpolatedHeight(const Object*, const Vector3f&, const Vector3f&, float&) override { return false; }
        void UnloadTerrainsFromGfxDevice() override { s_Events.push_back(std::string("terrains unloaded, device ") + (IsGfxDevice() ? "alive" : "gone")); }
        void ReloadTerrainsToGfxDevice() override { s_Events.push_back(std::string("terrains reloaded, device ") + (IsGfxDevice() ? "alive" : "gone")); }
    };

    void InitializeCallback()
    {
        s_Events.push_back(std::string("initialize callback, device ") + (IsGfxDevice() ? "alive" : "gone"));
    }

    // Creates and registers an object but does not initialise it; callers run Reset, and
    // AwakeFromLoad where it is needed, themselves.
    template<class T> T* ProduceForRecreation()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    // Runs each test on a recording device made through the real setup path, since a rebuild has
    // to be able to create another one through the same factory.
    class GfxDeviceRecreationTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            RenderManager::InitializeClass();
            // The factory has to be in place before the device is initialised. That first device
            // also logs an event, so tests clear the list again right before the step they watch.
            SetGLDeviceFactories(&CreateRecreationTestDevice, nullptr);
            s_Events.clear();
            ASSERT_TRUE(InitializeGfxDevice());
            GfxDevice::CleanupGfxDeviceResourcesCallbacks[3] = &DestroyModuleTexture;
            GfxDevice::InitializeGfxDeviceResourcesCallbacks[5] = &InitializeCallback;
        }
        void TearDown() override
        {
            // The slots are emptied first, so that destroying the device further down does not
            // call into this test's functions.
            GfxDevice::CleanupGfxDeviceResourcesCallbacks[3] = nullptr;
            GfxDevice::InitializeGfxDeviceResourcesCallbacks[5] = nullptr;
            s_RefuseDevice = false;
            if (m_Camera != nullptr)
            {
                GameObject* gameObject = &m_Camera->GetGameObject();
                // The object is deactivated before it is taken apart. Removing a component
                // shortens the list, so index 0 is the next one until none is left.
                gameObject->Deactivate(Orlim::kNormalDeactivate);
                while (gameObject->GetComponentCount() != 0)
                {
                    Orlim::Component* component = gameObject->GetComponentPtrAtIndex(0);
                    GameObject::RemoveComponentFromGameObjectInternal(*component);
                    DestroySingleObject(component);
                }
                DestroySingleObject(gameObject);
            }
            for (Object* object : m_Others)
                DestroySingleObject(object);
            // A test may end without a device, for example when a rebuild fails.
            if (IsGfxDevice())
                DestroyGfxDevice();
            // Tests that run later in the same process use the shared pass context, so it is
            // created again if it is missing at this point.
            if (Techne::g_SharedPassContext == nullptr)
                Techne::ShaderPassContextStaticInitialize();
            RenderManager::CleanupClass();
        }

        // Assembles an active game object with a transform and a camera. Call it once per test:
        // m_Camera remembers a single camera, and TearDown finds the game object to destroy
        // through it.
        Camera& AddCamera()
        {
            GameObject* gameObject = ProduceForRecreation<GameObject>();
            gameObject->Reset();
            Transform* transform = ProduceForRecreation<Transform>();
            transform->Reset();
            gameObject->AddComponentInternal(transform);
            Camera* camera = ProduceForRecreation<Camera>();
            camera->Reset();
            gameObject->AddComponentInternal(camera);
            gameObject->Activate();
            camera->AwakeFromLoad(kDefaultAwakeFromLoad);
            m_Camera = camera;
            return *camera;
        }

        Camera* m_Camera = nullptr;
        // Objects for TearDown to destroy. A render texture handed to s_DyingTexture must not be
        // added, because the cleanup callback already destroys it.
        std::vector<Object*> m_Others;
    };
}

// Sets up four pieces of state before the reset, namely a bound texture, an empty binding, a
// keyword and a camera target, and then checks what has become of each on the new device.
TEST_F(GfxDeviceRecreationTest, GlobalTexturesComeBackAndACameraWhoseTargetDiedDrawsToTheScreen)
{
    Texture2D* texture = ProduceForRecreation<Texture2D>();
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
    m_Others.push_back(texture);
    const Techne::FastPropertyName bound("_RecreationBound"), empty("_RecreationEmpty");
    Techne::g_SharedPassContext->properties.SetTexture(bound, texture);
    Techne::g_SharedPassContext->properties.SetTexture(empty, nullptr);
    Techne::g_SharedPassContext->keywords.Enable(5);

    Camera& camera = AddCamera();
    RenderTexture* target = ProduceForRecreation<RenderTexture>();
    target->SetWidth(32);
    target->SetHeight(32);
    camera.SetTargetTexture(target);
    ASSERT_EQ(camera.GetTargetTexture(), target);
    // From here the cleanup callback owns the texture and destroys it in the middle of the reset,
    // while the camera still refers to it.
    s_DyingTexture = target;

    s_Events.clear();
    RecreateGfxDevice();

    // The module's callback ran before the old device went, the initialise one after the new came.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"cleanup callback, device alive", "device created", "initialize callback, device alive"}));
    ASSERT_NE(Techne::g_SharedPassContext, nullptr);
    // Looked up again through the global pointer, since entries found before the reset may not
    // outlive it.
    const Techne::PropertySheet::TextureProperty* restored = Techne::g_SharedPassContext->properties.FindTextureProperty(bound);
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(restored->texEnv, nullptr);
    EXPECT_EQ(restored->texEnv->GetTexture(), texture);
    EXPECT_EQ(Techne::g_SharedPassContext->properties.FindTextureProperty(empty), nullptr) << "bound to nothing: not saved";
    EXPECT_TRUE(Techne::g_SharedPassContext->keywords.IsEnabled(5));
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    // The stored reference itself is reset to 0 and does not merely fail to resolve.
    EXPECT_EQ(camera.GetTargetTexturePPtr().GetInstanceID(), 0);
}

TEST_F(GfxDeviceRecreationTest, ARebuildWithoutADeviceStopsAndSaysWhy)
{
    ExpectLogged provoked1(LogType_Error, "Recreating the graphics device failed: no renderer could be created");
    CleanupAllGfxDeviceResources();
    EXPECT_FALSE(IsGfxDevice());
    s_RefuseDevice = true;
    // Cleared after the cleanup, whose callback has just logged an event; the empty list checked
    // below is then about the rebuild alone.
    s_Events.clear();
    TestLogCapture log;
    EXPECT_FALSE(RecreateAllGfxDeviceResources());
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Recreating the graphics device failed: no renderer could be created"}));
    // Nothing past the device was rebuilt: the initialise callbacks did not run.
    EXPECT_TRUE(s_Events.empty());
    s_RefuseDevice = false;
    // A failed rebuild can be repeated once a device is available. It also leaves the fixture with
    // a device again.
    EXPECT_TRUE(RecreateAllGfxDeviceResources());
}

TEST_F(GfxDeviceRecreationTest, TheAudioModulesMovieTexturesLetGoOfTheOldDeviceAndComeBackOnTheNewOne)
{
    VideoTextureAudio audio;
    IAudio* previous = GetIAudio();
    SetIAudio(&audio);
    s_Events.clear();
    RecreateGfxDevice();
    // The module is a local object, so the previous one is put back before it goes out of scope
    // and before TearDown destroys the device.
    SetIAudio(previous);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"video textures suspended, device alive", "cleanup callback, device alive", "device created",
                                                  "video textures resumed, device alive", "initialize callback, device alive"}));
}

// The expected order places the terrains outside the callback slots on both sides: they unload
// before the cleanup callbacks run, and have reloaded by the time the initialise callbacks run.
TEST_F(GfxDeviceRecreationTest, TerrainsGiveBackTheirBuffersBeforeTheDeviceGoesAndReloadOnTheNewOne)
{
    BufferTerrains terrains;
    ITerrainManager* previous = GetITerrainManager();
    SetITerrainManager(&terrains);
    s_Events.clear();
    RecreateGfxDevice();
    SetITerrainManager(previous);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"terrains unloaded, device alive", "cleanup callback, device alive", "device created",
                                                  "terrains reloaded, device alive", "initialize callback, device alive"}));
}
