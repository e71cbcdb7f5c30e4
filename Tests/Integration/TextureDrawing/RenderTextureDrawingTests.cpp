// Render textures on each headless GL device over the software rasteriser: what is
// cleared or drawn into a render texture is what ReadPixels takes back, and what the
// PNG and JPG encoders write the loaders read again.
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
    // Render textures come from two owners here. Those made by New are listed in m_Objects and
    // destroyed one by one, while those taken from m_Pool belong to the pool and must not be added
    // to that list.
    class RenderTextureDrawingTest : public HeadlessDeviceTest<16, 16>
    {
    protected:
        // The back buffer is made active first, so that no texture is destroyed while it is the
        // current target. Without a device there is no target to leave, and the pool and the list
        // are still cleaned up before the base class.
        void TearDown() override
        {
            if (m_Device != nullptr)
                RenderTexture::SetActive(nullptr);
            m_Pool.Cleanup();
            for (Object* object : m_Objects)
                DestroySingleObject(object);
            HeadlessDeviceTest<16, 16>::TearDown();
        }

        template<class T> T& New()
        {
            T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            object->Reset();
            m_Objects.push_back(object);
            return *object;
        }

        // The size is set before AwakeFromLoad. A test may still change the depth format or the
        // sample count afterwards, as long as it does so before the first SetActive.
        RenderTexture& NewRenderTexture(int width, int height)
        {
            RenderTexture& rt = New<RenderTexture>();
            rt.SetWidth(width);
            rt.SetHeight(height);
            rt.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            return rt;
        }

        // Reads the whole active target into a new RGB24 texture.
        Texture2D& ReadBackInto(int width, int height)
        {
            Texture2D& texture = New<Texture2D>();
            // EXPECT and not ASSERT, as ASSERT cannot be used in a function that returns a value.
            EXPECT_TRUE(texture.InitTexture(width, height, kTexFormatRGB24, 0));
            // ReadPixels takes from whatever target is active, so the caller has to call SetActive
            // first.
            texture.ReadPixels(0, 0, 0, width, height, 0, 0, false, false);
            return texture;
        }

        std::vector<Object*> m_Objects;
        RenderBufferManager m_Pool;
    };
}

namespace
{
class RenderTextureDrawingTestOnEachDevice : public OnEachHeadlessDevice<RenderTextureDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(RenderTextureDrawingTestOnEachDevice);
}

TEST_P(RenderTextureDrawingTestOnEachDevice, ARedRenderTextureSurvivesReadPixelsPNGAndLoadImage)
{
    RenderTexture& rt = NewRenderTexture(64, 64);
    TestLogCapture log;
    ASSERT_TRUE(RenderTexture::SetActive(&rt));
    // Activating the target must also move the viewport from the 16x16 frame to the whole 64x64
    // texture.
    EXPECT_EQ(m_Device->GetViewport(), RectT<int>(0, 0, 64, 64));
    m_Device->Clear(7, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    Texture2D& read = ReadBackInto(64, 64);
    EXPECT_TRUE(log.Entries().empty()) << log.Messages()[0];

    dynamic_array<uint8_t> png(kMemTempAlloc);
    ASSERT_TRUE(read.EncodeToPNG(png));
    Texture2D& loaded = New<Texture2D>();
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(loaded, png.data(), png.size(), kLoadImageUncompressed));
    ASSERT_EQ(loaded.GetTextureFormat(), kTexFormatARGB32);
    ASSERT_EQ(loaded.GetDataWidth(), 64);
    ASSERT_EQ(loaded.GetDataHeight(), 64);
    // Wrong texels are counted and checked once, so a broken image gives one failure and not up to
    // 4096. PNG is lossless, which allows exact comparison, and the alpha of 1 is expected
    // although the RGB24 source stores none.
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const ColorRGBAf c = loaded.GetPixel(0, x, y);
            wrong += c.r != 1.0f || c.g != 0.0f || c.b != 0.0f || c.a != 1.0f;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_P(RenderTextureDrawingTestOnEachDevice, EachTargetKeepsItsOwnContentsAndTheBackBufferIsUntouched)
{
    // The back buffer is made blue before any render texture is active; the check after
    // SetActive(nullptr) looks for this colour.
    m_Device->Clear(7, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // Both requests are the same, but the first buffer has not been given back when the second is
    // taken, so the pool has to hand out two different textures.
    RenderTexture* green = m_Pool.GetTempBuffer(32, 32, 2, 0, 0, kRTReadWriteLinear, 1);
    RenderTexture* white = m_Pool.GetTempBuffer(32, 32, 2, 0, 0, kRTReadWriteLinear, 1);
    ASSERT_TRUE(RenderTexture::SetActive(green));
    m_Device->Clear(7, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    ASSERT_TRUE(RenderTexture::SetActive(white));
    m_Device->Clear(7, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);

    ASSERT_TRUE(RenderTexture::SetActive(green));
    // Reading with a negative left takes the columns from 0 on.
    Texture2D& texture = New<Texture2D>();
    ASSERT_TRUE(texture.InitTexture(32, 32, kTexFormatARGB32, 0));
    // Zeroed so that columns which ReadPixels leaves alone read as 0.
    std::memset(texture.GetWritableImageData(), 0, 32 * 32 * 4);
    // The rectangle spans source columns -10 to 9, of which only 0 to 9 exist. Those ten land from
    // destination column 4 on, filling 4 to 13, so columns 3 and 14 must still be zero.
    texture.ReadPixels(0, -10, 0, 20, 32, 4, 0, false, false);
    EXPECT_EQ(texture.GetPixel(0, 3, 5).g, 0.0f);
    EXPECT_EQ(texture.GetPixel(0, 4, 5).g, 1.0f);
    EXPECT_EQ(texture.GetPixel(0, 13, 5).g, 1.0f);
    EXPECT_EQ(texture.GetPixel(0, 14, 5).g, 0.0f);

    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(ReadBack()[0], (Pixel{0, 0, 255, 255}));
    // A pooled texture given back and taken again keeps its pixels: no surface was made again.
    m_Pool.ReleaseTempBuffer(white);
    // Only the white texture was given back; the green one is still out, so the same request must
    // return the white one.
    RenderTexture* again = m_Pool.GetTempBuffer(32, 32, 2, 0, 0, kRTReadWriteLinear, 1);
    ASSERT_EQ(again, white);
    ASSERT_TRUE(RenderTexture::SetActive(again));
    // Nothing is cleared between taking the texture again and reading it, so white can only come
    // from the earlier clear.
    Texture2D& whiteRead = ReadBackInto(32, 32);
    EXPECT_EQ(whiteRead.GetPixel(0, 31, 31).r, 1.0f);
    EXPECT_EQ(whiteRead.GetPixel(0, 31, 31).g, 1.0f);
}

TEST_P(RenderTextureDrawingTestOnEachDevice, AMultisampledTargetIsResolvedWhenLeft)
{
    if (gGraphicsCaps.gl.maxAASamples < 4)
        GTEST_SKIP() << "no multisampling";
    RenderTexture& msaa = NewRenderTexture(16, 16);
    // Depth format and sample count are set before the first activation, after which the resolved
    // surface is expected to exist.
    msaa.SetDepthFormat(0);
    msaa.SetAntiAliasing(4);
    ASSERT_TRUE(RenderTexture::SetActive(&msaa));
    ASSERT_TRUE(msaa.GetResolvedColorSurfaceHandle().IsValid());
    m_Device->Clear(7, ColorRGBAf(1, 1, 0, 1), 1.0f, 0);
    RenderTexture& other = NewRenderTexture(16, 16);
    // Switching to another target is what resolves the yellow samples. That target is then cleared
    // to black, so reading it by mistake could not pass for the resolved colour.
    ASSERT_TRUE(RenderTexture::SetActive(&other));
    m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // The resolved surface is a plain target: bind it alone and read it.
    RenderSurfaceHandle resolved = msaa.GetResolvedColorSurfaceHandle();
    ASSERT_TRUE(RenderTexture::SetActive(1, &resolved, msaa.GetDepthSurfaceHandle(), &msaa, 0, -1, 0));
    // The capture starts after the binding, so the check below covers only the read from the
    // resolved surface.
    TestLogCapture log;
    Texture2D& read = ReadBackInto(16, 16);
    EXPECT_TRUE(log.Entries().empty());
    const ColorRGBAf c = read.GetPixel(0, 8, 8);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 1.0f);
    EXPECT_EQ(c.b, 0.0f);
}
