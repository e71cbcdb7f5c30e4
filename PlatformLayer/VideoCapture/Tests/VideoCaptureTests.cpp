/*
 * Checks the conversion of packed YUV rows to BGRA and drives capture sessions through a fake
 * device named Cam that a fixture adds and removes around each of its tests. A pushed frame passes
 * from the device to the session's thread, and from there to a recording delegate, either directly
 * or when the test drains the session. The device list outlives a single test, so it has to be
 * cleared afterwards. Tests wait for delivery before they stop a session, because stopping does
 * not wait for queued frames.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "PlatformLayer/VideoCapture/VideoCaptureControl.h"
#include "PlatformLayer/VideoCapture/VideoCaptureSource.h"

namespace
{
// Locks because CaptureOutput may run on the delivery thread. The tests read the vectors without
// the lock, which works once StopRunning has joined that thread, or while no delegate call can
// come from it.
class RecordingDelegate : public VideoCaptureDelegate
{
public:
    void CaptureOutput(const VideoCaptureFrame& frame) override
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back(name);
        firstBytes.push_back(frame.baseAddress[0]);
        sizes.push_back(std::to_string(frame.width) + "x" + std::to_string(frame.height));
    }
    std::mutex mutex;
    std::vector<std::string> threads;
    std::vector<int> firstBytes;
    std::vector<std::string> sizes;
};

std::vector<uint8_t> Filled(int width, int height, uint8_t value)
{
    return std::vector<uint8_t>(size_t(width) * size_t(height) * 4, value);
}

class VideoCaptureTest : public ::testing::Test
{
protected:
    // The session starts at 8 x 4, the first size. The last value turns streaming off, so frames
    // come from PushFrame alone.
    void SetUp() override { VideoCapture_Control_AddDevice(VideoCaptureTestDevice{"Cam", kVideoCapturePositionFront, {{8, 4}, {16, 8}}, {{1.0, 30.0}}, false}); }
    void TearDown() override { VideoCapture_Control_ClearDevices(); }
};
}

TEST(VideoCaptureConversion, PackedYUVBecomesBGRAInStudioRange)
{
    struct Case { uint8_t y, u, v; std::vector<int> bgra; };
    // Luma 16 is black and 235 white, so 126 gives (126 - 16) * 255 / 219, about 128. In the
    // all-zero case red and blue fall below 0 and are clamped, while the negative chroma lifts
    // green to 135.
    const Case kCases[] = {
        {16, 128, 128, {0, 0, 0, 255}},
        {235, 128, 128, {255, 255, 255, 255}},
        {126, 128, 128, {128, 128, 128, 255}},
        // Strong red chroma saturates red and takes green and blue to nothing.
        {81, 90, 240, {0, 0, 255, 255}},
        {0, 0, 0, {0, 135, 0, 255}},
    };
    for (const Case& c : kCases)
    {
        // Three pixels a row: the odd last one takes its pair's chroma.
        const uint8_t row[8] = {c.y, c.u, c.y, c.v, c.y, c.u, 0, c.v};
        // The row's seventh byte is the luma of a fourth pixel outside the width. Being 0, it
        // would darken the white and grey cases if it were read for the third pixel. The buffer
        // has no room for a fourth.
        uint8_t out[12] = {};
        ConvertYUYVToBGRA(row, sizeof(row), 3, 1, out);
        for (int pixel = 0; pixel < 3; ++pixel)
            EXPECT_EQ(std::vector<int>(out + pixel * 4, out + pixel * 4 + 4), c.bgra) << int(c.y) << " pixel " << pixel;
    }
}

TEST_F(VideoCaptureTest, FramesReachTheDelegateInOrderOnTheDeliveryThread)
{
    std::vector<VideoCaptureDeviceInfo> devices;
    GetVideoCaptureDevices(devices);
    ASSERT_EQ(devices.size(), 1u) << "the test devices stand in for the system's";
    EXPECT_EQ(devices[0].localizedName, "Cam");
    std::unique_ptr<VideoCaptureSession> session(VideoCaptureSession::CreateWithDevice(0));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(VideoCaptureSession::CreateWithDevice(1), nullptr);
    EXPECT_EQ(session->GetPosition(), kVideoCapturePositionFront);

    RecordingDelegate delegate;
    session->SetSampleBufferDelegate(&delegate, true);
    session->StartRunning();
    for (uint8_t value : {11, 22, 33})
        VideoCapture_Control_PushFrame("Cam", 8, 4, 32, Filled(8, 4, value));
    // A frame whose bytes do not hold its rows never reaches a session.
    VideoCapture_Control_PushFrame("Cam", 8, 4, 32, std::vector<uint8_t>(100));
    // Eight BGRA pixels need 32 bytes, so a stride of 16 cannot hold a row; the frame before has
    // the right stride but 100 bytes where 4 * 32 = 128 are needed.
    VideoCapture_Control_PushFrame("Cam", 8, 4, 16, Filled(8, 4, 1));
    ASSERT_TRUE(VideoCapture_Control_WaitUntilDelivered("Cam", 5000));
    session->StopRunning();
    EXPECT_EQ(delegate.firstBytes, (std::vector<int>{11, 22, 33}));
    EXPECT_EQ(delegate.threads, (std::vector<std::string>(3, "cameraQueue")));
    EXPECT_EQ(VideoCapture_Control_GetState("Cam").delivered, 3);
}

TEST_F(VideoCaptureTest, ConfigurationWaitsForAStoppedSession)
{
    std::unique_ptr<VideoCaptureSession> session(VideoCaptureSession::CreateWithDevice(0));
    ASSERT_NE(session, nullptr);
    struct Case { int width, height; bool accepted; };
    const Case kCases[] = {{16, 8, true}, {8, 4, true}, {320, 240, false}, {0, 0, false}};
    for (const Case& c : kCases)
        EXPECT_EQ(session->CanSetSessionPreset(c.width, c.height), c.accepted) << c.width;
    session->SetSessionPreset(16, 8);
    int width = 0, height = 0;
    session->GetDimensions(width, height);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);

    session->StartRunning();
    EXPECT_FALSE(session->LockForConfiguration()) << "a running device keeps its rate";
    session->SetSessionPreset(8, 4);
    session->GetDimensions(width, height);
    EXPECT_EQ(width, 16) << "nor its size";
    session->StopRunning();
    ASSERT_TRUE(session->LockForConfiguration());
    std::vector<VideoCaptureFrameRateRange> ranges;
    session->GetSupportedFrameRateRanges(ranges);
    ASSERT_EQ(ranges.size(), 1u);
    session->SetActiveMinFrameDuration(ranges[0]);
    session->UnlockForConfiguration();
    EXPECT_EQ(VideoCapture_Control_GetState("Cam").maxFrameRate, 30.0);
}

TEST_F(VideoCaptureTest, WithoutItsOwnThreadOnlyTheNewestFrameWaitsForTheOwner)
{
    std::unique_ptr<VideoCaptureSession> session(VideoCaptureSession::CreateWithDevice(0));
    ASSERT_NE(session, nullptr);
    RecordingDelegate delegate;
    session->SetSampleBufferDelegate(&delegate, false);
    session->StartRunning();
    VideoCapture_Control_PushFrame("Cam", 8, 4, 32, Filled(8, 4, 5));
    // Differs from the first frame in size as well as in bytes, so the test sees that size and
    // pixels are replaced together.
    VideoCapture_Control_PushFrame("Cam", 16, 8, 64, Filled(16, 8, 6));
    ASSERT_TRUE(VideoCapture_Control_WaitUntilDelivered("Cam", 5000));
    EXPECT_TRUE(delegate.firstBytes.empty());
    session->DeliverPendingFrames();
    // The second call finds nothing waiting; were the frame kept, 6 would appear twice.
    session->DeliverPendingFrames();
    session->StopRunning();
    EXPECT_EQ(delegate.firstBytes, (std::vector<int>{6}));
    EXPECT_EQ(delegate.sizes, (std::vector<std::string>{"16x8"}));
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    EXPECT_EQ(delegate.threads, (std::vector<std::string>{name}));
}

TEST(VideoCaptureDevices, TheSystemsDevicesAreListedWhenNoTestDeviceIs)
{
    VideoCapture_Control_ClearDevices();
    std::vector<VideoCaptureDeviceInfo> devices;
    GetVideoCaptureDevices(devices);
    // This machine may have no camera; every one listed opens by its index.
    for (size_t i = 0; i < devices.size(); ++i)
    {
        EXPECT_FALSE(devices[i].localizedName.empty());
        std::unique_ptr<VideoCaptureSession> session(VideoCaptureSession::CreateWithDevice(int(i)));
        EXPECT_NE(session, nullptr) << devices[i].localizedName;
    }
    // An index equal to the count is one past the end, also when the machine lists no device.
    EXPECT_EQ(VideoCaptureSession::CreateWithDevice(int(devices.size())), nullptr);
}
