// The standalone player's full-screen switch on the GL core device, on the headless
// display: the off-screen frame of a size other than the display's, and a driver that
// refuses it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include "PlatformDependent/OSXPlayer/ScreenManagerOSXStandalone.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Testing/HeadlessDisplay.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "PlatformLayer/Preferences/Preferences.h"

namespace
{
    const bool s_NoWindowSystem = ForgetWindowSystemForTests();
}

namespace
{
    GLenum GL_APIENTRY RefuseEveryFramebuffer(GLenum) { return GL_FRAMEBUFFER_UNSUPPORTED; }
}

// On the GL core device, full screen at a size other than the display's draws into an
// off-screen frame scaled to the window at present. A driver that refuses that frame still
// shows the whole game: it is drawn at the window's own size, and the log says so in one line.
TEST(StandaloneCoreScreen, AFullScreenFrameTheDriverRefusesIsDrawnAtTheWindowsSize)
{
    ASSERT_TRUE(s_NoWindowSystem);
    char pattern[] = "/tmp/StandaloneCoreScreenXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    UserDefaults::SetPreferencesPath(folder + "/prefs");
    const GraphicsCaps savedCaps = gGraphicsCaps;
    GfxDevice* device = nullptr;
    {
        TestLogCapture quiet;
        device = CreateGLESGfxDevice(kGfxLevelCoreLast);
    }
    ASSERT_NE(device, nullptr);
    SetGfxDevice(device);
    ASSERT_EQ(device->GetRenderer(), kGfxRendererOpenGLCore);
    ScreenManagerOSXStandalone* screen = new ScreenManagerOSXStandalone();
    const auto checkStatus = gGL->fn.glCheckFramebufferStatus;
    for (bool refuse : {false, true})
    {
        const char* name = refuse ? "refused" : "taken";
        gGL->fn.glCheckFramebufferStatus = refuse ? &RefuseEveryFramebuffer : checkStatus;
        TestLogCapture log;
        ASSERT_TRUE(screen->SetResolutionImmediate(640, 480, true, 0)) << name;
        gGL->fn.glCheckFramebufferStatus = checkStatus;
        int windowWidth = 0, windowHeight = 0;
        platform::GetGLContextDrawableSize(GetMainGraphicsContext()->context, windowWidth, windowHeight);
        ASSERT_GT(windowWidth, 640) << name << ": the display is larger";
        const int width = refuse ? windowWidth : 640, height = refuse ? windowHeight : 480;
        EXPECT_EQ(screen->GetWidth(), width) << name;
        EXPECT_EQ(screen->GetHeight(), height) << name;
        EXPECT_EQ(log.Messages().size(), refuse ? 1u : 0u) << name;

        // Red on the right half of the screen, green on the left: so in the window.
        device->BeginFrame();
        device->SetViewport(RectT<int>(0, 0, width, height));
        device->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        device->SetScissorRect(RectT<int>(0, 0, width / 2, height));
        device->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        device->DisableScissor();
        device->EndFrame();
        device->PresentFrame();
        gGL->BindFramebuffer(gl::kReadFramebuffer, 0);
        auto windowPixel = [&](int x, int y) {
            uint8_t rgba[4] = {};
            gGL->fn.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            return std::vector<int>{ rgba[0], rgba[1], rgba[2], rgba[3] };
        };
        for (int y : { 2, windowHeight / 2, windowHeight - 3 })
        {
            EXPECT_EQ(windowPixel(2, y), (std::vector<int>{ 0, 255, 0, 255 })) << name << " at y " << y;
            EXPECT_EQ(windowPixel(windowWidth / 4, y), (std::vector<int>{ 0, 255, 0, 255 })) << name << " at y " << y;
            EXPECT_EQ(windowPixel(windowWidth * 3 / 4, y), (std::vector<int>{ 255, 0, 0, 255 })) << name << " at y " << y;
            EXPECT_EQ(windowPixel(windowWidth - 3, y), (std::vector<int>{ 255, 0, 0, 255 })) << name << " at y " << y;
        }
    }
    delete screen;
    DestroyMainContextGL();
    SetGfxDevice(nullptr);
    ORLIM_DELETE(device, kMemGfxDevice);
    CleanupMasterContext();
    gGraphicsCaps = savedCaps;
    UserDefaults::SetPreferencesPath(std::string());
    ASSERT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
}
