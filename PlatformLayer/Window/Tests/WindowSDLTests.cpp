// Windows, displays and OpenGL contexts over SDL2 on a virtual X server the program
// starts itself, with frames read back from the window.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/XvfbServer.h"

namespace
{
    // The server must run before anything opens the window system.
    class XvfbEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            const std::string error = m_Server.Start(1280, 1024);
            // A failed start ends SetUp here, before DISPLAY is pointed at a server that isn't
            // running.
            ASSERT_EQ(error, "");
            // Replaces a DISPLAY inherited from the user's session, so the windows open on the
            // virtual screen.
            setenv("DISPLAY", m_Server.Display().c_str(), 1);
            // With a Wayland display in the environment SDL could pick that instead of X.
            unsetenv("WAYLAND_DISPLAY");
        }
        void TearDown() override
        {
            // The connection has to close while the server still runs: Xlib ends the whole process
            // when its server goes away.
            platform::ShutdownWindowSystem();
            m_Server.Stop();
        }

    private:
        // One server serves all the tests of the program, so what a test leaves open stays visible
        // to the next.
        XvfbServer m_Server;
    };

    ::testing::Environment* const s_Xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
}

TEST(WindowSDL, TheVirtualServerIsAWindowSystemWithItsScreenAsMode)
{
    ASSERT_TRUE(platform::InitializeWindowSystem());
    EXPECT_FALSE(platform::IsHeadlessWindowSystem());
    EXPECT_GE(platform::GetDisplayCount(), 1);
    platform::DisplayMode mode;
    ASSERT_TRUE(platform::GetCurrentDisplayMode(0, mode));
    // The same size that SetUp starts the server with; the two must change together.
    EXPECT_EQ(mode.width, 1280);
    EXPECT_EQ(mode.height, 1024);
    EXPECT_EQ(mode.bitsPerPixel, 32);
    std::vector<platform::DisplayMode> modes;
    ASSERT_TRUE(platform::GetDisplayModes(0, modes));
    EXPECT_FALSE(modes.empty());
    const platform::DisplayBounds bounds = platform::GetDisplayBounds(0);
    EXPECT_EQ(bounds.width, 1280);
}

// Checks the content size after creation and again after a resize, reading it straight back both
// times.
TEST(WindowSDL, WindowsKeepTheContentSizeAskedFor)
{
    platform::PlatformWindow* window = platform::CreatePlatformWindow("Orlim Player", 10, 20, 200, 100, platform::WindowStyle(), false);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(platform::GetNativeWindow(window), nullptr);
    int width = 0, height = 0;
    platform::GetWindowContentSize(window, width, height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
    platform::SetWindowContentSize(window, 300, 150);
    platform::GetWindowContentSize(window, width, height);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 150);
    platform::DestroyPlatformWindow(window);
}

TEST(WindowSDL, TheDeviceClearsAWindowAndReadsItBackExactly)
{
    // The capabilities are global. They are copied here and put back at the end, so that what
    // changes them during this test doesn't reach the others.
    const GraphicsCaps savedCaps = gGraphicsCaps;
    GfxDevice* device = nullptr;
    {
        // The capture covers the creation of the device only; later messages are logged as usual.
        TestLogCapture log;
        device = CreateGLGfxDevice();
    }
    ASSERT_NE(device, nullptr);
    // Rules out a pass on a context that has no window behind it.
    EXPECT_FALSE(platform::IsHeadlessGLContext());
    EXPECT_STREQ(platform::GetGLContextBackendName(), "SDL");
    SetGfxDevice(device);

    platform::PlatformWindow* window = platform::CreatePlatformWindow("", 0, 0, 96, 64, platform::WindowStyle(), false);
    ASSERT_NE(window, nullptr);
    int samples = 0;
    GraphicsContextGL* context = MakeNewContext(kGfxLevelLegacyGL, 96, 64, 0, true, false, static_cast<DepthBufferFormat>(2), samples, false);
    ASSERT_NE(context, nullptr);
    // The context gets its window before it is activated, so that drawing goes to this window.
    platform::SetGLContextWindow(context->context, window);
    ActivateGraphicsContext(context, false, 0);
    SetMainGraphicsContext(context);

    device->SetViewport(RectT<int>(0, 0, 96, 64));
    // 51/255 is exactly the byte 51, so the readback can be compared without a tolerance. The
    // three channels differ, which would expose a swapped channel order.
    device->Clear(7, ColorRGBAf(0.0f, 1.0f, 51.0f / 255.0f, 1.0f), 1.0f, 0);
    // Limits the second clear to a corner. Besides the scissor itself this checks the row order:
    // in a flipped readback the red block would show up in rows 54 to 63.
    device->SetScissorRect(RectT<int>(0, 0, 10, 10));
    device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    device->DisableScissor();
    std::vector<uint8_t> pixels(96 * 64 * 4);
    // Read before PresentFrame, since the contents of a back buffer are undefined after a swap.
    ASSERT_TRUE(device->CaptureScreenshot(0, 0, 96, 64, pixels.data()));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
        {
            // Rows are packed without padding: pixel (1, 2) starts at byte (2 * 96 + 1) * 4 = 772.
            const uint8_t* p = &pixels[(y * 96 + x) * 4];
            const bool corner = x < 10 && y < 10;
            ASSERT_EQ(p[0], corner ? 255 : 0) << x << "," << y;
            ASSERT_EQ(p[1], corner ? 0 : 255) << x << "," << y;
            ASSERT_EQ(p[2], corner ? 0 : 51) << x << "," << y;
        }
    device->PresentFrame();

    // The order matters: the context goes while the device still exists, the device is unset
    // before it is deleted, and the window goes after the context that draws into it.
    DestroyMainContextGL();
    SetGfxDevice(nullptr);
    ORLIM_DELETE(device, kMemGfxDevice);
    platform::DestroyPlatformWindow(window);
    CleanupMasterContext();
    gGraphicsCaps = savedCaps;
}

namespace
{
    // A red window with one vertex-coloured triangle over its middle, read back whole.
    std::vector<uint8_t> DrawRedWithATriangle(GfxDevice& device, int width, int height)
    {
        device.SetViewport(RectT<int>(0, 0, width, height));
        device.Clear(7, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        device.ImmediateBegin(kPrimitiveTriangles, nullptr);
        // A colour applies to the vertices that follow it, so each one is set ahead of its vertex.
        device.ImmediateColor(0.0f, 1.0f, 0.0f, 1.0f);
        device.ImmediateVertex(-0.5f, -0.5f, 0.0f);
        device.ImmediateColor(0.0f, 0.0f, 1.0f, 1.0f);
        device.ImmediateVertex(0.5f, -0.5f, 0.0f);
        device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
        device.ImmediateVertex(0.0f, 0.5f, 0.0f);
        device.ImmediateEnd();
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        // An EXPECT, because the fatal ASSERT macros only work in functions that return void.
        EXPECT_TRUE(device.CaptureScreenshot(0, 0, width, height, pixels.data()));
        // Presented only after the readback, for the pixels must come from the frame just drawn.
        device.PresentFrame();
        return pixels;
    }

    // Window, context and the main context made on the calling thread, which must own
    // the device.
    GraphicsContextGL* OpenWindowContext(platform::PlatformWindow*& window, int width, int height)
    {
        // The window is handed back through the reference, as the caller has to destroy it after
        // the context is gone.
        window = platform::CreatePlatformWindow("", 0, 0, width, height, platform::WindowStyle(), false);
        if (window == nullptr)
            return nullptr;
        int samples = 0;
        GraphicsContextGL* context = MakeNewContext(kGfxLevelLegacyGL, width, height, 0, true, false, static_cast<DepthBufferFormat>(2), samples, false);
        if (context == nullptr)
            return nullptr;
        platform::SetGLContextWindow(context->context, window);
        ActivateGraphicsContext(context, false, 0);
        SetMainGraphicsContext(context);
        return context;
    }
}

// Draws the same picture twice, first on the direct device and then through the threaded client,
// and compares the bytes. Each run builds and tears down its own device, window and context, so
// nothing carries over.
TEST(WindowSDL, TheThreadedClientShowsExactlyWhatTheDirectDeviceShows)
{
    const int kWidth = 80, kHeight = 60;
    const GraphicsCaps savedCaps = gGraphicsCaps;
    std::vector<uint8_t> direct, threaded;
    {
        GfxDevice* device = nullptr;
        {
            TestLogCapture log;
            device = CreateGLGfxDevice();
        }
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device);
        platform::PlatformWindow* window = nullptr;
        ASSERT_NE(OpenWindowContext(window, kWidth, kHeight), nullptr);
        direct = DrawRedWithATriangle(*device, kWidth, kHeight);
        DestroyMainContextGL();
        SetGfxDevice(nullptr);
        ORLIM_DELETE(device, kMemGfxDevice);
        platform::DestroyPlatformWindow(window);
        CleanupMasterContext();
        // Restored between the runs too, so the client starts from the same capabilities as the
        // direct device did.
        gGraphicsCaps = savedCaps;
    }
    {
        GfxDeviceClient* client = nullptr;
        {
            TestLogCapture log;
            client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGL, kGfxClientThreaded));
        }
        ASSERT_NE(client, nullptr);
        // Without a render thread the comparison below would hold without testing the handover.
        ASSERT_TRUE(client->IsThreaded());
        SetGfxDevice(client);
        // The window and its context are made while the main thread holds the device;
        // giving it back moves the context to the render thread.
        client->AcquireThreadOwnership();
        platform::PlatformWindow* window = nullptr;
        ASSERT_NE(OpenWindowContext(window, kWidth, kHeight), nullptr);
        // A GL context can be current on one thread at a time, so the main thread has to let go of
        // it before the render thread can draw.
        client->ReleaseThreadOwnership();
        EXPECT_EQ(platform::GetCurrentGLContext(), nullptr) << "the main thread kept the context it handed over";
        threaded = DrawRedWithATriangle(*client, kWidth, kHeight);
        // Takes the context back, so that it is destroyed on the thread that made it.
        client->AcquireThreadOwnership();
        DestroyMainContextGL();
        SetGfxDevice(nullptr);
        ORLIM_DELETE(client, kMemGfxDevice);
        platform::DestroyPlatformWindow(window);
        CleanupMasterContext();
        gGraphicsCaps = savedCaps;
    }
    // Fatal, because the loop below indexes both images by the size of the first.
    ASSERT_EQ(direct.size(), threaded.size());
    int red = 0, differing = 0;
    for (size_t i = 0; i < direct.size(); i += 4)
    {
        // Red is counted in the direct image alone; with no differing pixels the count holds for
        // both.
        red += direct[i] == 255 && direct[i + 1] == 0 && direct[i + 2] == 0 ? 1 : 0;
        differing += std::memcmp(&direct[i], &threaded[i], 4) != 0 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
    // The triangle covers an eighth of the window; the rest is the clear.
    EXPECT_GT(red, kWidth * kHeight * 3 / 4);
    // In numbers: of 4800 pixels the triangle takes about 600, leaving some 4200 red, between the
    // bounds of 3600 and 4500. The slack allows for how edge pixels are rasterised.
    EXPECT_LT(red, kWidth * kHeight * 15 / 16);
    // Pixel (40, 30), at byte (30 * 80 + 40) * 4 = 9760. It lies well inside the triangle,
    // whichever way up the rows are read.
    const uint8_t* centre = &direct[((kHeight / 2) * kWidth + kWidth / 2) * 4];
    EXPECT_FALSE(centre[0] == 255 && centre[1] == 0 && centre[2] == 0) << "no triangle over the middle";
}

TEST(WindowSDL, AScreenThatCannotSwitchListsTheCommonSmallerSizesBesideItsOwn)
{
    ASSERT_TRUE(platform::InitializeWindowSystem());
    std::vector<platform::DisplayMode> modes;
    ASSERT_TRUE(platform::GetDisplayModes(0, modes));
    std::vector<std::pair<int, int>> sizes;
    for (const platform::DisplayMode& mode : modes)
    {
        sizes.push_back({ mode.width, mode.height });
        EXPECT_EQ(mode.bitsPerPixel, 32);
        // No listed mode may exceed the virtual screen; its own mode meets both limits exactly.
        EXPECT_LE(mode.width, 1280);
        EXPECT_LE(mode.height, 1024);
    }
    EXPECT_EQ(sizes.front(), std::make_pair(1280, 1024)) << "the screen's own mode first";
    for (const std::pair<int, int>& size : { std::make_pair(640, 480), std::make_pair(800, 600), std::make_pair(1024, 768) })
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), size), sizes.end()) << size.first << " x " << size.second;
    // A size has to be smaller in both directions to be listed: 1024 x 768 is, while 1280 x 720 is
    // only lower.
    EXPECT_EQ(std::find(sizes.begin(), sizes.end(), std::make_pair(1280, 720)), sizes.end()) << "as wide as the screen: not smaller";
}
