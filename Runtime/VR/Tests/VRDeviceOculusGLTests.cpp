// The headset's eye textures on each GL device over a headless context: each is a
// render texture whose colour surface is offered to the plug-in by eye and stage.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/Plugins.h"
#include "Runtime/Modules/DynamicLibrary.h"
#include "Runtime/VR/Tests/VRTestStartup.h"
#include "Runtime/VR/VRDeviceOculus.h"

namespace
{
    class VRDeviceOculusGLTest : public HeadlessDeviceTest<32, 32>
    {
    protected:
        void SetUp() override
        {
            StartVRTestObjectModel();
            HeadlessDeviceTest<32, 32>::SetUp();
            UnloadAllPlugins();
            SetPluginSearchFolder(std::string(ORLIM_VR_TEST_PLUGIN_DIR) + "/whole");
        }
        void TearDown() override
        {
            UnloadAllPlugins();
            SetPluginSearchFolder(std::string());
            HeadlessDeviceTest<32, 32>::TearDown();
        }
        std::vector<std::string> Calls(void* library, const char* prefix)
        {
            auto count = reinterpret_cast<int (*)()>(LookupSymbol(library, "fake_CallCount"));
            auto name = reinterpret_cast<const char* (*)(int)>(LookupSymbol(library, "fake_CallName"));
            std::vector<std::string> calls;
            for (int i = 0; i < count(); ++i)
                if (std::string(name(i)).rfind(prefix, 0) == 0)
                    calls.push_back(name(i));
            return calls;
        }
        TestLogCapture m_Log;
    };

    class VRDeviceOculusGLTestOnEachDevice : public OnEachHeadlessDevice<VRDeviceOculusGLTest>
    {
    };
    INSTANTIATE_HEADLESS_DEVICES(VRDeviceOculusGLTestOnEachDevice);
}

TEST_P(VRDeviceOculusGLTestOnEachDevice, EyeTexturesAreRenderTargetsOfferedToThePlugInByEyeAndStage)
{
    VRDeviceOculus* device = static_cast<VRDeviceOculus*>(CreateOculusVRDevice());
    ASSERT_TRUE(device->Initialize());
    void* plugin = GetOVRPluginHandle();
    reinterpret_cast<void (*)(int, int)>(LookupSymbol(plugin, "fake_Reset"))(1, 3);
    SetIVRDevice(device);
    device->EnterPlayMode();
    ASSERT_EQ(device->GetEyeTextures().size(), 6u);
    const std::vector<std::string> expected = {
        "RecreateEyeTexture 0 0 64x32", "RecreateEyeTexture 0 1 64x32", "RecreateEyeTexture 0 2 64x32",
        "RecreateEyeTexture 1 0 64x32", "RecreateEyeTexture 1 1 64x32", "RecreateEyeTexture 1 2 64x32",
    };
    EXPECT_EQ(Calls(plugin, "RecreateEyeTexture"), expected);
    for (RenderTexture* texture : device->GetEyeTextures())
        EXPECT_TRUE(texture->GetColorSurfaceHandle().IsValid()) << "the device made its own texture when the plug-in kept none";

    // Each texture starts cleared to transparent black.
    RenderTexture::SetActive(device->GetEyeTextures()[4]);
    std::vector<uint8_t> pixels(64 * 32 * 4, 0x77);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 64, 32, pixels.data()));
    RenderTexture::SetActive(nullptr);
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], 0) << "byte " << i;

    device->ExitPlayMode();
    // The thread that destroys render surfaces tells the plug-in: a render thread's turn
    // comes once it has run what was queued.
    m_Device->FinishRendering();
    EXPECT_EQ(Calls(plugin, "ReleaseEyeTexture").size(), 6u);
    SetIVRDevice(nullptr);
    ORLIM_DELETE(device, kMemVR);
}

// A script destroys the left eye's texture and makes the right eye's surfaces again: the right
// one is offered to the plug-in as the right eye, and the destroyed one is not read to find it.
TEST_P(VRDeviceOculusGLTestOnEachDevice, AnEyeTextureRemadeAfterTheOtherWasDestroyedIsOfferedAsItsOwnEye)
{
    VRDeviceOculus* device = static_cast<VRDeviceOculus*>(CreateOculusVRDevice());
    ASSERT_TRUE(device->Initialize());
    void* plugin = GetOVRPluginHandle();
    reinterpret_cast<void (*)(int, int)>(LookupSymbol(plugin, "fake_Reset"))(1, 1);
    SetIVRDevice(device);
    device->EnterPlayMode();
    ASSERT_EQ(device->GetEyeTextures().size(), 2u);
    RenderTexture* left = device->GetEyeTextures()[0];
    RenderTexture* right = device->GetEyeTextures()[1];
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(left);
    right->Release();
    right->Create();
    m_Device->FinishRendering();
    const std::vector<std::string> expected = {"RecreateEyeTexture 0 0 64x32", "RecreateEyeTexture 1 0 64x32", "RecreateEyeTexture 1 0 64x32"};
    EXPECT_EQ(Calls(plugin, "RecreateEyeTexture"), expected);
    device->ExitPlayMode();
    m_Device->FinishRendering();
    EXPECT_EQ(Calls(plugin, "ReleaseEyeTexture").size(), 3u) << "each eye surface made is given back once";
    SetIVRDevice(nullptr);
    ORLIM_DELETE(device, kMemVR);
}
