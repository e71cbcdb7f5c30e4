// Cameras of two displays: under an X server with two heads, a camera of the second
// display stays enabled, is drawn once the display is activated, into that display's
// own window at its size, while the main display's camera draws into the player window.
// The same tests run headless, where there is one display, as the single-display case.

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "PlatformDependent/OSX/GfxDisplayGLOSX.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/GfxDevice/DisplayManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Testing/XvfbServer.h"
#include "Runtime/Testing/XvfbTestRun.h"

using namespace RenderLoopTesting;

namespace
{
    // Set in the child run that draws on the two-headed X server; the parent runs headless.
    const char* const kDisplaysTestDisplayVariable = "ORLIM_DISPLAYS_TEST_DISPLAY";
    const bool s_DisplaysTestDisplayChosen = TakeTestDisplayFrom(kDisplaysTestDisplayVariable);

    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            StartObjectModel();
            CreateJobSystem();
        }
        void TearDown() override
        {
            DestroyJobSystem();
            Object::CleanupAllClasses();
        }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    constexpr int kMainWidth = 160, kMainHeight = 120;
    constexpr int kSecondWidth = 200, kSecondHeight = 150;

    const ColorRGBAf kRed(1, 0, 0, 1), kBlue(0, 0, 1, 1), kGreen(0, 1, 0, 1);
    const Pixel kRedPixel = {255, 0, 0, 255}, kBluePixel = {0, 0, 255, 255}, kGreenPixel = {0, 255, 0, 255};

    bool AllowMultiDisplay() { return true; }

    class MultipleDisplaysTest : public SceneTest<kMainWidth, kMainHeight>
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(s_DisplaysTestDisplayChosen);
            SceneTest::SetUp();
            if (m_Device == nullptr)
                return;
            InstallSecondaryDisplays();
            OrlimDisplayManager_SetActivateMultiDisplay(&AllowMultiDisplay);
            ASSERT_TRUE(OrlimDisplayManager_Initialize());
            m_TwoDisplays = getenv(kDisplaysTestDisplayVariable) != nullptr;
        }

        void TearDown() override
        {
            SceneTest::TearDown();
            OrlimDisplayManager_SetActivateMultiDisplay(nullptr);
        }

        // A camera given its display before it is enabled, as a loaded one is.
        Camera& AddDisplayCamera(const Vector3f& position, const ColorRGBAf& background, uint32_t display, float depth)
        {
            Orlim::GameObject& gameObject = NewGameObject(position);
            Camera* camera = Produce<Camera>();
            camera->Reset();
            camera->SetBackgroundColor(background);
            camera->SetClearFlags(2);
            camera->SetTargetDisplay(display);
            camera->SetDepth(depth);
            gameObject.AddComponentInternal(camera);
            gameObject.Activate();
            camera->AwakeFromLoad(kDefaultAwakeFromLoad);
            return *camera;
        }

        void RenderAllCameras()
        {
            Renderer::UpdateAllRenderersInternal();
            m_Device->BeginFrame();
            GetRenderManager().RenderCameras(0);
            m_Device->EndFrame();
        }

        // The frame of the context the device draws into now.
        std::vector<Pixel> ReadCurrent(int width, int height)
        {
            std::vector<Pixel> pixels(static_cast<size_t>(width) * height);
            EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, width, height, reinterpret_cast<uint8_t*>(pixels.data())));
            return pixels;
        }

        static long Count(const std::vector<Pixel>& pixels, const Pixel& colour) { return std::count(pixels.begin(), pixels.end(), colour); }

        bool m_TwoDisplays = false;
    };
}

TEST_F(MultipleDisplaysTest, TheCountIsTheScreensAndACameraOfADisplayThatExistsStaysEnabledAtThatDisplaysSize)
{
    ASSERT_NE(m_Device, nullptr);
    const int screens = m_TwoDisplays ? 2 : 1;
    EXPECT_EQ(OrlimDisplayManager_DisplayCount(), screens);
    EXPECT_EQ(GetDisplayCount(), screens) << "the render manager counts the display manager's displays";
    std::printf("MultipleDisplaysTest: displays %d\n", GetDisplayCount());

    Camera& main = AddDisplayCamera(Vector3f(0, 0, -5), kRed, 0, 0);
    Camera& second = AddDisplayCamera(Vector3f(0, 0, -5), kBlue, 1, 0);
    Camera& third = AddDisplayCamera(Vector3f(0, 0, -5), kBlue, 2, 0);
    EXPECT_TRUE(main.GetEnabled());
    EXPECT_FALSE(third.GetEnabled()) << "no third display: the camera disables itself";
    EXPECT_TRUE(GetRenderManager().CanRenderCamera(main));
    EXPECT_FALSE(GetRenderManager().CanRenderCamera(third));
    if (!m_TwoDisplays)
    {
        EXPECT_FALSE(second.GetEnabled()) << "one display: a camera of display 1 disables itself";
        EXPECT_FALSE(OrlimDisplayManager_ActivateDisplay(1));
        EXPECT_FALSE(GetRenderManager().CanRenderCamera(second));
        return;
    }
    EXPECT_TRUE(second.GetEnabled()) << "display 1 exists";
    EXPECT_FALSE(GetRenderManager().CanRenderCamera(second)) << "not yet activated";
    // The target is the display's size, whatever the player window's.
    const Rectf target = GetCameraTargetRect(second, true);
    EXPECT_EQ(target.x, 0.0f);
    EXPECT_EQ(target.y, 0.0f);
    EXPECT_EQ(target.width, float(kSecondWidth));
    EXPECT_EQ(target.height, float(kSecondHeight));
    EXPECT_FLOAT_EQ(second.GetAspect(), float(kSecondWidth) / kSecondHeight);
    EXPECT_FLOAT_EQ(main.GetAspect(), float(kMainWidth) / kMainHeight);
    const RectInt pixels = second.GetScreenViewportRectInt();
    EXPECT_EQ(pixels.width, kSecondWidth);
    EXPECT_EQ(pixels.height, kSecondHeight);

    ASSERT_TRUE(OrlimDisplayManager_ActivateDisplay(1));
    EXPECT_TRUE(OrlimDisplayManager_DisplayActive(1));
    EXPECT_TRUE(GetRenderManager().CanRenderCamera(second));
}

TEST_F(MultipleDisplaysTest, EachDisplaysFrameIsWhatItsCameraWasToldToDraw)
{
    ASSERT_NE(m_Device, nullptr);
    Shader& shader = NewShader(SolidShader("Test/Solid"));
    // The second display's camera looks at a green square far to the right, out of the
    // main camera's sight; it renders first, so the main camera comes after it.
    AddMeshRenderer(Vector3f(100, 0, 0), NewSquare(1.0f), NewMaterial(shader, kGreen));
    AddDisplayCamera(Vector3f(0, 0, -5), kRed, 0, 0);
    Camera& second = AddDisplayCamera(Vector3f(100, 0, -5), kBlue, 1, -1);

    // Before the display is activated its camera is skipped, without a message.
    {
        TestLogCapture log;
        RenderAllCameras();
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    }
    std::vector<Pixel> frame = ReadCurrent(kMainWidth, kMainHeight);
    EXPECT_EQ(Count(frame, kRedPixel), long(frame.size())) << "the main display: its camera's clear colour only";
    if (!m_TwoDisplays)
    {
        EXPECT_FALSE(second.GetEnabled());
        return;
    }

    ASSERT_TRUE(OrlimDisplayManager_ActivateDisplay(1));
    RenderAllCameras();
    // After the pass the device draws into the player window again.
    frame = ReadCurrent(kMainWidth, kMainHeight);
    EXPECT_EQ(Count(frame, kRedPixel), long(frame.size())) << "the main display, drawn after the second: red only, no square";

    ASSERT_TRUE(m_Device->SetDisplayTarget(1));
    frame = ReadCurrent(kSecondWidth, kSecondHeight);
    const auto at = [&](int x, int y) { return frame[size_t(y) * kSecondWidth + x]; };
    EXPECT_EQ(at(0, 0), kBluePixel) << "the second display's clear colour, in its corners";
    EXPECT_EQ(at(kSecondWidth - 1, kSecondHeight - 1), kBluePixel);
    EXPECT_EQ(at(kSecondWidth / 2, kSecondHeight / 2), kGreenPixel) << "the square in the middle";
    // At 5 units with a 60 degree view the 2-unit square is 2 / (2 tan 30 * 5) of the
    // display's height: about 52 pixels, square on a display of its own aspect.
    const long green = Count(frame, kGreenPixel);
    EXPECT_NEAR(green, 52 * 52, 52 * 4) << "the square at the second display's aspect";
    EXPECT_EQ(Count(frame, kRedPixel), 0) << "nothing of the main camera";
    EXPECT_EQ(Count(frame, kBluePixel) + green, long(frame.size()));
    ASSERT_TRUE(m_Device->SetDisplayTarget(0));

    // With the second display's camera last, what draws after the cameras still draws
    // into the player window.
    second.SetDepth(1);
    RenderAllCameras();
    m_Device->SetViewport(RectT<int>(0, 0, kMainWidth, kMainHeight));
    m_Device->Clear(1, kGreen, 1.0f, 0);
    frame = ReadCurrent(kMainWidth, kMainHeight);
    EXPECT_EQ(Count(frame, kGreenPixel), long(frame.size())) << "a clear after the pass lands in the player window";
    ASSERT_TRUE(m_Device->SetDisplayTarget(1));
    frame = ReadCurrent(kSecondWidth, kSecondHeight);
    EXPECT_EQ(frame[0], kBluePixel) << "the second display keeps its camera's frame";
    EXPECT_EQ(frame[size_t(kSecondHeight / 2) * kSecondWidth + kSecondWidth / 2], kGreenPixel);
    ASSERT_TRUE(m_Device->SetDisplayTarget(0));
}

// The tests above again, on an X server with two heads.
TEST(MultipleDisplaysOnAWindowSystem, UnderXvfbWithTwoHeadsEachCameraDrawsIntoItsDisplay)
{
    ASSERT_EQ(getenv(kDisplaysTestDisplayVariable), nullptr) << "only the parent run starts the server";
    XvfbServer server;
    ASSERT_EQ(server.Start(kMainWidth * 2, kMainHeight * 2, kSecondWidth, kSecondHeight), "");
    int status = 0;
    const std::string output = RunTestsOnDisplay(kDisplaysTestDisplayVariable, server.Display(), "MultipleDisplaysTest.*", status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("MultipleDisplaysTest: displays 2"), std::string::npos) << output;
    EXPECT_NE(output.find("[  PASSED  ] 2 tests."), std::string::npos) << output;
}
