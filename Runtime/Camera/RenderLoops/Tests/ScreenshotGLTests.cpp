// Screenshots of a rendered camera: queued, taken at the end of the frame, written as
// PNG by the writer thread and read back with the image decoder.

#include <gtest/gtest.h>
#include "Runtime/Testing/PngFile.h"
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Misc/Tests/PlayerLoopRecording.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Testing/LogCapture.h"

using namespace RenderLoopTesting;

namespace
{
    // Holds one decoded picture as tightly packed bytes, three to a pixel, so rgb has width *
    // height * 3 entries.
    struct Png
    {
        int width = 0, height = 0;
        std::vector<uint8_t> rgb;
        // Rows top first, as the file stores them.
        Pixel At(int x, int y) const
        {
            // For pixel (1, 8) of a 16-wide picture this is byte (8 * 16 + 1) * 3 = 387.
            // Coordinates are not range-checked. The file holds no alpha, so 255 is filled in to
            // let the result compare equal to the opaque constants below.
            const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            return Pixel{p[0], p[1], p[2], 255};
        }
    };

    // Returns false and leaves out untouched when the file cannot be decoded. Callers wrap it in
    // ASSERT_TRUE, so At() is never reached with an empty rgb.
    bool ReadPng(const std::string& path, Png& out)
    {
        PngRgbImage image;
        if (!ReadPngRgb(path, image))
            return false;
        out.width = image.width;
        out.height = image.height;
        out.rgb.swap(image.rgb);
        return true;
    }

    class ScreenshotTest : public SceneTest<16, 16>
    {
    protected:
        void SetUp() override
        {
            SceneTest<16, 16>::SetUp();
            char pattern[] = "/tmp/orlim-shots-XXXXXX";
            // mkdtemp writes the generated name over the X's, so the pattern has to be a writable
            // array and not a pointer to a literal.
            ASSERT_NE(mkdtemp(pattern), nullptr);
            m_Folder = pattern;
        }
        void TearDown() override
        {
            // Removes whatever shots the test left. The tests call FinishAllCaptureScreenshot()
            // first, so the writer is done with the folder by now.
            std::filesystem::remove_all(m_Folder);
            SceneTest<16, 16>::TearDown();
        }

        // Green square on the right half of a blue view.
        Camera& Scene()
        {
            // The square is centred at x = 3 and reaches 3 to each side, so its left edge stands
            // at x = 0, the middle of the view.
            Camera& camera = AddCamera(Vector3f(0, 0, -5), ColorRGBAf(0, 0, 1, 1));
            Shader& shader = NewShader(SolidShader("Test/Solid"));
            AddMeshRenderer(Vector3f(3, 0, 0), NewSquare(3.0f), NewMaterial(shader, ColorRGBAf(0, 1, 0, 1)));
            return camera;
        }

        std::string m_Folder;
    };

    const Pixel kBlue = {0, 0, 255, 255}, kGreen = {0, 255, 0, 255};
}

namespace
{
class ScreenshotTestOnEachDevice : public OnEachHeadlessDevice<ScreenshotTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(ScreenshotTestOnEachDevice);
}

TEST_P(ScreenshotTestOnEachDevice, AQueuedShotIsWrittenAsAPngOfTheWindowAndOnlyTheLaterOfTwoRequestsCounts)
{
    Camera& camera = Scene();
    RenderFrame(camera);
    const std::string first = m_Folder + "/first.png", second = m_Folder + "/second.png";
    QueueScreenshot(first, 0);
    // Replaces the pending request before it is taken. A super size of 1 still has to give the
    // plain 16 by 16 picture.
    QueueScreenshot(second, 1);
    EXPECT_TRUE(IsScreenshotQueued());
    UpdateCaptureScreenshot();
    EXPECT_FALSE(IsScreenshotQueued());
    // Taking the shot only empties the queue; the file is complete once the writer has finished.
    // Checked any earlier, a missing first.png would prove nothing.
    FinishAllCaptureScreenshot();
    EXPECT_FALSE(std::filesystem::exists(first));
    Png png;
    ASSERT_TRUE(ReadPng(second, png));
    EXPECT_EQ(png.width, 16);
    EXPECT_EQ(png.height, 16);
    EXPECT_EQ(png.At(1, 8), kBlue) << "left half";
    EXPECT_EQ(png.At(14, 8), kGreen) << "right half";
}

TEST_P(ScreenshotTestOnEachDevice, SuperSizeRendersTheCamerasAgainIntoALargerPictureAndPutsTheirProjectionsBack)
{
    Camera& camera = Scene();
    Renderer::UpdateAllRenderersInternal();
    // A copy taken before any shot, to be compared byte for byte at the end.
    const Matrix4x4f projection = camera.GetProjectionMatrix();
    const std::string path = m_Folder + "/big.png";
    struct Case { int asked; int factor; };
    // Asking for 2 gives 32 by 32, while a negative size falls back to 1 and gives 16 by 16. Both
    // use the same path, so the second picture must also replace the larger one.
    const Case cases[] = {{2, 2}, {-3, 1}};
    for (const Case& c : cases)
    {
        QueueScreenshot(path, c.asked);
        UpdateCaptureScreenshot();
        FinishAllCaptureScreenshot();
        Png png;
        ASSERT_TRUE(ReadPng(path, png));
        EXPECT_EQ(png.width, 16 * c.factor) << c.asked;
        EXPECT_EQ(png.height, 16 * c.factor) << c.asked;
        // No RenderFrame() ran in this test, so the plain shot is checked for its size only.
        if (c.factor == 1)
            continue;
        // Columns 2 and 29 of 32 lie where columns 1 and 14 of 16 do in the plain picture.
        EXPECT_EQ(png.At(2, 16), kBlue);
        EXPECT_EQ(png.At(29, 16), kGreen);
    }
    // Equal numbers could also come from an explicit matrix left on the camera, so the flag is
    // checked as well as the bytes.
    EXPECT_TRUE(camera.IsImplicitProjectionMatrix()) << "the shifted projections are gone";
    EXPECT_EQ(std::memcmp(camera.GetProjectionMatrix().GetPtr(), projection.GetPtr(), sizeof(Matrix4x4f)), 0);
}

namespace
{
    // The callback is a plain function and can carry no state, so the count lives here and the
    // test sets it to zero before each run.
    int s_OverlayCalls = 0;
    // A canvas overlay that covers the whole picture in red.
    void RedOverlay()
    {
        ++s_OverlayCalls;
        GetGfxDevice().Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    }
}

TEST_P(ScreenshotTestOnEachDevice, ASuperSizeShotHoldsTheOverlaysOfEveryTile)
{
    Scene();
    Renderer::UpdateAllRenderersInternal();
    const PlayerLoopCallbacks saved = gPlayerLoopCallbacks;
    gPlayerLoopCallbacks.CanvasManagerRenderOverlays = &RedOverlay;
    IGUIManager* savedGUI = GetIGUIManager();
    PlayerLoopRecording::RecordingGUIManager gui;
    SetIGUIManager(&gui);
    PlayerLoopRecording::Calls().clear();
    s_OverlayCalls = 0;

    const std::string path = m_Folder + "/overlaid.png";
    QueueScreenshot(path, 2);
    UpdateCaptureScreenshot();
    FinishAllCaptureScreenshot();
    // Both globals go back before the first ASSERT, which would leave the test early, and before
    // gui, a local object, is destroyed.
    gPlayerLoopCallbacks = saved;
    SetIGUIManager(savedGUI);

    // A factor of 2 takes 2 * 2 = 4 tiles.
    EXPECT_EQ(s_OverlayCalls, 4) << "once per tile";
    EXPECT_EQ(PlayerLoopRecording::Calls(), std::vector<std::string>(4, "Repaint")) << "the GUI once per tile";
    Png png;
    // Neither the blue background nor the green square contains red, so a pixel that missed the
    // overlay cannot pass.
    ASSERT_TRUE(ReadPng(path, png));
    ASSERT_EQ(png.width, 32);
    const Pixel kRed = {255, 0, 0, 255};
    for (int at : {0, 2, 16, 29, 31})
        EXPECT_EQ(png.At(at, at), kRed) << at;
}

TEST_P(ScreenshotTestOnEachDevice, AFolderThatDoesNotExistIsReportedByTheWriter)
{
    AllowLogged provoked1(LogType_Error, "Failed to store screen shot '");
    Camera& camera = Scene();
    RenderFrame(camera);
    // Capturing starts after the frame is rendered, so the entries come from the shot alone.
    TestLogCapture log;
    const std::string path = m_Folder + "/missing/shot.png";
    QueueScreenshot(path, 0);
    UpdateCaptureScreenshot();
    FinishAllCaptureScreenshot();
    // The user is told which file and why.
    const std::string expected = "Failed to store screen shot '" + path + "': No such file or directory";
    // The whole message is compared, so a wrong path or reason counts as not reported, and a
    // repeated one gives 2.
    int reported = 0;
    for (const TestLogCapture::Entry& entry : log.Entries())
        reported += entry.message == expected ? 1 : 0;
    EXPECT_EQ(reported, 1);
}

// The null device of batch mode reads nothing back: each shot, plain or enlarged, is one
// failure and leaves no file, and the enlarged one still puts the projections back.
TEST_P(ScreenshotTestOnEachDevice, ADeviceThatCannotReadBackWritesNoFileAndFailsEachShotOnce)
{
    AllowLogged provoked1(LogType_Error, "Failed to capture screen shot");
    Camera& camera = Scene();
    Renderer::UpdateAllRenderersInternal();
    GfxDevice* null = CreateNullGfxDevice();
    SetGfxDevice(null);
    struct Case { int superSize; const char* name; };
    // The enlarged shots would need 4 and 9 tiles, so an error logged per tile would show up as 4
    // or 9 failures.
    const Case kCases[] = {{0, "plain.png"}, {2, "twice.png"}, {3, "thrice.png"}};
    for (const Case& c : kCases)
    {
        const std::string path = m_Folder + "/" + c.name;
        TestLogCapture log;
        QueueScreenshot(path, c.superSize);
        UpdateCaptureScreenshot();
        FinishAllCaptureScreenshot();
        int failures = 0;
        for (const TestLogCapture::Entry& entry : log.Entries())
            failures += entry.message.find("Failed to capture screen shot") != std::string::npos;
        EXPECT_EQ(failures, 1) << c.name;
        // The single failure is also the only message of any kind.
        EXPECT_EQ(log.Entries().size(), 1u) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
    // The real device is made current again before the null one is deleted; otherwise the current
    // device would point at freed memory during TearDown().
    SetGfxDevice(m_Device);
    ORLIM_DELETE(null, kMemGfxDevice);
    EXPECT_TRUE(camera.IsImplicitProjectionMatrix()) << "the shifted projections are gone";
}
