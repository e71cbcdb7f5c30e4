#pragma once

// A device on a real context: EGL on Mesa's surfaceless platform with the software
// rasteriser, the path a machine without a display takes. Frames are read back and
// compared exactly. The legacy device unless a fixture asks for the GL core one;
// OnEachHeadlessDevice runs a fixture's tests on both, and on the legacy device behind its
// client with a render thread, the device a person playing in a window gets: once as it
// runs, and once lagging, the render thread held back until the main thread waits for it
// (a read-back, a present, a reply), so that memory a client handed over and its owner
// freed or changed meanwhile shows in the pixels.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Testing/HeadlessCoreDevice.h"
#include "Runtime/Testing/HeadlessDisplay.h"
#include "Runtime/Testing/LogCapture.h"

// Before anything looks for a display.
inline const bool s_NoWindowSystemForHeadlessTests = ForgetWindowSystemForTests();

struct Pixel
{
    uint8_t r, g, b, a;
    bool operator==(const Pixel& other) const { return r == other.r && g == other.g && b == other.b && a == other.a; }
    bool operator!=(const Pixel& other) const { return !(*this == other); }
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}

enum class HeadlessDevice
{
    kLegacy,
    kCore,
    kLegacyThreaded,
    kLegacyThreadedLagging
};

inline std::string HeadlessDeviceName(const ::testing::TestParamInfo<HeadlessDevice>& info)
{
    switch (info.param)
    {
    case HeadlessDevice::kCore:
        return "GLCore";
    case HeadlessDevice::kLegacyThreaded:
        return "LegacyGLThreaded";
    case HeadlessDevice::kLegacyThreadedLagging:
        return "LegacyGLThreadedLagging";
    default:
        return "LegacyGL";
    }
}

// Draw counts, gathered as a profiler gathers them: a render thread's reach the client
// through its copy of the last frame the thread finished.
inline void BeginCountedDraws(GfxDevice& device)
{
    device.ResetFrameStats();
    device.BeginFrameStats();
}
inline GfxDeviceStats::DrawStats EndCountedDraws(GfxDevice& device)
{
    device.EndFrameStats();
    device.SynchronizeStats();
    device.FinishRendering();
    device.SynchronizeStats();
    return device.GetFrameStats().GetDrawStats();
}

template<int Width, int Height>
class HeadlessDeviceTest : public ::testing::Test
{
protected:
    virtual HeadlessDevice Device() const { return HeadlessDevice::kLegacy; }
    bool OnCoreDevice() const { return Device() == HeadlessDevice::kCore; }
    bool OnThreadedDevice() const { return Device() == HeadlessDevice::kLegacyThreaded || OnLaggingDevice(); }
    bool OnLaggingDevice() const { return Device() == HeadlessDevice::kLegacyThreadedLagging; }

    void SetUp() override
    {
        ASSERT_TRUE(s_NoWindowSystemForHeadlessTests);
        m_SavedCaps = gGraphicsCaps;
        TestLogCapture log;
        if (OnCoreDevice())
        {
            // The highest core level, as a game listing renderer 17 gets.
            m_CoreDevice = StartHeadlessCoreDevice(kWidth, kHeight, m_Window);
            m_Device = m_CoreDevice;
            ASSERT_NE(m_Device, nullptr) << "no headless OpenGL core context";
            return;
        }
        if (OnThreadedDevice())
        {
            // As the player's set-up makes it for a window on two cores or more: the render
            // thread owns the real device from here on, and the context made below is handed
            // to it with the device.
            SetGLDeviceFactories(&CreateGLGfxDevice, nullptr);
            const unsigned flags = GetGfxDeviceBaseFlags(3, true, 2);
            m_Device = CreateClientGfxDevice(kGfxRendererOpenGL, flags);
            ASSERT_NE(m_Device, nullptr) << "no threaded device client";
            ASSERT_TRUE(static_cast<GfxDeviceClient*>(m_Device)->IsThreaded());
        }
        else
            m_Device = CreateGLGfxDevice();
        ASSERT_NE(m_Device, nullptr) << "no headless OpenGL context";
        SetGfxDevice(m_Device);
        m_Window = platform::CreatePlatformWindow("", 0, 0, kWidth, kHeight, platform::WindowStyle(), false);
        int samples = 0;
        m_Context = MakeNewContext(kGfxLevelLegacyGL, kWidth, kHeight, 0, true, false, static_cast<DepthBufferFormat>(2), samples, false);
        ASSERT_NE(m_Context, nullptr);
        platform::SetGLContextWindow(m_Context->context, m_Window);
        ActivateGraphicsContext(m_Context, false, 0);
        SetMainGraphicsContext(m_Context);
        m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        if (OnLaggingDevice())
        {
            m_Device->FinishRendering();
            static_cast<GfxDeviceClient*>(m_Device)->GetWorker()->HoldForTests(true);
        }
    }

    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        if (m_CoreDevice != nullptr)
        {
            StopHeadlessCoreDevice(m_CoreDevice, m_Window);
            m_Device = nullptr;
            gGraphicsCaps = m_SavedCaps;
            return;
        }
        // Whatever the test left queued runs before the contexts go.
        m_Device->FinishRendering();
        if (OnLaggingDevice())
            static_cast<GfxDeviceClient*>(m_Device)->GetWorker()->HoldForTests(false);
        DestroyMainContextGL();
        const bool threaded = OnThreadedDevice();
        // The client stops its render thread first; the real device goes with its worker.
        SetGfxDevice(nullptr);
        ORLIM_DELETE(m_Device, kMemGfxDevice);
        if (threaded)
            SetGfxThreadingMode(kGfxThreadingModeDirect);
        platform::DestroyPlatformWindow(m_Window);
        CleanupMasterContext();
        gGraphicsCaps = m_SavedCaps;
    }

    void BeginCountedFrame() { BeginCountedDraws(*m_Device); }
    GfxDeviceStats::DrawStats EndCountedFrame() { return EndCountedDraws(*m_Device); }

    std::vector<Pixel> ReadBack(int width = Width, int height = Height)
    {
        std::vector<Pixel> pixels(static_cast<size_t>(width) * height);
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, width, height, reinterpret_cast<uint8_t*>(pixels.data())));
        return pixels;
    }

    static constexpr int kWidth = Width;
    static constexpr int kHeight = Height;
    GraphicsCaps m_SavedCaps;
    GfxDevice* m_Device = nullptr;
    platform::PlatformWindow* m_Window = nullptr;
    GraphicsContextGL* m_Context = nullptr;
    GfxDevice* m_CoreDevice = nullptr;
};

// A fixture whose tests run once on each device:
//   class XOnEachDevice : public OnEachHeadlessDevice<X> {};
//   TEST_P(XOnEachDevice, ...)
//   INSTANTIATE_HEADLESS_DEVICES(XOnEachDevice);
template<class Fixture>
class OnEachHeadlessDevice : public Fixture, public ::testing::WithParamInterface<HeadlessDevice>
{
protected:
    HeadlessDevice Device() const override { return GetParam(); }
};

// The legacy device's own tests: on it directly and behind its render thread, running and lagging.
#define INSTANTIATE_HEADLESS_LEGACY_DEVICES(suite) \
    INSTANTIATE_TEST_SUITE_P(Devices, suite, \
                             ::testing::Values(HeadlessDevice::kLegacy, HeadlessDevice::kLegacyThreaded, HeadlessDevice::kLegacyThreadedLagging), \
                             HeadlessDeviceName)

#define INSTANTIATE_HEADLESS_DEVICES(suite) \
    INSTANTIATE_TEST_SUITE_P(Devices, suite, \
                             ::testing::Values(HeadlessDevice::kLegacy, HeadlessDevice::kCore, HeadlessDevice::kLegacyThreaded, \
                                               HeadlessDevice::kLegacyThreadedLagging), \
                             HeadlessDeviceName)
