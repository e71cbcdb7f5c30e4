// The legacy device on a real context: EGL on Mesa's surfaceless platform with the
// software rasteriser, the path a machine without a display takes. Frames are read
// back and compared exactly.

#include <gtest/gtest.h>

#include <vector>
#include "PlatformDependent/OSX/GLContextOSX.h"
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"
#include "Runtime/Testing/HeadlessDisplay.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    const bool s_NoWindowSystem = ForgetWindowSystemForTests();

    struct Pixel
    {
        uint8_t r, g, b, a;
        bool operator==(const Pixel& other) const { return r == other.r && g == other.g && b == other.b && a == other.a; }
    };

    std::ostream& operator<<(std::ostream& out, const Pixel& p)
    {
        return out << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
    }

    class HeadlessRenderingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(s_NoWindowSystem);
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

        std::vector<Pixel> ReadBack()
        {
            std::vector<Pixel> pixels(kWidth * kHeight);
            EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kWidth, kHeight, reinterpret_cast<uint8_t*>(pixels.data())));
            return pixels;
        }

        static constexpr int kWidth = 64;
        static constexpr int kHeight = 32;
        GraphicsCaps m_SavedCaps;
        GfxDevice* m_Device = nullptr;
        platform::PlatformWindow* m_Window = nullptr;
        GraphicsContextGL* m_Context = nullptr;
    };
}

TEST_F(HeadlessRenderingTest, TheContextIsTheHeadlessLegacyOne)
{
    EXPECT_TRUE(platform::IsHeadlessGLContext());
    EXPECT_STREQ(platform::GetGLContextBackendName(), "EGL surfaceless");
    EXPECT_GE(gGraphicsCaps.gl.glVersion, 21);
    EXPECT_NE(gGraphicsCaps.rendererString.find("llvmpipe"), std::string::npos) << gGraphicsCaps.rendererString;
    int width = 0, height = 0;
    platform::GetGLContextDrawableSize(m_Context->context, width, height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
}

TEST_F(HeadlessRenderingTest, ClearsReadBackExactlyAndScissorLimitsThem)
{
    m_Device->Clear(7, ColorRGBAf(1.0f, 51.0f / 255.0f, 0.0f, 1.0f), 1.0f, 0);
    for (const Pixel& p : ReadBack())
        ASSERT_EQ(p, (Pixel{ 255, 51, 0, 255 }));

    m_Device->SetScissorRect(RectT<int>(8, 4, 16, 8));
    m_Device->Clear(1, ColorRGBAf(0.0f, 0.0f, 1.0f, 102.0f / 255.0f), 1.0f, 0);
    m_Device->DisableScissor();
    m_Device->PresentFrame();
    const std::vector<Pixel> pixels = ReadBack();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const bool inside = x >= 8 && x < 24 && y >= 4 && y < 12;
            ASSERT_EQ(pixels[y * kWidth + x], inside ? (Pixel{ 0, 0, 255, 102 }) : (Pixel{ 255, 51, 0, 255 })) << x << "," << y;
        }
}

TEST_F(HeadlessRenderingTest, ABlendStateMaskDoesNotHoldBackAClear)
{
    GfxBlendState redOnly;
    redOnly.renderTargetWriteMask = kColorWriteR;
    m_Device->SetBlendState(m_Device->CreateBlendState(redOnly), 0.0f);
    m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    EXPECT_EQ(ReadBack()[0], (Pixel{ 0, 255, 0, 255 }));
}
