// A camera's frame as the screen shows it: captured by a test camera, copied on the
// delivery thread, uploaded through the legacy OpenGL device on the software rasteriser,
// drawn over the whole frame and read back.
#include "PlatformLayer/VideoCapture/VideoCaptureControl.h"
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Video/WebCamTexture.h"
#include "Tests/Integration/TextureDrawing/TextureStageDrawing.h"

namespace
{
class WebCamDrawingTest : public HeadlessDeviceTest<16, 16>
{
protected:
    void TearDown() override
    {
        if (m_Device != nullptr)
            m_Device->DeleteTextureCombiners(m_Combiners);
        VideoCapture_Control_ClearDevices();
        HeadlessDeviceTest<16, 16>::TearDown();
    }

    TextureCombinersHandle m_Combiners;
};
}

namespace
{
class WebCamDrawingTestOnEachDevice : public OnEachHeadlessDevice<WebCamDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(WebCamDrawingTestOnEachDevice);
}

TEST_P(WebCamDrawingTestOnEachDevice, TheCamerasPictureIsShownUprightInItsColours)
{
    ASSERT_NE(m_Device, nullptr);
    VideoCapture_Control_AddDevice(VideoCaptureTestDevice{"Cam", 0, {{4, 4}}, {}, false});
    WebCamTexture* texture = static_cast<WebCamTexture*>(Object::Produce(WebCamTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->Reset();
    texture->SetDevice("Cam");
    texture->Play();
    ASSERT_TRUE(texture->IsRunning());

    // BGRA, top row first: red and green above, blue and white below, 2 × 2 camera pixels each.
    const uint8_t kQuadrants[4][4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
    std::vector<uint8_t> frame;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            frame.insert(frame.end(), kQuadrants[(y / 2) * 2 + x / 2], kQuadrants[(y / 2) * 2 + x / 2] + 4);
    VideoCapture_Control_PushFrame("Cam", 4, 4, 16, frame);
    ASSERT_TRUE(VideoCapture_Control_WaitUntilDelivered("Cam", 5000));
    texture->Update();
    ASSERT_TRUE(texture->DidUpdateThisFrame());

    const float texCoords[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    DrawTextureStage(*m_Device, m_Combiners, texture->GetTextureID(), 2, texCoords);
    const std::vector<Pixel> pixels = ReadBack();
    // Read-back rows start at the bottom of the screen.
    struct Case { int x, y; Pixel seen; const char* where; };
    const Case kCases[] = {
        {1, 14, {255, 0, 0, 255}, "top left"}, {14, 14, {0, 255, 0, 255}, "top right"},
        {1, 1, {0, 0, 255, 255}, "bottom left"}, {14, 1, {255, 255, 255, 255}, "bottom right"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(pixels[size_t(c.y) * kWidth + size_t(c.x)], c.seen) << c.where;
    texture->Stop();
    DestroySingleObject(texture);
}
