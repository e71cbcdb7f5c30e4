#pragma once

// The legacy device on a real context: EGL on Mesa's surfaceless platform with the
// software rasteriser, the path a machine without a display takes. Frames are read
// back and compared exactly.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/Misc/AllocatorLabels.h"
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

template<int Width, int Height>
class HeadlessDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_NoWindowSystemForHeadlessTests);
        m_SavedCaps = gGraphicsCaps;
        TestLogCapture log;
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
    }

    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        DestroyMainContextGL();
        SetGfxDevice(nullptr);
        ORLIM_DELETE(m_Device, kMemGfxDevice);
        platform::DestroyPlatformWindow(m_Window);
        CleanupMasterContext();
        gGraphicsCaps = m_SavedCaps;
    }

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
};
