// The legacy device on a real context: EGL on Mesa's surfaceless platform with the
// software rasteriser, the path a machine without a display takes, directly and behind
// its render thread. Frames are read back and compared exactly.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"

namespace
{
    // Each TEST_P runs once for every device the instantiation below supplies, always with a 64 by
    // 32 drawable. The tests draw or clear through m_Device, then compare whole frames from
    // ReadBack with exact pixel values, so every colour used has to be a whole number of 255ths.
    class HeadlessRenderingTest : public OnEachHeadlessDevice<HeadlessDeviceTest<64, 32>>
    {
    };
    INSTANTIATE_HEADLESS_LEGACY_DEVICES(HeadlessRenderingTest);
}

TEST_P(HeadlessRenderingTest, TheContextIsTheHeadlessLegacyOne)
{
    EXPECT_TRUE(platform::IsHeadlessGLContext());
    EXPECT_STREQ(platform::GetGLContextBackendName(), "EGL surfaceless");
    // Versions are held as major times ten plus minor, so 21 is OpenGL 2.1.
    EXPECT_GE(gGraphicsCaps.gl.glVersion, 21);
    EXPECT_NE(gGraphicsCaps.rendererString.find("llvmpipe"), std::string::npos) << gGraphicsCaps.rendererString;
    int width = 0, height = 0;
    platform::GetGLContextDrawableSize(m_Context->context, width, height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
}

TEST_P(HeadlessRenderingTest, ClearsReadBackExactlyAndScissorLimitsThem)
{
    // 51/255 is exactly one 8-bit step, so it reads back as 51 with no rounding tolerance. Mask 7
    // clears colour, depth and stencil together.
    m_Device->Clear(7, ColorRGBAf(1.0f, 51.0f / 255.0f, 0.0f, 1.0f), 1.0f, 0);
    for (const Pixel& p : ReadBack())
        ASSERT_EQ(p, (Pixel{ 255, 51, 0, 255 }));

    // The rectangle covers x 8 to 23 and y 4 to 11. It sits off centre on purpose of the check
    // below: a read back flipped in y would show it at rows 20 to 27 and fail.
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

TEST_P(HeadlessRenderingTest, ABlendStateMaskDoesNotHoldBackAClear)
{
    GfxBlendState redOnly;
    redOnly.renderTargetWriteMask = kColorWriteR;
    m_Device->SetBlendState(m_Device->CreateBlendState(redOnly), 0.0f);
    // Were the red-only mask still in force, green could not reach the drawable and the pixel
    // would differ from pure green.
    m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    EXPECT_EQ(ReadBack()[0], (Pixel{ 0, 255, 0, 255 }));
}

// A context made the way the player makes one (current once before it has its drawable),
// given its window or full-screen mode and activated: its first draw, from system
// memory and with no viewport set by anyone, covers the whole drawable.
TEST_P(HeadlessRenderingTest, TheFirstDrawOfANewContextCoversItsWholeDrawable)
{
    struct Case { const char* name; bool fullScreen; };
    const Case kCases[] = { { "window", false }, { "full screen", true } };
    for (const Case& c : kCases)
    {
        int samples = 0;
        GraphicsContextGL* context = MakeNewContext(kGfxLevelLegacyGL, kWidth, kHeight, c.fullScreen ? 1 : 0, true, false,
                                                    static_cast<DepthBufferFormat>(2), samples, false);
        ASSERT_NE(context, nullptr) << c.name;
        std::string error;
        if (c.fullScreen)
            ASSERT_TRUE(platform::SetGLContextFullScreen(context->context, 0, kWidth, kHeight, error)) << error;
        else
            platform::SetGLContextWindow(context->context, m_Window);
        // Flags of 0 make the switch invalidate the device's cached state and unbind its objects,
        // so nothing remembered from the fixture's context is taken as already set in this one.
        ActivateGraphicsContext(context, false, 0);

        // The corners lie at -1 and 1, the full extent of normalised device coordinates, so a
        // viewport smaller than the drawable leaves pixels uncovered.
        const float quad[4][3] = { { -1, -1, 0 }, { 1, -1, 0 }, { 1, 1, 0 }, { -1, 1, 0 } };
        const uint16_t indices[6] = { 0, 1, 2, 0, 2, 3 };
        VertexBuffer* vertices = m_Device->CreateVertexBuffer();
        m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeDynamicVBO, kGfxBufferLabelDefault, sizeof(quad), quad, 0);
        IndexBuffer* indexBuffer = m_Device->CreateIndexBuffer();
        m_Device->UpdateIndexBuffer(indexBuffer, kGfxBufferModeDynamicVBO, kGfxBufferLabelDefault, sizeof(indices), indices, 0);
        // Position is the only channel: three floats at offset 0, which gives a stride of 12
        // bytes. Colour comes from the constant set by SetFFColor.
        VertexChannelsInfo layout = {};
        layout.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = sizeof(quad[0]);
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        m_Device->SetFFColor(ColorRGBAf(0, 1, 0, 1));
        // Black underneath lets the count tell drawn pixels from those the quad missed.
        m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        m_Device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, m_Device->GetVertexDeclaration(layout), channels);

        const std::vector<Pixel> pixels = ReadBack();
        int covered = 0;
        for (const Pixel& p : pixels)
            covered += p == Pixel{ 0, 255, 0, 255 } ? 1 : 0;
        // Full cover is 64 * 32 = 2048 pixels, so one missing row or column is enough to fail.
        EXPECT_EQ(covered, kWidth * kHeight) << c.name;
        // The buffers go while the context they were filled in is still active. Only then does the
        // fixture's context take over, so the new one is not active when it is destroyed and the
        // next case starts from a live context.
        m_Device->DeleteVertexBuffer(vertices);
        m_Device->DeleteIndexBuffer(indexBuffer);
        ActivateGraphicsContext(m_Context, false, 0);
        GraphicsContextHandle handle = context;
        DestroyContextGL(handle);
    }
}
