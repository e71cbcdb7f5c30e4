// The legacy device on a real context: EGL on Mesa's surfaceless platform with the
// software rasteriser, the path a machine without a display takes. Frames are read
// back and compared exactly.

#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"

namespace
{
    typedef HeadlessDeviceTest<64, 32> HeadlessRenderingTest;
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
